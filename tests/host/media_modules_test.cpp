// The Audio and Video modules on the Linux media roles: codec support from the configuration
// and the host, volumes, the play calls' errors, the busy byte and the media-call flag, the
// off-screen rectangle, and media files made here by ffmpeg and sox, each played as the codec
// the module finds in it and probed as the container its own brands name.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "callback/callback_registry.h"
#include "config/config.h"
#include "device/device_state.h"
#include "error_state.h"
#include "export/export_table.h"
#include "files/file_module.h"
#include "files/user_fs.h"
#include "host/host_file.h"
#include "host_fake_control.h"
#include "media_atoms.h"
#include "memory/memory.h"
#include "module_table.h"
#include "sound/media_modules.h"
#include "surface/pixel_types.h"
#include "temp_folder.h"

namespace {

using n7q_test::Atom;
using n7q_test::Ftyp;
using n7q_test::Movie;

// A code and level copied out of an error slot. The equality lets EXPECT_EQ compare whole pairs,
// and the stream operator below makes a failed comparison print both numbers.
struct Err {
  int32_t code, level;
  bool operator==(const Err& o) const { return code == o.code && level == o.level; }
};
std::ostream& operator<<(std::ostream& os, const Err& e) { return os << "(" << e.code << ", " << e.level << ")"; }

// Reads the calling thread's slot for the device and clears it through the reference, so a later
// check sees just what was recorded since. A {0, 0} from here therefore means that nothing was
// recorded after the previous Take on that device.
Err Take(uint32_t device) {
  ErrorSlot& s = ThreadRuntimeStateGet()->errorSlots[device];
  Err e{s.code, s.level};
  s = {0, 0};
  return e;
}

// The modules SetUp starts. Audio and Video are left out so that a test can write configuration
// before StartMedia, or run with both of them off.
constexpr uint32_t kBase = kModCallbacks | kModFile | kModThreadCore | kModSurface | kModConfig | kModTimer;

// Indexed by codec number minus one: codec 1 is SupportsAudioMIDI and codec 8 is SupportsAudioAMR.
// The order must follow the codec numbers, or SupportOnly would switch on the wrong codec.
const char* const kSupportKeys[] = {"SupportsAudioMIDI", "SupportsAudioMP3", "SupportsAudioAAC",
                                    "SupportsAudioAACPLUS", "SupportsAudioQCP", "SupportsAudioPCM",
                                    "SupportsAudioSPF", "SupportsAudioAMR"};

void Set(const char* key, const std::string& value) { ConfigSet(N7Q_CONFIG_MAIN_SECTION, key, value.c_str(), 1); }

// Only codec claims support (0: none does).
void SupportOnly(int32_t codec) {
  // The other seven keys get an explicit "0" instead of being left absent, because an absent key
  // hands the question to the host.
  for (int c = 1; c <= 8; ++c) Set(kSupportKeys[c - 1], c == codec ? "1" : "0");
}

// Binary mode keeps the bytes exact. A file that cannot be opened comes back as an empty string,
// which the size check in SetUpTestSuite turns into a failure.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The media files, made once for all the tests by the tools the build machine has.
struct Fixture {
  const char* name;
  const char* command;  // run in the folder; "%s" is the file name
  int32_t audioCodec;   // what the Audio module plays it as, 0 when it refuses it
  const char* videoEntry;  // the video sample entry its muxer writes, or NULL
  const char* audioEntry;  // the audio sample entry, or NULL
};

// A macro, so that it joins the literals in the table into one format string for snprintf. The
// options stop ffmpeg from reading the terminal, and -y lets it overwrite a file without asking.
// Any literal percent sign added to a command would have to be doubled.
#define FF "ffmpeg -nostdin -hide_banner -loglevel error -y "
// Two frames (0.2 s at 10 a second) and a tone of the same length. 176x144 is one of the few
// picture sizes H.263 accepts, so the same input serves all the video encoders in the table.
#define VIDEO_IN "-f lavfi -i testsrc=s=176x144:d=0.2:r=10 -f lavfi -i sine=f=440:d=0.2 "
const Fixture kFixtures[] = {
    {"id3.mp3", FF "-f lavfi -i sine=f=440:d=0.2 -c:a libmp3lame -b:a 64k %s", kAudioCodecMp3, nullptr, nullptr},
    {"frames.mp3", FF "-f lavfi -i sine=f=440:d=0.2 -c:a libmp3lame -b:a 64k -id3v2_version 0 -write_xing 0 %s",
     kAudioCodecMp3, nullptr, nullptr},
    {"adts.aac", FF "-f lavfi -i sine=f=440:d=0.2 -c:a aac -f adts %s", kAudioCodecAac, nullptr, nullptr},
    {"audio.m4a", FF "-f lavfi -i sine=f=440:d=0.2 -c:a aac %s", kAudioCodecAac, nullptr, "mp4a"},
    {"tone.wav", "sox -n -r 8000 -c 1 %s synth 0.2 sine 440", kAudioCodecPcm, nullptr, nullptr},
    {"avc_moov_last.mp4", FF VIDEO_IN "-c:v libx264 -c:a aac -shortest %s", kAudioCodecAac, "avc1", "mp4a"},
    {"avc_faststart.mp4", FF VIDEO_IN "-c:v libx264 -c:a aac -shortest -movflags +faststart %s", kAudioCodecAac,
     "avc1", "mp4a"},
    {"mp4v.mp4", FF VIDEO_IN "-c:v mpeg4 -c:a aac -shortest %s", kAudioCodecAac, "mp4v", "mp4a"},
    {"s263.3gp", FF VIDEO_IN "-c:v h263 -c:a aac -ac 1 -ar 8000 -shortest %s", kAudioCodecAac, "s263", "mp4a"},
    {"avc.3gp", FF VIDEO_IN "-c:v libx264 -c:a aac -shortest %s", kAudioCodecAac, "avc1", "mp4a"},
    {"mp4v.3gp", FF VIDEO_IN "-c:v mpeg4 -c:a aac -shortest %s", kAudioCodecAac, "mp4v", "mp4a"},
    {"still.jpg", FF "-f lavfi -i testsrc=s=64x48 -frames:v 1 %s", 0, nullptr, nullptr},
    {"flash.swf", FF "-f lavfi -i testsrc=s=64x48:d=0.2:r=10 -c:v flv1 -an %s", 0, nullptr, nullptr},
};
#undef VIDEO_IN
#undef FF

// Set once for the suite. It is both the root of the ROM drive and the folder WatchedOpen reads
// from, so the two routes reach the same files.
std::string folder;
// Looked up with operator[], so a misspelt name gives an empty string instead of an error.
std::map<std::string, std::string> made;  // name -> bytes

// The container the file's own ftyp names: the last known compatible brand wins.
int32_t ContainerFromBrands(const std::string& bytes) {
  // The first compatible brand sits at offset 16, after the box size, the type, the major brand
  // and the minor version. Anything shorter, or not starting with an ftyp box, names no container
  // and gives 0.
  if (bytes.size() < 16 || bytes.compare(4, 4, "ftyp") != 0) return 0;
  // The size is big-endian. Bytes 00 00 00 20 give 32, so the loop below reads the brands at 16,
  // 20, 24 and 28. The casts to uint8_t keep a byte of 0x80 or more from being sign-extended into
  // the higher bits.
  uint32_t size = uint8_t(bytes[0]) << 24 | uint8_t(bytes[1]) << 16 | uint8_t(bytes[2]) << 8 | uint8_t(bytes[3]);
  int32_t container = 0;
  // Bounded by the box and by the file, so a size larger than the data cannot lead past its end.
  // The major brand at offset 8 is not consulted.
  for (uint32_t at = 16; at + 4 <= size && at + 4 <= bytes.size(); at += 4) {
    std::string b = bytes.substr(at, 4);
    // Each known brand overwrites the one before: "isom" then "3gp4" gives 3GP, and "3gp4" then
    // "isom" gives MP4. An unknown brand leaves the answer as it was.
    if (b.compare(0, 2, "3g") == 0) container = kVideoCodec3gp;
    if (b == "mp42" || b == "mp41" || b == "isom" || b == "iso2" || b.compare(0, 2, "qt") == 0)
      container = kVideoCodecMp4;
  }
  return container;
}

// The files are made once for the suite because running the encoders is slow, while the heap, the
// modules and the error recording are set up and taken down around each test.
class MediaModulesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = n7q_test::MakeTempFolder("n7q_media_");
    ASSERT_FALSE(folder.empty());
    for (const Fixture& f : kFixtures) {
      char command[512];
      snprintf(command, sizeof(command), f.command, f.name);
      // The cd happens in the shell that system() starts, so the test process keeps its own
      // working directory. With && the encoder does not run in the wrong place if the cd fails.
      std::string run = "cd '" + folder + "' && " + command;
      ASSERT_EQ(0, system(run.c_str())) << run;
      made[f.name] = ReadFile(folder + "/" + f.name);
      // Catches a tool that reports success but writes next to nothing, which would otherwise show
      // up later as a puzzling detection failure.
      ASSERT_GT(made[f.name].size(), 100u) << f.name;
    }
  }
  static void TearDownTestSuite() { n7q_test::RemoveTree(folder); }

  void SetUp() override {
    n7q_test::SurfaceFakeReset();
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kBase));
    FileDriveSetRoot(kDriveRom, folder.c_str());
    DeviceStateGet()->appRunningFlag = 1;
    ErrorRecordingEnable();
  }
  void TearDown() override {
    // Drops the handlers first, so one registered by a test, such as OnStopped, does not live on
    // into the next. The modules are stopped before the heap they were started on is ended.
    CallbackRemoveAll();
    DeviceStateGet()->appRunningFlag = 0;
    ErrorRecordingDisable();
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
  }
  // Called by the tests after any settings that are read at the start, such as the default volumes
  // and DisableVideo. A failed assertion here leaves this helper but not the calling test.
  void StartMedia() { ASSERT_EQ(0, ModuleStart(kModAudio | kModVideo)); }
  // The busy byte is shared by the Audio and Video play calls. If one of them returned with it
  // still set, the next play of either kind would be refused with kMediaErrBusy.
  void ExpectIdle() {
    EXPECT_EQ(0, *MediaBusyByte());
    EXPECT_EQ(0, ThreadRuntimeStateGet()->mediaCallFlag);
  }
};

