// The media probes over byte fixtures: the first-byte tests of compressed audio, SWF and
// JPEG, and the atom walk of MP4 and 3GP files, well-formed and hostile, through memory files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_module.h"
#include "media_atoms.h"
#include "sound/media_probe.h"
#include "thread_state_fixture.h"

namespace {

using n7q_test::Atom;
using n7q_test::AtomSized;
using n7q_test::Be32;
using n7q_test::Ftyp;
using n7q_test::Movie;
using n7q_test::ProbeBytes;
using n7q_test::ProbeResult;
using n7q_test::Track;

class MediaProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::AttachTestThread();
    ASSERT_EQ(FileInit(), 0);
  }
  void TearDown() override {
    FileStop();
    n7q_test::DetachTestThread();
  }
};

// AudioFormatDetect gets a pointer and no length, so it is given a full kAudioDetectBytes. Shorter
// rows are padded with zeros, which the detector sees as data: the two-byte row FF FA has a third
// byte of 0. Longer input is cut to the buffer.
int32_t Detect(const std::string& start) {
  uint8_t b[kAudioDetectBytes] = {};
  memcpy(b, start.data(), start.size() < sizeof(b) ? start.size() : sizeof(b));
  return AudioFormatDetect(b);
}

// For ADTS the third byte counts: 0x50 is 01 0100 00 in binary, profile 1 and sampling index 4,
// while 0x40 has index 0 and is turned down. After FF F3 a third byte of C0 does no harm. Rows
// with NUL bytes pass an explicit length, because a string built from a bare literal stops at the
// first NUL.
TEST(AudioFormatDetect, FirstBytesTable) {
  const struct {
    std::string bytes;
    int32_t codec;
  } rows[] = {
      {"ID3\x04", kAudioCodecMp3},
      {"\xFF\xFB\x50", kAudioCodecMp3},
      {"\xFF\xFA", kAudioCodecMp3},
      {"\xFF\xF2", kAudioCodecMp3},
      {"\xFF\xF3", kAudioCodecMp3},
      {"\xFF\xF1\x50", kAudioCodecAac},  // ADTS, MPEG-4, LC, 44.1 kHz
      {"\xFF\xF9\x50", kAudioCodecAac},  // ADTS, MPEG-2
      {"\xFF\xF1\xC0", kAudioCodecUnknown},  // profile bits both set
      {"\xFF\xF1\x40", kAudioCodecUnknown},  // sampling index 0
      {"\xFF\xF3\xC0", kAudioCodecMp3},
      {"\xFF\xF7\x50", kAudioCodecUnknown},  // layer bits set
      {"\xFF\xE1\x50", kAudioCodecUnknown},
      {std::string("RIFF\0\0\0\0WAVEfmt ", 16), kAudioCodecPcm},
      {std::string("RIFF\0\0\0\0QLCMfmt ", 16), kAudioCodecQcp},
      {std::string("RIFF\0\0\0\0AVI LIST", 16), kAudioCodecUnknown},
      {std::string("RIFF\0\0\0\0WAVEdata", 16), kAudioCodecUnknown},
      {"MThd", kAudioCodecMidi},
      {"MMMD", kAudioCodecSpf},
      {"#!AMR\n", kAudioCodecAmr},
      {"#!AMR-WB\n", kAudioCodecUnknown},
      {"#!AMR\r", kAudioCodecUnknown},
      {"ADIF", kAudioCodecAac},
      {"OggS", kAudioCodecUnknown},
      {"", kAudioCodecUnknown},
  };
  for (const auto& r : rows) EXPECT_EQ(r.codec, Detect(r.bytes)) << testing::PrintToString(r.bytes);
}

// Twelve bytes are the least that can match: the same JFIF start is refused when the length given
// is 11. Marker and name must agree, E0 with JFIF and E1 with Exif, and a NUL must follow the name
// at offset 10.
TEST(VideoIsJpeg, MarkersAndLengths) {
  const std::string jfif("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01", 12);
  // The literal is split before Exif because a hex escape takes every hex digit that follows, and
  // E is one. JFIF needs no split, as J is no hex digit.
  const std::string exif("\xFF\xD8\xFF\xE1\x00\x10" "Exif\0\0", 12);
  EXPECT_EQ(1, VideoIsJpeg(reinterpret_cast<const uint8_t*>(jfif.data()), 12));
  EXPECT_EQ(1, VideoIsJpeg(reinterpret_cast<const uint8_t*>(exif.data()), 12));
  EXPECT_EQ(0, VideoIsJpeg(reinterpret_cast<const uint8_t*>(jfif.data()), 11));
  const std::string exifOne("\xFF\xD8\xFF\xE1\x00\x10" "Exif\x01\0", 12);
  const std::string quantTable("\xFF\xD8\xFF\xDB\x00\x43\0\0\0\0\0\0", 12);
  const std::string jfifNoNul("\xFF\xD8\xFF\xE0\x00\x10JFIFX\x01", 12);
  const std::string exifInApp0("\xFF\xD8\xFF\xE0\x00\x10" "Exif\0\0", 12);
  for (const std::string* s : {&exifOne, &quantTable, &jfifNoNul, &exifInApp0})
    EXPECT_EQ(0, VideoIsJpeg(reinterpret_cast<const uint8_t*>(s->data()), 12)) << testing::PrintToString(*s);
}

