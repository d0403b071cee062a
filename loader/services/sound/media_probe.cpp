// Media probes: first-byte tests for compressed audio, SWF and JPEG, and the atom walk of MP4
// and 3GP files. The walk trusts no size: an atom must fit in its parent (the file, at the
// top), brands and the sample entry are read only inside their atom, containers nest at most
// kDepthMax deep and a probe walks at most kAtomsMax atoms and kBrandBytesMax bytes of brands,
// so a hostile file ends the walk promptly instead of looping, walking backwards, running the
// loader stack out or reading for seconds.
#include "sound/media_probe.h"

#include "clib/strings.h"
#include "files/file_module.h"

namespace {

// Container atoms nest 5 deep in a real file (moov trak mdia minf stbl).
constexpr int kDepthMax = 8;
constexpr int32_t kPositionMax = 0x7FFFFFFF;
constexpr int32_t kBrandBytesMax = kMediaProbeBrandBytesMax;
constexpr int32_t kAtomsMax = kMediaProbeAtomsMax;

MediaProbeReadWatcher read_watcher;

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool Is(const uint8_t* type, const char* name) { return MemCompare(type, name, 4) == 0; }

bool IsOneOf(const uint8_t* type, const char* const* names) {
  for (; *names; ++names)
    if (Is(type, *names)) return true;
  return false;
}

const char* const kContainerAtoms[] = {"moov", "trak", "mdia", "minf", "stbl", nullptr};
const char* const kMp4Brands[] = {"mp42", "mp41", "isom", "iso2", nullptr};

// Sample entry types: which output they set and to what (for MP4 / for 3GP containers).
struct SampleEntryRow {
  const char* type;
  bool audio;
  int32_t inMp4;
  int32_t inOther;
};
const SampleEntryRow kSampleEntries[] = {
    {"mp4v", false, kVideoCodecMpeg4, kVideoCodecMpeg4},
    {"avc1", false, kVideoCodecH264InMp4, kVideoCodecH264In3gp},
    {"encv", false, kVideoCodecH263, kVideoCodecH263},
    {"s263", false, kVideoCodecH263, kVideoCodecH263},
    {"mp4a", true, kVideoCodecAacInMp4, kVideoCodecAacIn3gp},
    {"enca", true, kVideoCodecAacInMp4, kVideoCodecAacIn3gp},
    {"samr", true, kVideoCodecAmr, kVideoCodecAmr},
    {"sawb", true, kVideoCodecAmr, kVideoCodecAmr},
};

struct Walk {
  uint32_t handle;
  int32_t container, video, audio;
  int32_t atomsLeft;
  bool atomsSpent;  // the walk stopped at kAtomsMax, not at a bad atom
};

bool ReadExact(const Walk& w, void* buffer, int32_t count) {
  if (read_watcher) read_watcher(count);
  return n7qFileRead(buffer, 1, count, w.handle) == count;
}

bool SeekTo(const Walk& w, int64_t position) {
  if (position < 0 || position > kPositionMax) return false;
  return n7qFileSeek(w.handle, static_cast<int32_t>(position), 0) == 0;
}

bool ProbeAtom(Walk& w, int64_t start, int64_t parentEnd, int depth, int64_t* atomEnd);

bool ProbeFtyp(Walk& w, int64_t body, int64_t end) {
  // Major brand and minor version; the major brand is not looked at.
  if (!SeekTo(w, body + 8)) return false;
  int64_t listed = (end - body - 8) / 4 * 4;
  int32_t count = static_cast<int32_t>(listed < kBrandBytesMax ? listed : kBrandBytesMax);
  uint8_t brands[kBrandBytesMax];
  if (count > 0 && !ReadExact(w, brands, count)) return false;
  bool matched = false;
  for (const uint8_t* brand = brands; brand < brands + count; brand += 4) {
    if (brand[0] == '3' && brand[1] == 'g') {
      w.container = kVideoCodec3gp;
      matched = true;
    } else if (IsOneOf(brand, kMp4Brands) || (brand[0] == 'q' && brand[1] == 't')) {
      w.container = kVideoCodecMp4;
      matched = true;
    }
  }
  return matched;
}

bool ProbeChildren(Walk& w, int64_t body, int64_t end, int depth) {
  if (depth >= kDepthMax) return false;
  for (int64_t at = body; at < end;) {
    if (!ProbeAtom(w, at, end, depth + 1, &at)) return false;
    if (w.video && w.audio) return true;
  }
  return true;
}

bool ProbeStsd(Walk& w, int64_t body, int64_t end) {
  // Version, flags and entry count, then the first entry's size and type.
  if (end - body < 16 || !SeekTo(w, body + 8)) return false;
  uint8_t entry[8];
  if (!ReadExact(w, entry, 8)) return false;
  for (const SampleEntryRow& row : kSampleEntries) {
    if (!Is(entry + 4, row.type)) continue;
    int32_t codec = w.container == kVideoCodecMp4 ? row.inMp4 : row.inOther;
    (row.audio ? w.audio : w.video) = codec;
    break;
  }
  return true;
}

// One atom at start inside [start, parentEnd): true when it was walked; *atomEnd receives
// where the next one starts.
bool ProbeAtom(Walk& w, int64_t start, int64_t parentEnd, int depth, int64_t* atomEnd) {
  if (w.atomsLeft == 0) {
    w.atomsSpent = true;
    return false;
  }
  --w.atomsLeft;
  if (parentEnd - start < 8) return false;
  uint8_t header[8];
  if (!ReadExact(w, header, 8)) return false;
  int64_t size = Be32(header);
  int64_t headerSize = 8;
  if (size == 1) {
    uint8_t wide[8];
    if (parentEnd - start < 16 || !ReadExact(w, wide, 8)) return false;
    // A size past 2^31 cannot fit in a file this loader reads.
    if (Be32(wide) != 0) return false;
    size = Be32(wide + 4);
    headerSize = 16;
  } else if (size == 0) {
    size = parentEnd - start;
  }
  if (size < headerSize || size > parentEnd - start) return false;
  int64_t body = start + headerSize;
  int64_t end = start + size;
  const uint8_t* type = header + 4;
  bool walked = true;
  if (Is(type, "ftyp")) {
    walked = size >= 16 && ProbeFtyp(w, body, end);
  } else if (IsOneOf(type, kContainerAtoms)) {
    walked = ProbeChildren(w, body, end, depth);
  } else if (Is(type, "stsd")) {
    walked = ProbeStsd(w, body, end);
  }
  if (!walked || !SeekTo(w, end)) return false;
  *atomEnd = end;
  return true;
}

}  // namespace

