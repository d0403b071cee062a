// Media probes of hostile MP4 files, through the File module on real files as n7qVideoPlay
// reads them (under qemu-arm): a small well-formed file, one whose ftyp atom spans 64 MB of
// brands, and one with 100,000 empty atoms beside its movie. Beside each, the time to read the
// file's first 64 KB with fread (the baseline of touching the file at all). Best of 5 probes;
// target: every probe within 50 ms.
//
//   qemu-arm build/arm/bin/media_probe_bench
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/file_module.h"
#include "media_atoms.h"
#include "sound/media_probe.h"
#include "thread_state_fixture.h"

namespace {

using n7q_test::Atom;
using n7q_test::Be32;
using n7q_test::Ftyp;
using n7q_test::Movie;

const unsigned kPasses = 5;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

bool WriteFile(const std::string& path, const std::string& head, size_t fill, const std::string& tail) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fwrite(head.data(), 1, head.size(), f);
  std::string block(65536, 'a');
  for (size_t left = fill; left > 0;) {
    size_t n = left < block.size() ? left : block.size();
    fwrite(block.data(), 1, n, f);
    left -= n;
  }
  fwrite(tail.data(), 1, tail.size(), f);
  return fclose(f) == 0;
}

int32_t reads;
void CountRead(int32_t) { ++reads; }

struct Row {
  const char* what;
  std::string name;
};

}  // namespace

int main() {
  char folder[] = "/tmp/n7q_probe_bench.XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string dir = folder;
  const size_t kBrandBytes = 64u << 20;
  std::string empties;
  for (int i = 0; i < 100000; ++i) empties += Atom("free", "");
  const std::string movie = Movie({"avc1", "mp4a"});
  bool made = WriteFile(dir + "/small.mp4", Ftyp("isom", {"isom", "mp42"}) + movie, 0, "") &&
              // ftyp: size, type, major brand, version, "isom", then 64 MB of brands "aaaa".
              WriteFile(dir + "/ftyp64.mp4",
                        Be32(uint32_t(20 + kBrandBytes)) + "ftyp" + "isom" + Be32(0) + "isom", kBrandBytes, movie) &&
              WriteFile(dir + "/siblings.mp4", Ftyp("isom", {"isom"}) + empties + movie, 0, "");
  if (!made) return 1;
  n7q_test::AttachTestThread();
  if (FileInit() != 0) return 1;
  MediaProbeSetReadWatcher(CountRead);
  const Row rows[] = {{"small file", "small.mp4"}, {"64 MB ftyp", "ftyp64.mp4"}, {"100,000 atoms", "siblings.mp4"}};
  printf("%-16s %12s %12s %8s %8s %8s\n", "file", "fread 64K ms", "probe ms", "reads", "outcome", "target");
  int over = 0;
  for (const Row& row : rows) {
    std::string path = dir + "/" + row.name;
    double baseline = 1e30, best = 1e30;
    MediaProbeOutcome outcome = kMediaProbeFailed;
    for (unsigned pass = 0; pass < kPasses; ++pass) {
      double t0 = Now();
      FILE* f = fopen(path.c_str(), "rb");
      std::vector<char> buf(65536);
      size_t got = f ? fread(buf.data(), 1, buf.size(), f) : 0;
      if (f) fclose(f);
      double t1 = Now();
      if (got == 0) return 1;
      uint32_t h = n7qFileOpen(("raw://" + path).c_str(), "rbU");
      if (!h) return 1;
      int32_t container, video, audio;
      reads = 0;
      double t2 = Now();
      outcome = MediaProbeRun(h, &container, &video, &audio);
      double t3 = Now();
      n7qFileClose(h);
      if (t1 - t0 < baseline) baseline = t1 - t0;
      if (t3 - t2 < best) best = t3 - t2;
    }
    bool ok = best < 0.050;
    over += ok ? 0 : 1;
    printf("%-16s %12.3f %12.3f %8d %8d %8s\n", row.what, baseline * 1e3, best * 1e3, reads, int(outcome),
           ok ? "50 ms" : "50 ms !");
  }
  FileStop();
  system(("rm -rf '" + dir + "'").c_str());
  return over ? 2 : 0;
}
