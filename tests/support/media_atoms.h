// Builders of MP4 / 3GP atom trees for the media probe's tests and fuzz seeds, and a probe
// run over a memory file on a heap copy of exactly the bytes given (the sanitizer build then
// catches any read outside them).
#pragma once

#include <stdint.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/file_module.h"
#include "sound/media_probe.h"

namespace n7q_test {

inline std::string Be32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}

// An atom with its size written as the header and body give.
inline std::string Atom(const char* type, const std::string& body) {
  return Be32(static_cast<uint32_t>(8 + body.size())) + std::string(type, 4) + body;
}
// An atom with the size field as given, whatever the body.
inline std::string AtomSized(uint32_t size, const char* type, const std::string& body) {
  return Be32(size) + std::string(type, 4) + body;
}

inline std::string Ftyp(const char* major, const std::vector<const char*>& brands) {
  std::string body = std::string(major, 4) + Be32(0x200);
  for (const char* b : brands) body += std::string(b, 4);
  return Atom("ftyp", body);
}

// A sample description with one entry of the type given.
inline std::string Stsd(const char* entry) {
  return Atom("stsd", Be32(0) + Be32(1) + Atom(entry, std::string(8, '\0')));
}

// A track down to its sample description, with the atoms a real file has beside them.
inline std::string Track(const char* entry) {
  std::string stbl = Atom("stbl", Stsd(entry) + Atom("stts", Be32(0) + Be32(0)));
  std::string minf = Atom("minf", Atom("vmhd", std::string(12, '\0')) + stbl);
  std::string mdia = Atom("mdia", Atom("mdhd", std::string(24, '\0')) + minf);
  return Atom("trak", Atom("tkhd", std::string(84, '\0')) + mdia);
}

inline std::string Movie(const std::vector<const char*>& entries) {
  std::string tracks = Atom("mvhd", std::string(100, '\0'));
  for (const char* e : entries) tracks += Track(e);
  return Atom("moov", tracks);
}

struct ProbeResult {
  MediaProbeOutcome outcome;
  int32_t container, video, audio;
  int videoProbe;  // VideoProbe's answer on the same bytes
};

// Both probes over a memory file; outcome kMediaProbeFailed with everything 0 when the
// memory file cannot be opened.
inline ProbeResult ProbeBytes(const std::string& bytes) {
  ProbeResult r = {kMediaProbeFailed, 0, 0, 0, 0};
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
  if (!bytes.empty()) memcpy(copy.get(), bytes.data(), bytes.size());
  uint32_t h = n7qFileOpenFromMemory(copy.get(), static_cast<int32_t>(bytes.size()));
  if (!h) return r;
  r.outcome = MediaProbeRun(h, &r.container, &r.video, &r.audio);
  n7qFileSeek(h, 0, 0);
  int32_t c, v, a;
  r.videoProbe = VideoProbe(h, &c, &v, &a);
  n7qFileClose(h);
  return r;
}

}  // namespace n7q_test