// One file and what the probe must say about it. For kMediaProbeFailed the container and codecs
// are not compared, so such rows just hold zeros.
struct ProbeRow {
  const char* what;
  std::string bytes;
  MediaProbeOutcome outcome;
  int32_t container, video, audio;
};

void CheckRows(const std::vector<ProbeRow>& rows) {
  for (const ProbeRow& r : rows) {
    SCOPED_TRACE(r.what);
    ProbeResult got = ProbeBytes(r.bytes);
    EXPECT_EQ(r.outcome, got.outcome);
    // videoProbe must stay 0 for an incomplete file, even if it yielded a container or an audio
    // codec.
    EXPECT_EQ(r.outcome == kMediaProbeRecognised ? 1 : 0, got.videoProbe);
    if (r.outcome == kMediaProbeFailed) continue;
    EXPECT_EQ(r.container, got.container);
    EXPECT_EQ(r.video, got.video);
    EXPECT_EQ(r.audio, got.audio);
  }
}

TEST_F(MediaProbeTest, ContainersAndSampleEntries) {
  const std::string jfif("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0", 14);
  // The compatible brands choose the container and the major brand does not count: brands 3gp4,
  // isom under major mp42 give MP4 by the last known one, while mp42 with only unknown brands
  // fails. The container picks the codec variant, so avc1 becomes kVideoCodecH264InMp4 or
  // kVideoCodecH264In3gp; with no ftyp it is the 3GP one. Without a video codec the outcome is
  // incomplete. SWF and JPEG give one value for container, video and audio. The 12-byte CWS row
  // passes, the 11-byte FWS row fails.
  CheckRows({
      {"3gp4 among the brands, s263", Ftyp("isom", {"isom", "3gp4"}) + Movie({"s263"}), kMediaProbeRecognised,
       kVideoCodec3gp, kVideoCodecH263, 0},
      {"mp42, avc1", Ftyp("3gp4", {"3gp4", "mp42"}) + Movie({"avc1"}), kMediaProbeRecognised, kVideoCodecMp4,
       kVideoCodecH264InMp4, 0},
      {"3GP avc1 and mp4a", Ftyp("3gp6", {"3gp6"}) + Movie({"avc1", "mp4a"}), kMediaProbeRecognised,
       kVideoCodec3gp, kVideoCodecH264In3gp, kVideoCodecAacIn3gp},
      {"MP4 mp4v and enca", Ftyp("isom", {"iso2"}) + Movie({"mp4v", "enca"}), kMediaProbeRecognised,
       kVideoCodecMp4, kVideoCodecMpeg4, kVideoCodecAacInMp4},
      {"qt brand, encv", Ftyp("qt  ", {"qt  "}) + Movie({"encv"}), kMediaProbeRecognised, kVideoCodecMp4,
       kVideoCodecH263, 0},
      {"mp41 with samr", Ftyp("mp41", {"mp41"}) + Movie({"mp4v", "samr"}), kMediaProbeRecognised,
       kVideoCodecMp4, kVideoCodecMpeg4, kVideoCodecAmr},
      {"3GP audio only, samr", Ftyp("3gp4", {"3gp4"}) + Movie({"samr"}), kMediaProbeIncomplete, kVideoCodec3gp,
       0, kVideoCodecAmr},
      {"3GP audio only, sawb", Ftyp("3gp4", {"3g2a"}) + Movie({"sawb"}), kMediaProbeIncomplete, kVideoCodec3gp,
       0, kVideoCodecAmr},
      {"m4a", Ftyp("M4A ", {"M4A ", "isom"}) + Movie({"mp4a"}), kMediaProbeIncomplete, kVideoCodecMp4, 0,
       kVideoCodecAacInMp4},
      {"later brands win", Ftyp("mp42", {"3gp4", "isom"}) + Movie({"avc1"}), kMediaProbeRecognised,
       kVideoCodecMp4, kVideoCodecH264InMp4, 0},
      {"unknown brands and a known major", Ftyp("mp42", {"abcd", "M4V "}) + Movie({"avc1"}), kMediaProbeFailed,
       0, 0, 0},
      {"no brands", Ftyp("isom", {}) + Movie({"avc1"}), kMediaProbeFailed, 0, 0, 0},
      {"an unknown sample entry", Ftyp("isom", {"isom"}) + Movie({"tx3g"}), kMediaProbeIncomplete,
       kVideoCodecMp4, 0, 0},
      {"moov first, no ftyp", Movie({"avc1"}), kMediaProbeIncomplete, 0, kVideoCodecH264In3gp, 0},
      {"FWS", "FWS\x06" + std::string(20, '\0'), kMediaProbeRecognised, kVideoCodecSwf, kVideoCodecSwf,
       kVideoCodecSwf},
      {"CWS", "CWS\x0A" + std::string(8, 'x'), kMediaProbeRecognised, kVideoCodecSwf, kVideoCodecSwf,
       kVideoCodecSwf},
      {"JFIF", jfif, kMediaProbeRecognised, kVideoCodecJpeg, kVideoCodecJpeg, kVideoCodecJpeg},
      {"Exif then 1 is no JPEG", std::string("\xFF\xD8\xFF\xE1\x00\x10" "Exif\x01\0\0\0", 14),
       kMediaProbeFailed, 0, 0, 0},
      {"FF D8 FF DB is no JPEG", std::string("\xFF\xD8\xFF\xDB\x00\x43\0\0\0\0\0\0", 12), kMediaProbeFailed,
       0, 0, 0},
      {"11 bytes", "FWS" + std::string(8, '\0'), kMediaProbeFailed, 0, 0, 0},
      {"empty", "", kMediaProbeFailed, 0, 0, 0},
  });
}