// The two errors serve as the probe: kMediaErrNotAvailable means the codec was found and supported
// and the host then declined, while kMediaErrUnsupported means the refusal came earlier. Running
// each file once with its codec alone supported and once with all the others pins the detected
// codec down exactly.
TEST_F(MediaModulesTest, FixturesPlayAsTheCodecFoundInThem) {
  StartMedia();
  // A raw MP3 starts with its first frame.
  ASSERT_EQ(0, made["frames.mp3"].compare(0, 2, "\xFF\xFB"));
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    std::string path = std::string("rom://") + f.name;
    const std::string& bytes = made[f.name];
    if (f.audioCodec == 0) {
      SupportOnly(0);
      for (int c = 1; c <= 8; ++c) Set(kSupportKeys[c - 1], "1");
      // All eight codecs are claimed as supported here, so the refusal has to come from finding no
      // audio codec in the file.
      EXPECT_EQ(1, n7qAudioPlay(path.c_str(), 1));
      EXPECT_EQ((Err{kMediaErrUnsupported, 1}), Take(kErrAudio));
      continue;
    }
    // Supported: the host is asked, and the Linux host plays nothing.
    SupportOnly(f.audioCodec);
    EXPECT_EQ(1, n7qAudioPlay(path.c_str(), 1));
    EXPECT_EQ((Err{kMediaErrNotAvailable, 1}), Take(kErrAudio));
    // For a buffer the return value is 1 in both passes, so the slot tells them apart: empty when
    // the host was reached, kMediaErrUnsupported when it was not.
    EXPECT_EQ(1, n7qAudioPlayFromBuffer(bytes.data(), int(bytes.size()), 1));
    EXPECT_EQ((Err{0, 0}), Take(kErrAudio));
    // Every other codec supported but this one: refused before the host.
    for (int c = 1; c <= 8; ++c) Set(kSupportKeys[c - 1], c == f.audioCodec ? "0" : "1");
    EXPECT_EQ(1, n7qAudioPlay(path.c_str(), 1));
    EXPECT_EQ((Err{kMediaErrUnsupported, 1}), Take(kErrAudio));
    EXPECT_EQ(1, n7qAudioPlayFromBuffer(bytes.data(), int(bytes.size()), 1));
    EXPECT_EQ((Err{kMediaErrUnsupported, 1}), Take(kErrAudio));
    ExpectIdle();
  }
}

