// The media probes over arbitrary bytes in a memory file of exactly their size: the atom walk
// ends (the driver's time bound catches a loop), reads nothing outside the bytes, gives the
// same answer twice, and answers only codec numbers the tables hold; a recognised file has a
// container and a video codec; the first-byte tests agree with the walk on SWF and JPEG.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "files/file_module.h"
#include "sound/media_probe.h"
// The device core is not part of this program; the fixture stands in for its record.
#include "../support/thread_state_fixture.h"

namespace {

void Stop() { FileStop(); }

void StartOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  if (FileInit() != 0) abort();
  atexit(Stop);
}

struct Probe {
  MediaProbeOutcome outcome;
  int32_t container, video, audio;
  int recognised;
};

Probe Run(const uint8_t* data, size_t size) {
  Probe p = {};
  uint32_t h = n7qFileOpenFromMemory(data, static_cast<int32_t>(size));
  if (!h) abort();
  p.outcome = MediaProbeRun(h, &p.container, &p.video, &p.audio);
  if (n7qFileSeek(h, 0, 0) != 0) abort();
  int32_t c, v, a;
  p.recognised = VideoProbe(h, &c, &v, &a);
  if (c != p.container || v != p.video || a != p.audio) abort();
  n7qFileClose(h);
  return p;
}

bool IsContainer(int32_t c) {
  return c == 0 || c == kVideoCodecMp4 || c == kVideoCodec3gp || c == kVideoCodecJpeg || c == kVideoCodecSwf;
}
bool IsVideo(int32_t v) {
  return v == 0 || v == kVideoCodecH263 || v == kVideoCodecH264In3gp || v == kVideoCodecMpeg4 ||
         v == kVideoCodecH264InMp4 || v == kVideoCodecJpeg || v == kVideoCodecSwf;
}
bool IsAudio(int32_t a) {
  return a == 0 || a == kVideoCodecAmr || a == kVideoCodecAacIn3gp || a == kVideoCodecAacInMp4 ||
         a == kVideoCodecJpeg || a == kVideoCodecSwf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  StartOnce();
  uint8_t first[kAudioDetectBytes] = {};
  memcpy(first, data, size < sizeof(first) ? size : sizeof(first));
  int32_t codec = AudioFormatDetect(first);
  if (codec < kAudioCodecUnknown || codec > kAudioCodecLast) abort();

  // Exactly the input's bytes on the heap.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  if (size) memcpy(copy.get(), data, size);
  Probe p = Run(copy.get(), size);
  Probe again = Run(copy.get(), size);
  if (memcmp(&p, &again, sizeof(p)) != 0) abort();
  if (p.outcome != kMediaProbeFailed && p.outcome != kMediaProbeIncomplete && p.outcome != kMediaProbeRecognised)
    abort();
  if (p.recognised != (p.outcome == kMediaProbeRecognised)) abort();
  if (p.recognised && (p.container == 0 || p.video == 0)) abort();
  if (!IsContainer(p.container) || !IsVideo(p.video) || !IsAudio(p.audio)) abort();
  bool whole = size >= 12 && (memcmp(data, "FWS", 3) == 0 || memcmp(data, "CWS", 3) == 0 ||
                              VideoIsJpeg(data, static_cast<int32_t>(size)));
  if (whole != (p.outcome == kMediaProbeRecognised && p.container == p.video && p.video == p.audio &&
                (p.container == kVideoCodecJpeg || p.container == kVideoCodecSwf)))
    abort();
  return 0;
}
