// The display's quarter-turn copies of a 320x480 0x422 frame against the general rotating
// copy (SurfaceBlit) and a memcpy of the same destination bytes, in one run. Ratios: the
// general copy's time over the quarter-turn copy's (target 1.5), and memcpy's time over it
// (1.0 = as fast as copying the frame). Best of interleaved passes (5 unless told).
//
//   build/host/bin/rotate_blit_bench [passes]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "display/rotate_blit.h"
#include "bench_frame.h"
#include "surface/blitters.h"
#include "surface/pixel_types.h"
#include "bench_cpu_clock.h"

namespace {

// One conversion to time: the source is 0x422 in each case, so only the destination's pixel type
// and the number of quarter turns vary.
struct Case {
  const char* name;
  int32_t destination;
  int turns;
};
const Case kCases[] = {
    {"0x422 -> 0x422 one turn", PixelRGB565, 1},
    {"0x422 -> 0x422 three turns", PixelRGB565, 3},
    {"0x422 -> 0x445 one turn", PixelXRGB8888, 1},
    {"0x422 -> 0x445 three turns", PixelXRGB8888, 3},
};
constexpr double kTarget = 1.5;

// Volatile, so the byte stored after each copy is a visible effect and the compiler can't drop the
// copy loops.
volatile uint8_t sink;

}  // namespace

int main(int argc, char** argv) {
  int passes = argc > 1 ? std::atoi(argv[1]) : 5;
  // atoi gives 0 for text that is no number, so such an argument means one pass, not the default
  // five.
  if (passes < 1) passes = 1;
  std::printf("%-28s %10s %10s %10s %9s %9s\n", "case", "memcpy ms", "general ms", "turn ms",
              "vs gen.", "vs memcpy");
  int failed = 0;
  for (const Case& c : kCases) {
    Frame src(320, 480, PixelRGB565);
    // Width and height swap because one and three turns both lay the frame on its side.
    Frame dst(480, 320, c.destination), general(480, 320, c.destination), copy(480, 320, c.destination);
    uint32_t rng = 1;
    // The fixed seed gives the same pixels on every run.
    for (auto& b : src.bytes) b = uint8_t((rng = rng * 1103515245u + 12345u) >> 16);
    const size_t bytes = dst.Size();
    // About 100 MB per timed loop whatever the pixel size: 307200 bytes a frame would give 325
    // copies, 614400 would give 162.
    int reps = int(1e8 / double(bytes));
    if (reps < 4) reps = 4;
    double bestCopy = 1e9, bestGeneral = 1e9, bestTurn = 1e9;
    for (int pass = 0; pass < passes; ++pass) {
      double t0 = CpuSeconds();
      for (int i = 0; i < reps; ++i) {
        std::memcpy(copy.desc.pixels, dst.desc.pixels, bytes);
        sink = static_cast<uint8_t*>(copy.desc.pixels)[i % bytes];
      }
      double t1 = CpuSeconds();
      for (int i = 0; i < reps; ++i) {
        SurfaceBlit(&src.desc, &general.desc, c.turns);
        sink = static_cast<uint8_t*>(general.desc.pixels)[i % bytes];
      }
      double t2 = CpuSeconds();
      for (int i = 0; i < reps; ++i) {
        // A refused copy ends the run with 2, since its time would mean nothing.
        if (RotateBlit(&src.desc, &dst.desc, c.turns) != 0) return 2;
        sink = static_cast<uint8_t*>(dst.desc.pixels)[i % bytes];
      }
      double t3 = CpuSeconds();
      if (t1 - t0 < bestCopy) bestCopy = t1 - t0;
      if (t2 - t1 < bestGeneral) bestGeneral = t2 - t1;
      if (t3 - t2 < bestTurn) bestTurn = t3 - t2;
    }
    // Speed counts only if both rotations agree on every byte of the buffer.
    if (std::memcmp(dst.desc.pixels, general.desc.pixels, bytes) != 0) {
      std::printf("%-28s differs from the general copy\n", c.name);
      return 2;
    }
    // All three loops ran reps times, so the totals divide directly: 30 ms against 20 ms gives
    // 1.5, which just meets the target.
    double vsGeneral = bestGeneral / bestTurn, vsCopy = bestCopy / bestTurn;
    if (vsGeneral < kTarget) ++failed;
    std::printf("%-28s %10.3f %10.3f %10.3f %8.2f%s %9.2f\n", c.name, bestCopy * 1e3 / reps,
                bestGeneral * 1e3 / reps, bestTurn * 1e3 / reps, vsGeneral, vsGeneral >= kTarget ? " " : "!",
                vsCopy);
  }
  std::printf("target: at least %.1fx the general copy%s\n", kTarget, failed ? " (missed: !)" : "");
  // A missed target is only printed; the exit status stays 0.
  return 0;
}