// Compares the probe with an answer worked out independently, from the file's brands and from the
// sample entries listed in the table. The Audio and Video modules are not started, as the probe
// needs just the File module's handle.
TEST_F(MediaModulesTest, FixturesProbeAsTheirBrandsAndEntriesSay) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    std::string path = std::string("rom://") + f.name;
    const std::string& bytes = made[f.name];
    // In order: the container, the video codec and the audio codec. For JPEG and SWF all three
    // hold the same value.
    int32_t want[3] = {0, 0, 0};
    int recognised = 0;
    std::string name = f.name;
    if (name.find(".jpg") != std::string::npos) {
      want[0] = want[1] = want[2] = kVideoCodecJpeg;
      recognised = 1;
    } else if (name.find(".swf") != std::string::npos) {
      want[0] = want[1] = want[2] = kVideoCodecSwf;
      recognised = 1;
    } else if (f.videoEntry || f.audioEntry) {
      want[0] = ContainerFromBrands(bytes);
      ASSERT_NE(0, want[0]);
      // H.264 and AAC have a separate number for each container, while MPEG-4 and H.263 video have
      // one number for both.
      bool mp4 = want[0] == kVideoCodecMp4;
      std::string v = f.videoEntry ? f.videoEntry : "";
      if (v == "avc1") want[1] = mp4 ? kVideoCodecH264InMp4 : kVideoCodecH264In3gp;
      if (v == "mp4v") want[1] = kVideoCodecMpeg4;
      if (v == "s263") want[1] = kVideoCodecH263;
      if (f.audioEntry) want[2] = mp4 ? kVideoCodecAacInMp4 : kVideoCodecAacIn3gp;
      // A movie counts as recognised by its video. audio.m4a has an mp4a entry but no video entry,
      // so the probe returns 0 for it.
      recognised = want[1] != 0;
    }
    uint32_t h = n7qFileOpen(path.c_str(), "rb");
    ASSERT_NE(0u, h);
    // The -1 is not an expected result, so an output the probe fails to write shows up as a
    // mismatch.
    int32_t got[3] = {-1, -1, -1};
    EXPECT_EQ(recognised, VideoProbe(h, &got[0], &got[1], &got[2]));
    n7qFileClose(h);
    // A container with sound alone is not recognised, yet its container and audio codec must still
    // be reported, with 0 for the video. For the plain MP3, AAC and WAV files the outputs are left
    // unchecked.
    if (recognised || f.audioEntry) {
      EXPECT_EQ(want[0], got[0]);
      EXPECT_EQ(want[1], got[1]);
      EXPECT_EQ(want[2], got[2]);
    }
  }
}

TEST_F(MediaModulesTest, EveryCutOfAMovieWrittenLastIsNotRecognised) {
  const std::string& whole = made["avc_moov_last.mp4"];
  // Confirms that the uncut file is recognised; without this the loop could pass on a file that
  // was never recognisable.
  ASSERT_EQ(1, n7q_test::ProbeBytes(whole).videoProbe);
  // Without faststart ffmpeg writes the moov box at the end, so each shorter prefix, from the
  // empty one up to one byte missing, lacks some of the index.
  for (size_t n = 0; n < whole.size(); ++n) {
    n7q_test::ProbeResult r = n7q_test::ProbeBytes(whole.substr(0, n));
    ASSERT_NE(kMediaProbeRecognised, r.outcome) << n;
  }
}

TEST_F(MediaModulesTest, CodecSupportFromTheConfigurationThenTheHost) {
  StartMedia();
  // The low byte decides: 257 is 0x101 and leaves 1, while 256 is 0x100 and leaves 0, although it
  // is not zero as a whole.
  Set("SupportsAudioMP3", "257");
  EXPECT_EQ(1, n7qAudioIsCodecSupported(kAudioCodecMp3));
  Set("SupportsAudioMP3", "256");
  EXPECT_EQ(0, n7qAudioIsCodecSupported(kAudioCodecMp3));
  // Absent: the Linux host supports nothing.
  EXPECT_EQ(0, n7qAudioIsCodecSupported(kAudioCodecAac));
  EXPECT_EQ(0, n7qAudioIsCodecSupported(kAudioCodecUnknown));
  EXPECT_EQ((Err{0, 0}), Take(kErrAudio));
  Set("SupportsAudioAMR", "1");
  EXPECT_EQ(1, n7qAudioIsCodecSupported(kAudioCodecAmr));
  // One past the last codec number and one below zero. These record an error, unlike
  // kAudioCodecUnknown above, which is a valid question with the answer 0.
  for (int codec : {9, -1}) {
    EXPECT_EQ(0, n7qAudioIsCodecSupported(codec)) << codec;
    EXPECT_EQ((Err{kMediaErrBadArgument, 1}), Take(kErrAudio)) << codec;
  }
  EXPECT_EQ(0, n7qVideoIsCodecSupported(kVideoCodecJpeg));
  EXPECT_EQ((Err{0, 0}), Take(kErrVideo));
}

