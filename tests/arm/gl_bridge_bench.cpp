// Calls per second of a fast GL slot (glGetError) and of one with stack words
// (glTexSubImage2D), made by an image through the loader (tests/apps/gl_bench.c, run by
// loader_linux under qemu-arm), against direct calls of the same functions of the logging GL
// library from this plain program; the library's logging is off. The two sides run in turn,
// round after round (this program's passes, then one run of the image), each the best of two
// passes; each round gives one ratio, and the median of the rounds and their spread are
// printed. Targets: at most 3x a direct call for the fast slot, 10x for the other.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "bench_ratio_rounds.h"
#include "image_bench_run.h"

namespace {

typedef unsigned (*GetErrorFn)();
typedef void (*TexSubImageFn)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);

// The image's loop counts and passes.
const unsigned kPasses = 2, kFastCalls = 2000000, kStackCalls = 1000000;
const int kRounds = 7;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}


}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : kRounds;
  if (rounds < 1) rounds = kRounds;
  const std::string library = std::string(N7Q_GL_LOG_DIR) + "/libn7q_gl_log.so";
  void* handle = dlopen(library.c_str(), RTLD_NOW);
  if (!handle) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  GetErrorFn volatile getError = reinterpret_cast<GetErrorFn>(dlsym(handle, "glGetError"));
  TexSubImageFn volatile texSubImage = reinterpret_cast<TexSubImageFn>(dlsym(handle, "glTexSubImage2D"));
  static const unsigned char kPixels[4] = {1, 2, 3, 4};
  n7q_test::RatioRounds fastRatio, stackRatio;
  double sums[4] = {0, 0, 0, 0};  // direct fast, stack; image fast, stack
  for (int round = 0; round < rounds; ++round) {
    double directFast = 0, directStack = 0;
    for (unsigned pass = 0; pass < kPasses; ++pass) {
      double start = Now();
      for (unsigned i = 0; i < kFastCalls; ++i) getError();
      double fast = kFastCalls / (Now() - start);
      start = Now();
      for (unsigned i = 0; i < kStackCalls; ++i) texSubImage(0x0DE1, 0, int(i), 1, 1, 1, 0x1908, 0x1401, kPixels);
      double stack = kStackCalls / (Now() - start);
      if (fast > directFast) directFast = fast;
      if (stack > directStack) directStack = stack;
    }

    // The image through a copy of the loader that takes unsigned images.
    std::vector<std::string> lines;
    if (!n7q_test::RunImageForBench(N7Q_LOADER, N7Q_APP_DIR, N7Q_SOURCE_DIR, "gl_bench.n7q",
                                    "OGLES_lib_1 = " + library + "\nOGLES2_lib_1 = " + library + "\n", &lines))
      return 1;
    double imageFast = 0, imageStack = 0;
    for (const std::string& line : lines) {
      sscanf(line.c_str(), "gl_bench: glGetError %lf", &imageFast);
      sscanf(line.c_str(), "gl_bench: glTexSubImage2D %lf", &imageStack);
    }
    if (imageFast <= 0 || imageStack <= 0) {
      fprintf(stderr, "round %d: the image gave no figures\n", round);
      return 1;
    }
    fastRatio.Add(directFast / imageFast);
    stackRatio.Add(directStack / imageStack);
    sums[0] += directFast, sums[1] += directStack, sums[2] += imageFast, sums[3] += imageStack;
  }
  printf("%-18s %14s %14s   %-30s %7s\n", "call", "direct/s", "image/s", "ratio: median (spread)", "target");
  auto row = [rounds](const char* name, double direct, double image, const n7q_test::RatioRounds& r,
                      const char* target) {
    printf("%-18s %14.0f %14.0f   ", name, direct / rounds, image / rounds);
    r.Print(stdout);
    printf("%7s\n", target);
  };
  row("glGetError", sums[0], sums[2], fastRatio, "3x");
  row("glTexSubImage2D", sums[1], sums[3], stackRatio, "10x");
  return 0;
}
