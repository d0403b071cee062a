// Calls per second of a fast GL slot (glGetError) and of one with stack words
// (glTexSubImage2D), made by an image through the loader (tests/apps/gl_bench.c, run by
// loader_linux under qemu-arm), against direct calls of the same functions of the logging GL
// library from this plain program, in the same run; the library's logging is off. Prints
// both and the ratios; targets: at most 3x a direct call for the fast slot, 10x for the other.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "image_bench_run.h"

namespace {

typedef unsigned (*GetErrorFn)();
typedef void (*TexSubImageFn)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);

// The image's loop counts and passes.
const unsigned kPasses = 3, kFastCalls = 2000000, kStackCalls = 1000000;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}


}  // namespace

int main() {
  const std::string library = std::string(N7Q_GL_LOG_DIR) + "/libn7q_gl_log.so";
  void* handle = dlopen(library.c_str(), RTLD_NOW);
  if (!handle) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  GetErrorFn volatile getError = reinterpret_cast<GetErrorFn>(dlsym(handle, "glGetError"));
  TexSubImageFn volatile texSubImage = reinterpret_cast<TexSubImageFn>(dlsym(handle, "glTexSubImage2D"));
  static const unsigned char kPixels[4] = {1, 2, 3, 4};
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
    fprintf(stderr, "the image gave no figures\n");
    return 1;
  }
  printf("%-18s %14s %14s %8s %8s\n", "call", "direct/s", "image/s", "ratio", "target");
  printf("%-18s %14.0f %14.0f %7.2fx %7s\n", "glGetError", directFast, imageFast, directFast / imageFast, "3x");
  printf("%-18s %14.0f %14.0f %7.2fx %7s\n", "glTexSubImage2D", directStack, imageStack, directStack / imageStack,
         "10x");
  return 0;
}
