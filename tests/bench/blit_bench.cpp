// Presenting a frame: the blitters against memcpy of the same destination bytes. For each
// case, memcpy's time for the destination's bytes first, then the blit's Mpixel/s (of
// destination pixels) and its speed as a ratio of memcpy's (1.0 = as fast as copying the
// frame). The two run in turn, pass after pass (5 unless told): the rates are the best pass of
// each, the ratio is the median of the passes' ratios, with their spread. The rows that use the CPU's vector unit
// run as the host's CPU facts allow (under qemu-arm, a -L folder whose proc/cpuinfo names NEON).
//
//   build/host/bin/blit_bench [passes]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench_frame.h"
#include "bench_ratio_rounds.h"
#include "host/host_device.h"
#include "host/host_platform.h"
#include "surface/blitters.h"
#include "surface/pixel_types.h"
#include "bench_cpu_clock.h"

namespace {

struct Case {
  const char* name;
  uint32_t source, destination;
  int width, height;  // source size
  int rotation;
  int scale;
  double target;  // the ratio to reach, 0 for none
  uint32_t cpu = 0;  // BlitCpu bits the case lets the converters use
};
const Case kCases[] = {
    {"0x422 -> 0x422 copy", 0x422, 0x422, 320, 480, 0, 1, 0.9},
    {"0x422 -> 0x445", 0x422, 0x445, 320, 480, 0, 1, 0.5},
    {"0x422 -> 0x845 turned 1", 0x422, 0x845, 320, 480, 1, 1, 0.25},
    {"0x422 -> 0x445 doubled", 0x422, 0x445, 160, 240, 0, 2, 0.5},
    {"0x422 -> 0x426", 0x422, 0x426, 320, 480, 0, 1, 0.5},
    {"0x422 -> 0x426 vector unit", 0x422, 0x426, 320, 480, 0, 1, 0.5, kBlitCpuVector},
    {"general: 0x422 -> 0x422 turned 1", 0x422, 0x422, 320, 480, 1, 1, 0},
    {"general: 0x435 -> 0x847", 0x435, 0x847, 320, 480, 0, 1, 0},
};

volatile uint8_t sink;

}  // namespace

int main(int argc, char** argv) {
  int passes = argc > 1 ? std::atoi(argv[1]) : 5;
  if (passes < 1) passes = 1;
  HostDeviceInit();
  const uint32_t cpu = HostPlatformCpuHasVectorUnit() ? uint32_t{kBlitCpuVector} : 0;
  std::printf("%-34s %12s %12s   %-26s %8s\n", "case", "memcpy MB/s", "blit Mpix/s", "ratio: median (spread)",
              "target");
  for (const Case& c : kCases) {
    if ((c.cpu & cpu) != c.cpu) {
      std::printf("%-34s (the CPU facts name no vector unit)\n", c.name);
      continue;
    }
    BlitCpuSet(c.cpu);
    bool turned = c.rotation & 1;
    Frame src(c.width, c.height, c.source);
    Frame dst((turned ? c.height : c.width) * c.scale, (turned ? c.width : c.height) * c.scale, c.destination);
    Frame copy(dst.desc.width, dst.desc.height, c.destination);
    uint32_t rng = 1;
    for (auto& b : src.bytes) b = uint8_t((rng = rng * 1103515245u + 12345u) >> 16);
    const size_t bytes = dst.Size();
    const double pixels = double(dst.desc.width) * dst.desc.height;
    // About 0.1 s of memcpy per pass.
    int reps = int(3e8 / double(bytes));
    if (reps < 4) reps = 4;
    double bestCopy = 1e9, bestBlit = 1e9;
    n7q_test::RatioRounds rounds;
    for (int pass = 0; pass < passes; ++pass) {
      double t0 = CpuSeconds();
      for (int i = 0; i < reps; ++i) {
        std::memcpy(copy.desc.pixels, dst.desc.pixels, bytes);
        sink = static_cast<uint8_t*>(copy.desc.pixels)[i % bytes];
      }
      double t1 = CpuSeconds();
      for (int i = 0; i < reps; ++i) {
        SurfaceBlitFull(&src.desc, &dst.desc, c.rotation);
        sink = static_cast<uint8_t*>(dst.desc.pixels)[i % bytes];
      }
      double t2 = CpuSeconds();
      rounds.Add((t1 - t0) / (t2 - t1));
      if (t1 - t0 < bestCopy) bestCopy = t1 - t0;
      if (t2 - t1 < bestBlit) bestBlit = t2 - t1;
    }
    double copyMBs = double(bytes) * reps / bestCopy / 1e6;
    double blitMpix = pixels * reps / bestBlit / 1e6;
    double ratio = rounds.Median();
    char target[16] = "-";
    if (c.target > 0) std::snprintf(target, sizeof target, "%.2f%s", c.target, ratio >= c.target ? "" : " !");
    std::printf("%-34s %12.0f %12.1f   ", c.name, copyMBs, blitMpix);
    rounds.Print(stdout);
    std::printf(" %8s\n", target);
  }
  return 0;
}