// A tree the probe recognises, for the hostile variants below: the movie last, as a muxer
// writes it unless told to move it forward.
std::string ValidMoovLast() {
  // The walk has to step over an empty free atom and 40 bytes of media to reach the movie. With
  // the movie last, its size runs to the end of the file, so a cut anywhere in it leaves an atom
  // larger than what is there.
  return Ftyp("isom", {"isom", "mp42"}) + Atom("free", "") + Atom("mdat", std::string(40, '\x55')) +
         Movie({"avc1", "mp4a"});
}

// A 64-bit size counts its own 16 header bytes: 4 of size, 4 of type and 8 of long size. So 16
// plus the track is exact, 17 plus the track is one byte too many, and 8 is less than the header
// alone. A high word of 1 must not be dropped, or the low word would look valid.
TEST_F(MediaProbeTest, AtomSizesTheWalkDoesNotTrust) {
  const std::string ftyp = Ftyp("isom", {"isom"});
  const std::string track = Track("avc1");
  std::vector<ProbeRow> rows = {
      {"the valid tree", ValidMoovLast(), kMediaProbeRecognised, kVideoCodecMp4, kVideoCodecH264InMp4,
       kVideoCodecAacInMp4},
      // Size 0: to the parent's end (the file's, at the top).
      {"size 0 at the top runs to the end", ftyp + AtomSized(0, "moov", track), kMediaProbeRecognised,
       kVideoCodecMp4, kVideoCodecH264InMp4, 0},
      {"size 0 inside runs to the parent's end", ftyp + Atom("moov", AtomSized(0, "free", "xxxx")),
       kMediaProbeIncomplete, kVideoCodecMp4, 0, 0},
      {"size 0 skipped atom", ftyp + AtomSized(0, "free", std::string(30, '\0')), kMediaProbeIncomplete,
       kVideoCodecMp4, 0, 0},
      // Size 1: a 64-bit size after the type.
      {"64-bit size", ftyp + AtomSized(1, "moov", Be32(0) + Be32(16 + track.size()) + track),
       kMediaProbeRecognised, kVideoCodecMp4, kVideoCodecH264InMp4, 0},
      {"64-bit size one past the end", ftyp + AtomSized(1, "moov", Be32(0) + Be32(17 + track.size()) + track),
       kMediaProbeFailed, 0, 0, 0},
      {"64-bit size beyond 4 GB", ftyp + AtomSized(1, "moov", Be32(1) + Be32(16 + track.size()) + track),
       kMediaProbeFailed, 0, 0, 0},
      {"64-bit size below its header", ftyp + AtomSized(1, "free", Be32(0) + Be32(8) + std::string(8, '\0')),
       kMediaProbeFailed, 0, 0, 0},
      {"64-bit size cut off", ftyp + AtomSized(1, "free", Be32(0)), kMediaProbeFailed, 0, 0, 0},
      {"a child past its parent", ftyp + Atom("moov", AtomSized(static_cast<uint32_t>(track.size() + 1), "trak",
                                                                track.substr(8)) + "pad!"),
       kMediaProbeFailed, 0, 0, 0},
      {"past the end of the file", ftyp + AtomSized(5000, "free", "x"), kMediaProbeFailed, 0, 0, 0},
      {"a 12-byte ftyp", Atom("ftyp", "isom") + Movie({"avc1"}), kMediaProbeFailed, 0, 0, 0},
      // Brands are read inside the ftyp only: the next atom's body would give one.
      {"a 12-byte ftyp before brand-like bytes", Atom("ftyp", "isom") + Atom("free", "isomisom") + Movie({"avc1"}),
       kMediaProbeFailed, 0, 0, 0},
      {"an ftyp cut inside a brand", Atom("ftyp", std::string("isom\0\0\x02\0is", 10)) + Atom("om\0\0", "") +
       Movie({"avc1"}), kMediaProbeFailed, 0, 0, 0},
      {"a 15-byte ftyp", Atom("ftyp", std::string("isom\0\0\x02", 7)) + Movie({"avc1"}), kMediaProbeFailed, 0, 0, 0},
      // The sample entry is read inside its stsd only: here the next atom's header would say avc1.
      {"an stsd without room for its entry",
       ftyp + Atom("moov", Atom("trak", Atom("mdia", Atom("minf", Atom("stbl", Atom("stsd", Be32(0) + Be32(1)) +
                                                                               Atom("avc1", std::string(8, '\0'))))))),
       kMediaProbeFailed, 0, 0, 0},
      {"a header cut short", ftyp + std::string(3, '\0'), kMediaProbeFailed, 0, 0, 0},
  };
  // An atom header takes 8 bytes, so 2 to 7 cannot be sizes; 0 and 1 are left out because they
  // have meanings of their own.
  for (uint32_t size = 2; size <= 7; ++size)
    rows.push_back({"sizes 2 to 7", ftyp + AtomSized(size, "free", std::string(16, '\0')) + Movie({"avc1"}),
                    kMediaProbeFailed, 0, 0, 0});
  // Sizes 4 to 7 with a movie where a walk that took them would land (inside the header).
  const std::string movie = Movie({"avc1"});
  // Size 6 is written as 4 bytes of size and 2 of filler, so stepping 6 bytes lands right on the
  // movie. The loop starts at 4 because the size field alone takes that many, and size - 4 would
  // wrap below it.
  for (uint32_t size = 4; size <= 7; ++size)
    rows.push_back({"sizes 4 to 7 before a movie", ftyp + Be32(size) + std::string(size - 4, 'x') + movie,
                    kMediaProbeFailed, 0, 0, 0});
  CheckRows(rows);
}