int32_t AudioFormatDetect(const uint8_t* b) {
  if (MemCompare(b, "ID3", 3) == 0) return kAudioCodecMp3;
  if (b[0] == 0xFF) {
    if (b[1] == 0xFA || b[1] == 0xFB || b[1] == 0xF2 || b[1] == 0xF3) return kAudioCodecMp3;
    // ADTS: layer 0, a profile other than 3 and a sampling index other than 0.
    if ((b[1] & 0xF6) == 0xF0 && (b[2] & 0xC0) != 0xC0 && (b[2] & 0x3C) != 0) return kAudioCodecAac;
    return kAudioCodecUnknown;
  }
  if (MemCompare(b, "RIFF", 4) == 0) {
    if (MemCompare(b + 8, "WAVEfmt ", 8) == 0) return kAudioCodecPcm;
    if (MemCompare(b + 8, "QLCMfmt ", 8) == 0) return kAudioCodecQcp;
    return kAudioCodecUnknown;
  }
  if (MemCompare(b, "MThd", 4) == 0) return kAudioCodecMidi;
  if (MemCompare(b, "MMMD", 4) == 0) return kAudioCodecSpf;
  if (MemCompare(b, "#!AMR\n", 6) == 0) return kAudioCodecAmr;
  if (MemCompare(b, "ADIF", 4) == 0) return kAudioCodecAac;
  return kAudioCodecUnknown;
}

int VideoIsJpeg(const uint8_t* b, int32_t length) {
  if (length < 12 || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF) return 0;
  if (b[3] == 0xE0 && MemCompare(b + 6, "JFIF", 5) == 0) return 1;
  if (b[3] == 0xE1 && MemCompare(b + 6, "Exif", 4) == 0 && b[10] == 0) return 1;
  return 0;
}

MediaProbeOutcome MediaProbeRun(uint32_t handle, int32_t* container, int32_t* video, int32_t* audio) {
  Walk w = {handle, 0, 0, 0, kAtomsMax, false};
  *container = *video = *audio = 0;
  uint8_t first[12];
  if (!ReadExact(w, first, sizeof(first))) return kMediaProbeFailed;
  int32_t whole = 0;
  if (MemCompare(first, "CWS", 3) == 0 || MemCompare(first, "FWS", 3) == 0) {
    whole = kVideoCodecSwf;
  } else if (VideoIsJpeg(first, sizeof(first))) {
    whole = kVideoCodecJpeg;
  }
  if (whole) {
    *container = *video = *audio = whole;
    return kMediaProbeRecognised;
  }
  if (n7qFileSeek(handle, 0, 2) != 0) return kMediaProbeFailed;
  int64_t size = n7qFileTell(handle);
  if (size < 0 || !SeekTo(w, 0)) return kMediaProbeFailed;
  MediaProbeOutcome outcome = kMediaProbeIncomplete;
  for (int64_t at = 0; at < size;) {
    if (!ProbeAtom(w, at, size, 0, &at)) {
      // Out of atoms: judged by what the walk found so far.
      if (!w.atomsSpent) outcome = kMediaProbeFailed;
      break;
    }
  }
  *container = w.container;
  *video = w.video;
  *audio = w.audio;
  if (outcome == kMediaProbeIncomplete && w.container && w.video) outcome = kMediaProbeRecognised;
  return outcome;
}

void MediaProbeSetReadWatcher(MediaProbeReadWatcher watcher) { read_watcher = watcher; }

int VideoProbe(uint32_t handle, int32_t* container, int32_t* video, int32_t* audio) {
  return MediaProbeRun(handle, container, video, audio) == kMediaProbeRecognised;
}