// Settings far out of range: the effective volume stays the nearest 32-bit value.
TEST_F(MediaModulesTest, HugeScalesKeepTheEffectiveVolumeWithin32Bits) {
  Set("AudioVolumeDefault", "1000000");
  Set("AudioVolumeScale", "1000000");
  Set("VideoVolumeDefault", "1000000");
  Set("VideoVolumeScale", "-1000000");
  StartMedia();
  // The scale is a percentage, so 1000000 * 1000000 / 100 is 10000000000, far above 2147483647,
  // and the result stops at the limit. The negative Video scale reaches the lower limit in the
  // same way.
  EXPECT_EQ(INT32_MAX, AudioEffectiveVolume());
  EXPECT_EQ(INT32_MIN, VideoEffectiveVolume());
  // A volume that is set is held to 256, and 256 * 1000000 / 100 = 2560000 fits in 32 bits. The
  // default was not cut to 256, or the check above would have given this number too.
  EXPECT_EQ(0, n7qAudioSetInt(kMediaPropVolume, 256));
  EXPECT_EQ(2560000, AudioEffectiveVolume());
}

TEST_F(MediaModulesTest, VolumesAndProperties) {
  Set("AudioVolumeDefault", "200");
  Set("VideoVolumeDefault", "150");
  Set("AudioVolumeScale", "50");
  Set("VideoVolumeScale", "50");
  StartMedia();
  EXPECT_EQ(200, n7qAudioGetInt(kMediaPropVolume));
  EXPECT_EQ(200, n7qAudioGetInt(kMediaPropDefaultVolume));
  EXPECT_EQ(150, n7qVideoGetInt(kMediaPropVolume));
  EXPECT_EQ(150, n7qVideoGetInt(kMediaPropDefaultVolume));
  // The scale applies from the start, before any volume is set.
  EXPECT_EQ(100, AudioEffectiveVolume());
  // 150 * 50 / 100 = 75, as 200 * 50 / 100 = 100 for Audio.
  EXPECT_EQ(75, VideoEffectiveVolume());
  // What is set is held to 0..256 and stored unscaled; the scale enters just the effective volume.
  // The division drops the fraction: 255 * 50 / 100 is 127.5 and gives 127.
  const struct {
    int set, stored, effective;
  } rows[] = {{300, 256, 128}, {256, 256, 128}, {255, 255, 127}, {100, 100, 50}, {-5, 0, 0}};
  for (const auto& r : rows) {
    EXPECT_EQ(0, n7qAudioSetInt(kMediaPropVolume, r.set)) << r.set;
    EXPECT_EQ(r.stored, n7qAudioGetInt(kMediaPropVolume)) << r.set;
    EXPECT_EQ(r.effective, AudioEffectiveVolume()) << r.set;
    EXPECT_EQ(0, n7qVideoSetInt(kMediaPropVolume, r.set)) << r.set;
    EXPECT_EQ(r.stored, n7qVideoGetInt(kMediaPropVolume)) << r.set;
    EXPECT_EQ(r.effective, VideoEffectiveVolume()) << r.set;
  }
  // Setting the volume must leave the default alone, which still has its configured value after
  // all the rows.
  EXPECT_EQ(200, n7qAudioGetInt(kMediaPropDefaultVolume));
  EXPECT_EQ(1, n7qAudioGetInt(kAudioPropAvailable));
  EXPECT_EQ(0, n7qAudioGetInt(kAudioPropInitInverse));
  EXPECT_EQ(1, n7qAudioGetInt(5));  // the host's answer
  EXPECT_EQ(1, n7qVideoGetInt(kVideoPropAvailable));
  EXPECT_EQ((Err{0, 0}), Take(kErrAudio));
  // An unknown property is answered with -1 and an error. The empty slot checked just before shows
  // that none of the known properties recorded one.
  EXPECT_EQ(-1, n7qAudioGetInt(8));
  EXPECT_EQ((Err{kMediaErrBadArgument, 1}), Take(kErrAudio));
  EXPECT_EQ(-1, n7qVideoGetInt(4));
  EXPECT_EQ((Err{kMediaErrBadArgument, 1}), Take(kErrVideo));
  // Only the volume is the Video module's to set; the Audio module hands the rest to its host.
  EXPECT_EQ(1, n7qVideoSetInt(1, 0));
  EXPECT_EQ((Err{kMediaErrBadArgument, 1}), Take(kErrVideo));
  // The host accepts 0 for this property and refuses 1, and its refusal is reported as a bad
  // argument.
  EXPECT_EQ(0, n7qAudioSetInt(4, 0));
  EXPECT_EQ(1, n7qAudioSetInt(4, 1));
  EXPECT_EQ((Err{kMediaErrBadArgument, 1}), Take(kErrAudio));
}

TEST_F(MediaModulesTest, ModulesOffRefuseWithCodeFive) {
  // Availability can be asked while the module is off: the answer is 0 and no error is recorded,
  // so an application can test for the module first.
  EXPECT_EQ(0, n7qAudioGetInt(kAudioPropAvailable));
  EXPECT_EQ(0, n7qVideoGetInt(kVideoPropAvailable));
  EXPECT_EQ((Err{0, 0}), Take(kErrAudio));
  EXPECT_EQ((Err{0, 0}), Take(kErrVideo));
  const Err off{kMediaErrNotStarted, 1};
  EXPECT_EQ(-1, n7qAudioGetInt(kMediaPropVolume));
  EXPECT_EQ(off, Take(kErrAudio));
  EXPECT_EQ(1, n7qAudioSetInt(kMediaPropVolume, 1));
  EXPECT_EQ(off, Take(kErrAudio));
  EXPECT_EQ(1, n7qAudioPlay("rom://id3.mp3", 1));
  EXPECT_EQ(off, Take(kErrAudio));
  EXPECT_EQ(0, n7qAudioIsPlaying());
  EXPECT_EQ(off, Take(kErrAudio));
  EXPECT_EQ(1, n7qAudioPause());
  EXPECT_EQ(off, Take(kErrAudio));
  n7qAudioStop();
  EXPECT_EQ(off, Take(kErrAudio));
  EXPECT_EQ(0, n7qAudioIsCodecSupported(kAudioCodecMp3));
  // The same question to the Audio module gives -1 when it is off; here it gives 0, so a caller
  // has to look at the error to tell it from a volume of 0.
  EXPECT_EQ(0, n7qVideoGetInt(kMediaPropVolume));
  EXPECT_EQ(off, Take(kErrVideo));
  EXPECT_EQ(1, n7qVideoPlay("rom://still.jpg", 0, 0, 0, 10, 10));
  EXPECT_EQ(off, Take(kErrVideo));
  EXPECT_EQ(0, n7qVideoIsCodecSupported(kVideoCodecJpeg));
  EXPECT_EQ(off, Take(kErrVideo));
  // Unlike n7qAudioStop, this records no error when its module is off.
  n7qVideoStop();
  EXPECT_EQ((Err{0, 0}), Take(kErrVideo));
}