TEST_F(MediaProbeTest, NestingStopsAtEightContainers) {
  const std::string ftyp = Ftyp("isom", {"isom"});
  // Eight containers deep: moov x 3 around moov trak mdia minf stbl.
  std::string eight = Track("avc1");
  // Track brings four containers, trak, mdia, minf and stbl, and the loop adds four moov, which
  // makes eight. The next wrap is the ninth and turns the outcome into failed, not incomplete.
  for (int i = 0; i < 4; ++i) eight = Atom("moov", eight);
  EXPECT_EQ(kMediaProbeRecognised, ProbeBytes(ftyp + eight).outcome);
  EXPECT_EQ(kMediaProbeFailed, ProbeBytes(ftyp + Atom("moov", eight)).outcome);
  // Ten thousand nested moov atoms around a track the walk would otherwise find.
  std::string deep = Track("avc1");
  std::vector<std::string> sizes;
  for (int i = 0; i < 10000; ++i) deep = Atom("moov", deep);
  ProbeResult r = ProbeBytes(ftyp + deep);
  EXPECT_EQ(kMediaProbeFailed, r.outcome);
  EXPECT_EQ(0, r.videoProbe);
}

TEST_F(MediaProbeTest, EveryCutOfAValidFileIsNotRecognised) {
  const std::string whole = ValidMoovLast();
  ASSERT_EQ(kMediaProbeRecognised, ProbeBytes(whole).outcome);
  // A cut right after the ftyp leaves a whole atom and a container but no movie, which is
  // incomplete, not failed. So the loop only rules out recognised, and asks that no prefix sets
  // videoProbe.
  for (size_t n = 0; n < whole.size(); ++n) {
    ProbeResult r = ProbeBytes(whole.substr(0, n));
    EXPECT_NE(kMediaProbeRecognised, r.outcome) << n;
    EXPECT_EQ(0, r.videoProbe) << n;
  }
}


