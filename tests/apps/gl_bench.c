/* Calls per second of a fast GL slot (glGetError) and of one with stack words
   (glTexSubImage2D), each the best of a few passes; printed as "gl_bench: <name> <calls/s>". */
#include "gl_calls.h"

enum { kPasses = 2, kFastCalls = 2000000, kStackCalls = 1000000 };

static unsigned Rate(unsigned calls, int64_t ms) { return ms > 0 ? calls * 1000u / (unsigned)ms : calls * 1000u; }

int AppMain(void) {
  unsigned best_fast = 0, best_stack = 0;
  static const unsigned char kPixels[4] = {1, 2, 3, 4};
  for (int pass = 0; pass < kPasses; ++pass) {
    int64_t start = n7qTimerGetMs();
    for (unsigned i = 0; i < kFastCalls; ++i) glGetError();
    unsigned fast = Rate(kFastCalls, n7qTimerGetMs() - start);
    start = n7qTimerGetMs();
    for (unsigned i = 0; i < kStackCalls; ++i)
      glTexSubImage2D(GL_TEXTURE_2D, 0, (GLint)i, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kPixels);
    unsigned stack = Rate(kStackCalls, n7qTimerGetMs() - start);
    if (fast > best_fast) best_fast = fast;
    if (stack > best_stack) best_stack = stack;
  }
  AppPrintInt("gl_bench: glGetError ", (int)best_fast);
  AppPrintInt("gl_bench: glTexSubImage2D ", (int)best_stack);
  n7qDeviceExit(0);
  return 0;
}