TEST_F(MediaModulesTest, PlayErrorsOnTheLinuxHost) {
  StartMedia();
  SupportOnly(kAudioCodecMp3);
  const struct {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers and calls with
    // different arguments fit in one table.
    int (*call)();
    uint32_t device;
    Err error;
  } rows[] = {
      {"supported MP3", [] { return n7qAudioPlay("rom://id3.mp3", 1); }, kErrAudio, {kMediaErrNotAvailable, 1}},
      {"unsupported codec", [] { return n7qAudioPlay("rom://adts.aac", 1); }, kErrAudio, {kMediaErrUnsupported, 1}},
      // The path mapping finds no file and says so under the module's device.
      {"missing file", [] { return n7qAudioPlay("rom://none.mp3", 1); }, kErrAudio, {kFileErrNotFound, 1}},
      {"null name", [] { return n7qAudioPlay(nullptr, 1); }, kErrAudio, {kMediaErrBadArgument, 1}},
      {"video", [] { return n7qVideoPlay("rom://avc_faststart.mp4", 1, 0, 0, 176, 144); }, kErrVideo,
       {kMediaErrUnsupported, 1}},
      {"JPEG", [] { return n7qVideoPlay("rom://still.jpg", 0, 0, 0, 64, 48); }, kErrVideo, {kMediaErrUnsupported, 1}},
      {"not media", [] { return n7qVideoPlay("rom://tone.wav", 0, 0, 0, 64, 48); }, kErrVideo,
       {kMediaErrUnsupported, 1}},
      {"missing video", [] { return n7qVideoPlay("rom://none.mp4", 0, 0, 0, 64, 48); }, kErrVideo,
       {kFileErrNotFound, 1}},
      {"null video name", [] { return n7qVideoPlay(nullptr, 0, 0, 0, 64, 48); }, kErrVideo,
       {kMediaErrBadArgument, 1}},
      {"video pause", [] { return n7qVideoPause(); }, kErrVideo, {kMediaErrOpenFailed, 1}},
      {"video resume", [] { return n7qVideoResume(); }, kErrVideo, {kMediaErrOpenFailed, 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Clears what an earlier row may have left, so the error checked below belongs to this call.
    Take(r.device);
    EXPECT_EQ(1, r.call());
    EXPECT_EQ(r.error, Take(r.device));
    ExpectIdle();
  }
  // With every handle taken (the runtime's own record too) the file is there but cannot be
  // opened.
  std::vector<uint32_t> handles;
  {
    // The scope object lasts to the end of this block, so the opens in the loop after it are
    // ordinary application calls again.
    InternalCallScope internal;
    handles.push_back(n7qFileOpen("rom://tone.wav", "rb"));
  }
  // Opens the same file until the File module returns 0, keeping each handle so that all can be
  // given back. The last, failed open may leave an error of its own, which the Take that follows
  // clears.
  for (uint32_t h; (h = n7qFileOpen("rom://tone.wav", "rb")) != 0;) handles.push_back(h);
  Take(kErrFile);
  // The same call gave kMediaErrNotAvailable in the table above; the lack of a handle is what
  // changes the error.
  EXPECT_EQ(1, n7qAudioPlay("rom://id3.mp3", 1));
  EXPECT_EQ((Err{kMediaErrOpenFailed, 1}), Take(kErrAudio));
  EXPECT_EQ(1, n7qVideoPlay("rom://still.jpg", 0, 0, 0, 64, 48));
  EXPECT_EQ((Err{kMediaErrOpenFailed, 1}), Take(kErrVideo));
  ExpectIdle();
  for (uint32_t h : handles) n7qFileClose(h);
  // With nothing playing, Audio's pause and resume succeed, whereas the Video calls in the table
  // fail with kMediaErrOpenFailed.
  EXPECT_EQ(0, n7qAudioPause());
  EXPECT_EQ(0, n7qAudioResume());
  EXPECT_EQ(0, n7qAudioIsPlaying());
  EXPECT_EQ(0, n7qVideoIsPlaying());
}

TEST_F(MediaModulesTest, BufferArguments) {
  StartMedia();
  SupportOnly(kAudioCodecMp3);
  const std::string& mp3 = made["id3.mp3"];
  EXPECT_EQ(1, n7qAudioPlayFromBuffer(nullptr, 100, 1));
  EXPECT_EQ((Err{kMediaErrBadArgument, 1}), Take(kErrAudio));
  // One byte below the minimum of 32, so it is refused as an argument before any codec is looked
  // for.
  EXPECT_EQ(1, n7qAudioPlayFromBuffer(mp3.data(), 31, 1));
  EXPECT_EQ((Err{kMediaErrBadArgument, 1}), Take(kErrAudio));
  // 32 bytes are enough to be told; the Linux host then refuses a buffer without an error.
  EXPECT_EQ(1, n7qAudioPlayFromBuffer(mp3.data(), 32, 1));
  EXPECT_EQ((Err{0, 0}), Take(kErrAudio));
  const std::string& movie = made["avc_faststart.mp4"];
  EXPECT_EQ(1, n7qVideoPlayFromBuffer(nullptr, 100, 1, 0, 0, 10, 10));
  EXPECT_EQ((Err{kMediaErrBadArgument, 1}), Take(kErrVideo));
  EXPECT_EQ(1, n7qVideoPlayFromBuffer(movie.data(), 0, 1, 0, 0, 10, 10));
  EXPECT_EQ((Err{kMediaErrBadArgument, 1}), Take(kErrVideo));
  // Sizes that pass the argument check, unlike 0 above, but are too short to be recognised, so the
  // error changes from bad argument to unsupported.
  for (int size = 1; size <= 11; ++size) {
    // Exactly size bytes on the heap: a read past them is a sanitizer fault.
    std::vector<char> bytes(movie.begin(), movie.begin() + size);
    EXPECT_EQ(1, n7qVideoPlayFromBuffer(bytes.data(), size, 1, 0, 0, 10, 10)) << size;
    EXPECT_EQ((Err{kMediaErrUnsupported, 1}), Take(kErrVideo)) << size;
  }
  EXPECT_EQ(1, n7qVideoPlayFromBuffer(movie.data(), int(movie.size()), 1, 0, 0, 10, 10));
  EXPECT_EQ((Err{kMediaErrUnsupported, 1}), Take(kErrVideo));
  ExpectIdle();
}

// Stale bytes on the stack where the detection's buffer will be.
__attribute__((noinline)) void SoilStack() {
  // Volatile keeps the compiler from dropping writes that nothing reads. As the function is not
  // inlined, its frame is released on return and the next call's frames fall on the same 64 KiB of
  // 0xAA.
  volatile uint8_t soil[65536];
  for (size_t i = 0; i < sizeof(soil); ++i) soil[i] = 0xAA;
}

// An application file system over the media folder: its files reach the File module through
// the application's own functions, unbuffered, so each read is handed the caller's buffer.
// Reads of the detection's size are watched: whether the buffer was clear when handed over.
int detection_reads = 0;
// Describes the latest read of the detection's size, so the test resets it and the counter before
// each play.
bool detection_buffer_clear = false;
std::map<int, FILE*> watched_files;
// Starts at 1 because WatchedOpen returns 0 for failure.
int next_watched = 1;

N7Q_APPCALL int WatchedOpen(uintptr_t path, uintptr_t mode, uintptr_t, uintptr_t) {
  std::string name = reinterpret_cast<const char*>(path);
  if (name.compare(0, 6, "rom://") == 0) name.erase(0, 6);
  // Refuses modes that could write, so the shared media files stay as they were made; "rb" passes.
  if (std::string(reinterpret_cast<const char*>(mode)).find_first_of("wa+") != std::string::npos) return 0;
  FILE* f = fopen((folder + "/" + name).c_str(), "rb");
  if (!f) return 0;
  watched_files[next_watched] = f;
  return next_watched++;
}
N7Q_APPCALL int WatchedRead(uintptr_t buffer, uintptr_t item, uintptr_t count, uintptr_t handle) {
  auto it = watched_files.find(static_cast<int>(handle));
  if (it == watched_files.end()) return 0;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(buffer);
  // This has to come before the fread, which would overwrite the bytes being inspected. One
  // nonzero byte is enough to turn the flag false.
  if (item * count == kAudioDetectBytes) {
    detection_reads++;
    detection_buffer_clear = true;
    for (uintptr_t i = 0; i < item * count; ++i) detection_buffer_clear = detection_buffer_clear && b[i] == 0;
  }
  // With an item size of 1, fread returns the number of bytes, so a short file reports exactly
  // what was read.
  return static_cast<int>(fread(reinterpret_cast<void*>(buffer), 1, item * count, it->second));
}
N7Q_APPCALL int WatchedNothing(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; }
// Returns 0 on success and 1 for an unknown handle or a failed seek. The cast to int32_t brings
// back a negative offset that arrived as an unsigned word.
N7Q_APPCALL int WatchedSeek(uintptr_t handle, uintptr_t offset, uintptr_t whence, uintptr_t) {
  auto it = watched_files.find(static_cast<int>(handle));
  return it == watched_files.end() || fseek(it->second, static_cast<int32_t>(offset), static_cast<int>(whence)) != 0;
}
N7Q_APPCALL int WatchedTell(uintptr_t handle, uintptr_t, uintptr_t, uintptr_t) {
  auto it = watched_files.find(static_cast<int>(handle));
  return it == watched_files.end() ? -1 : static_cast<int>(ftell(it->second));
}
// Erasing the entry is what lets the test find a file left open: the map must be empty at the end.
N7Q_APPCALL int WatchedClose(uintptr_t handle, uintptr_t, uintptr_t, uintptr_t) {
  auto it = watched_files.find(static_cast<int>(handle));
  if (it == watched_files.end()) return 1;
  fclose(it->second);
  watched_files.erase(it);
  return 0;
}
UserFileSystem WatchedFileSystem() {
  UserFileSystem t = {};
  // The position in the array is the meaning: open, read, seek, tell and close must stay in places
  // 0, 1, 3, 4 and 5. The remaining places get a function that just returns 0.
  AppFunction words[] = {WatchedOpen, WatchedRead, WatchedNothing, WatchedSeek, WatchedTell,
                         WatchedClose, WatchedNothing, WatchedNothing, WatchedNothing};
  for (size_t i = 0; i < sizeof(words) / sizeof(words[0]); ++i) t.words[i] = reinterpret_cast<void*>(words[i]);
  return t;
}

// A file shorter than the 32 bytes the detection looks at reads as zeros beyond its end: the
// buffer the first read fills is clear before it (the reads are watched through an
// application file system).
TEST_F(MediaModulesTest, AShortFileIsDetectedFromItsOwnBytes) {
  StartMedia();
  SupportOnly(kAudioCodecPcm);
  // The length is given because the literal holds zero bytes, at which a plain C string would end:
  // 4 for "RIFF", 4 for the size and 2 for "WA" make 10. The type is cut off halfway, so this must
  // not pass as PCM.
  std::ofstream(folder + "/short.wav", std::ios::binary) << std::string("RIFF\x24\0\0\0WA", 10);
  UserFileSystem watched = WatchedFileSystem();
  ASSERT_EQ(0, n7qFileAddUserFileSystem(&watched));
  // The whole WAV is the control: it goes through the same functions and must reach the host, so
  // the refusal of the short one is due to its contents.
  for (const char* name : {"rom://short.wav", "rom://tone.wav"}) {
    SCOPED_TRACE(name);
    // Done right before the play, so that a buffer left uncleared would hold 0xAA beyond the bytes
    // that were read.
    SoilStack();
    detection_reads = 0;
    detection_buffer_clear = false;
    int result = n7qAudioPlay(name, 1);
    Err e = Take(kErrAudio);
    EXPECT_EQ(1, result);
    EXPECT_EQ(1, detection_reads);
    EXPECT_TRUE(detection_buffer_clear);
    const Err want = std::string(name) == "rom://short.wav" ? Err{kMediaErrUnsupported, 1} : Err{kMediaErrNotAvailable, 1};
    EXPECT_EQ(want, e);
  }
  EXPECT_TRUE(watched_files.empty()) << "the detection left a file open";
  EXPECT_EQ(0, n7qFileRemoveUserFileSystem(&watched));
}

int stopped_events = 0;
bool nest_video = true;
int nested_audio = -1, nested_video = -1;
Err nested_audio_error, nested_video_error;
// Plays from within the event and keeps the results for the test to check. Taking the errors here
// also empties the slots, so the outer call's own error can be checked separately.
N7Q_APPCALL int OnStopped(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  stopped_events++;
  nested_audio = n7qAudioPlay("rom://id3.mp3", 1);
  nested_audio_error = Take(kErrAudio);
  // This rectangle ends at x = -490, off the screen. When the handler runs outside a play call,
  // such a play would not be busy and would raise another stopped event, so the test turns it off
  // for that case.
  if (nest_video) {
    nested_video = n7qVideoPlay("rom://still.jpg", 0, -500, 0, 10, 10);
    nested_video_error = Take(kErrVideo);
  }
  return 0;
}

TEST_F(MediaModulesTest, AnOffScreenRectangleStopsAtOnceAndAPlayInsideIsBusy) {
  StartMedia();
  SupportOnly(kAudioCodecMp3);
  ASSERT_EQ(0, n7qVideoRegister(kVideoEventStopped, OnStopped, 0));
  stopped_events = 0;
  nest_video = true;
  // The limits are strict. A right edge at -100 or a bottom edge at -1 is off the screen, but an
  // edge at exactly 0 is not; likewise x = 321 and y = 481 are off, while 320 and 480 are not.
  const struct {
    int x, y, w, h;
    bool off;
  } rects[] = {{-200, 0, 100, 10, true}, {0, -50, 10, 49, true}, {321, 0, 10, 10, true}, {0, 481, 10, 10, true},
               {-200, 0, 200, 10, false}, {320, 480, 10, 10, false}, {0, -50, 10, 50, false}};
  for (const auto& r : rects) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
    int before = stopped_events;
    // Without this reset, the results of an earlier row could pass for this one if the handler did
    // not run.
    nested_audio = nested_video = -1;
    int result = n7qVideoPlay("rom://still.jpg", 0, r.x, r.y, r.w, r.h);
    if (r.off) {
      // Dispatched inside the call, where both play calls are refused as busy.
      EXPECT_EQ(0, result);
      EXPECT_EQ((Err{0, 0}), Take(kErrVideo));
      EXPECT_EQ(before + 1, stopped_events);
      EXPECT_EQ(1, nested_audio);
      EXPECT_EQ((Err{kMediaErrBusy, 1}), nested_audio_error);
      EXPECT_EQ(1, nested_video);
      EXPECT_EQ((Err{kMediaErrBusy, 1}), nested_video_error);
    } else {
      // A rectangle that is not off the screen goes on to the codec check, which refuses the JPEG,
      // and no stopped event is raised.
      EXPECT_EQ(1, result);
      EXPECT_EQ((Err{kMediaErrUnsupported, 1}), Take(kErrVideo));
      EXPECT_EQ(before, stopped_events);
    }
    ExpectIdle();
  }
  // The same from a buffer.
  const std::string& jpeg = made["still.jpg"];
  EXPECT_EQ(0, n7qVideoPlayFromBuffer(jpeg.data(), int(jpeg.size()), 0, -200, 0, 100, 10));
  // Four off-screen rows raised one event each, and this call adds the fifth.
  EXPECT_EQ(5, stopped_events);
  // Outside a media call the event waits in the queue for the next yield.
  nest_video = false;
  VideoPostStopped();
  EXPECT_EQ(5, stopped_events);
  EXPECT_EQ(1, CallbackQueuePending());
  CallbackDrainQueue();
  EXPECT_EQ(6, stopped_events);
  // The handler's own plays were not inside another play: not busy.
  EXPECT_EQ((Err{kMediaErrNotAvailable, 1}), nested_audio_error);
  ExpectIdle();
}

// Audio runs with Video disabled, and its play calls still take the busy byte.
TEST_F(MediaModulesTest, AudioWithoutVideo) {
  // Has to come before StartMedia, which still succeeds although Video is left out.
  Set("DisableVideo", "1");
  StartMedia();
  ASSERT_TRUE(ModuleIsStarted(kModAudio));
  ASSERT_FALSE(ModuleIsStarted(kModVideo));
  SupportOnly(kAudioCodecAac);
  EXPECT_EQ(1, n7qAudioPlay("rom://audio.m4a", 1));
  EXPECT_EQ((Err{kMediaErrNotAvailable, 1}), Take(kErrAudio));
  *MediaBusyByte() = 1;
  // The byte is set by hand as if a play were under way. The same call reached the host a moment
  // ago, so the byte alone causes the refusal.
  EXPECT_EQ(1, n7qAudioPlay("rom://audio.m4a", 1));
  EXPECT_EQ((Err{kMediaErrBusy, 1}), Take(kErrAudio));
  *MediaBusyByte() = 0;
}

// An MP4 or 3GP file without video: its audio track is what the Audio module plays.
TEST_F(MediaModulesTest, AudioOnlyContainers) {
  StartMedia();
  // Both AMR entries, samr and sawb, count as one codec, and enca is taken as AAC. The last row is
  // a file from a real muxer beside the ones built here.
  const struct {
    std::string bytes;
    int32_t codec;
  } rows[] = {
      {Ftyp("3gp4", {"3gp4"}) + Movie({"samr"}), kAudioCodecAmr},
      {Ftyp("3gp4", {"3gp5"}) + Movie({"sawb"}), kAudioCodecAmr},
      {Ftyp("M4A ", {"M4A ", "mp42"}) + Movie({"mp4a"}), kAudioCodecAac},
      {Ftyp("3gp4", {"3gp4"}) + Movie({"enca"}), kAudioCodecAac},
      {made["audio.m4a"], kAudioCodecAac},
  };
  for (const auto& r : rows) {
    SupportOnly(r.codec);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the play opens the file. The name stays track.3gp even for M4A contents, so the
    // extension cannot give the codec away.
    std::ofstream(folder + "/track.3gp", std::ios::binary) << r.bytes;
    EXPECT_EQ(1, n7qAudioPlay("rom://track.3gp", 1)) << r.codec;
    EXPECT_EQ((Err{kMediaErrNotAvailable, 1}), Take(kErrAudio)) << r.codec;
    EXPECT_EQ(1, n7qAudioPlayFromBuffer(r.bytes.data(), int(r.bytes.size()), 1));
    EXPECT_EQ((Err{0, 0}), Take(kErrAudio)) << r.codec;
    // With no codec supported the same file is refused earlier, which shows that the first result
    // depended on the codec having been found.
    SupportOnly(0);
    EXPECT_EQ(1, n7qAudioPlay("rom://track.3gp", 1)) << r.codec;
    EXPECT_EQ((Err{kMediaErrUnsupported, 1}), Take(kErrAudio)) << r.codec;
  }
}

// The slots come from the export table's one list: the Audio slots 274-286 and the Video
// slots 494-506, each bound to its module's function.
TEST(MediaSlots, NumbersAndFunctionsOfTheOneList) {
  const struct {
    int slot;
    const char* name;
    void* function;
  } rows[] = {
      {274, "n7qAudioGetError", reinterpret_cast<void*>(&n7qAudioGetError)},
      {275, "n7qAudioGetErrorString", reinterpret_cast<void*>(&n7qAudioGetErrorString)},
      {276, "n7qAudioGetInt", reinterpret_cast<void*>(&n7qAudioGetInt)},
      {277, "n7qAudioIsCodecSupported", reinterpret_cast<void*>(&n7qAudioIsCodecSupported)},
      {278, "n7qAudioIsPlaying", reinterpret_cast<void*>(&n7qAudioIsPlaying)},
      {279, "n7qAudioPause", reinterpret_cast<void*>(&n7qAudioPause)},
      {280, "n7qAudioPlay", reinterpret_cast<void*>(&n7qAudioPlay)},
      {281, "n7qAudioPlayFromBuffer", reinterpret_cast<void*>(&n7qAudioPlayFromBuffer)},
      {282, "n7qAudioRegister", reinterpret_cast<void*>(&n7qAudioRegister)},
      {283, "n7qAudioResume", reinterpret_cast<void*>(&n7qAudioResume)},
      {284, "n7qAudioSetInt", reinterpret_cast<void*>(&n7qAudioSetInt)},
      {285, "n7qAudioStop", reinterpret_cast<void*>(&n7qAudioStop)},
      {286, "n7qAudioUnRegister", reinterpret_cast<void*>(&n7qAudioUnRegister)},
      {494, "n7qVideoGetError", reinterpret_cast<void*>(&n7qVideoGetError)},
      {495, "n7qVideoGetErrorString", reinterpret_cast<void*>(&n7qVideoGetErrorString)},
      {496, "n7qVideoGetInt", reinterpret_cast<void*>(&n7qVideoGetInt)},
      {497, "n7qVideoIsCodecSupported", reinterpret_cast<void*>(&n7qVideoIsCodecSupported)},
      {498, "n7qVideoIsPlaying", reinterpret_cast<void*>(&n7qVideoIsPlaying)},
      {499, "n7qVideoPause", reinterpret_cast<void*>(&n7qVideoPause)},
      {500, "n7qVideoPlay", reinterpret_cast<void*>(&n7qVideoPlay)},
      {501, "n7qVideoPlayFromBuffer", reinterpret_cast<void*>(&n7qVideoPlayFromBuffer)},
      {502, "n7qVideoRegister", reinterpret_cast<void*>(&n7qVideoRegister)},
      {503, "n7qVideoResume", reinterpret_cast<void*>(&n7qVideoResume)},
      {504, "n7qVideoSetInt", reinterpret_cast<void*>(&n7qVideoSetInt)},
      {505, "n7qVideoStop", reinterpret_cast<void*>(&n7qVideoStop)},
      {506, "n7qVideoUnRegister", reinterpret_cast<void*>(&n7qVideoUnRegister)},
  };
  // One more than the last Video slot, 506. As an assertion it ends the test before the loop could
  // index a table of another size.
  ASSERT_EQ(507, kExportSlotCount);
  for (const auto& r : rows) {
    EXPECT_STREQ(r.name, kExportSlotNames[r.slot]) << r.slot;
    EXPECT_EQ(r.function, ExportSlotFunction(r.slot)) << r.name;
  }
}

}  // namespace