// ---- The work a probe does is bounded by counts, whatever the file says.

std::vector<int32_t> reads;
// The watcher is handed only a byte count, so the log is shared at file scope and ProbeCounted
// empties it before a probe.
void CountRead(int32_t bytes) { reads.push_back(bytes); }

struct Counted {
  MediaProbeOutcome outcome;
  int32_t container, video, audio;
};

// The watcher is installed after the open and removed before the close, so reads holds what
// MediaProbeRun did and nothing else. If the open fails, the result stays failed with zero codecs
// and reads still has the previous probe's entries. The copy outlives the handle.
Counted ProbeCounted(const std::string& bytes) {
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  Counted c = {kMediaProbeFailed, 0, 0, 0};
  uint32_t h = n7qFileOpenFromMemory(copy.data(), static_cast<int32_t>(copy.size()));
  if (!h) return c;
  reads.clear();
  MediaProbeSetReadWatcher(CountRead);
  c.outcome = MediaProbeRun(h, &c.container, &c.video, &c.audio);
  MediaProbeSetReadWatcher(nullptr);
  n7qFileClose(h);
  return c;
}

std::string Brands(const char* brand, size_t count) {
  std::string list;
  for (size_t i = 0; i < count; ++i) list.append(brand, 4);
  return list;
}

TEST_F(MediaProbeTest, BrandsAreReadInOneBoundedRead) {
  // 4 MB of brands after a known one: one read of the first 64 brands.
  std::string big = Atom("ftyp", "isom" + Be32(0) + "isom" + Brands("abcd", 1 << 20)) + Movie({"avc1"});
  Counted c = ProbeCounted(big);
  EXPECT_EQ(c.outcome, kMediaProbeRecognised);
  EXPECT_EQ(c.container, kVideoCodecMp4);
  EXPECT_LE(reads.size(), 40u);
  int32_t brandReads = 0;
  // No read may be larger than the brand limit, so the 4 MB list cannot be pulled in whole, and
  // exactly one read may reach that limit.
  for (int32_t n : reads) {
    EXPECT_LE(n, kMediaProbeBrandBytesMax);
    if (n == kMediaProbeBrandBytesMax) ++brandReads;
  }
  EXPECT_EQ(brandReads, 1);
  // A brand past the first 64 is not looked at; the last of those that are still wins.
  std::string late = Atom("ftyp", "isom" + Be32(0) + "isom" + Brands("abcd", 62) + "3gp4" + "mp42") +
                     Movie({"avc1"});
  // isom and 62 times abcd make 63 brands, so 3gp4 is the 64th and mp42 the 65th. Had mp42 been
  // read, it would have won as the later brand and made the container MP4.
  c = ProbeCounted(late);
  EXPECT_EQ(c.container, kVideoCodec3gp);
  EXPECT_EQ(c.video, kVideoCodecH264In3gp);
}

TEST_F(MediaProbeTest, AWalkVisitsAtMostItsAtomBound) {
  const std::string ftyp = Ftyp("isom", {"isom"});
  std::string empties;
  for (int i = 0; i < 100000; ++i) empties += Atom("free", "");
  const struct {
    const char* what;
    std::string bytes;
    MediaProbeOutcome outcome;
    int32_t video;
  } rows[] = {
      // The movie lies beyond the bound: never reached.
      {"100,000 empty atoms before the movie", ftyp + empties + Movie({"avc1"}), kMediaProbeIncomplete, 0},
      // What was found before the bound stands (a fragmented file: fragments after the movie).
      {"100,000 empty atoms after the movie", ftyp + Movie({"avc1"}) + empties, kMediaProbeRecognised,
       kVideoCodecH264InMp4},
      {"100,000 empty atoms inside the movie", ftyp + Atom("moov", empties + Track("avc1")), kMediaProbeIncomplete,
       0},
  };
  // Reaching the bound ends the walk without failing it. The ftyp comes first, so every row has
  // its container; whether the video codec was found by then decides between recognised and
  // incomplete. Atoms inside the movie count towards the bound like those at the top.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Counted c = ProbeCounted(row.bytes);
    EXPECT_EQ(c.outcome, row.outcome);
    EXPECT_EQ(c.container, kVideoCodecMp4);
    EXPECT_EQ(c.video, row.video);
    // The first 12 bytes, then one header read per atom, a brand read and a sample entry.
    EXPECT_LE(reads.size(), size_t(kMediaProbeAtomsMax) + 3);
  }
}

}  // namespace
