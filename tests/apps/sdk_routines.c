/* The support library's memcpy and memset against byte-by-byte references: every length
   0-70 at every destination and source offset 0-7, inside buffers with canary bytes on both
   sides, so a word written past either end or a byte copied from the wrong place shows. */
#include "sdk/n7q_app.h"

enum { kSpace = 96, kCanary = 0xA5 };
static unsigned char source[kSpace + 16];
static unsigned char target[kSpace + 16];
static unsigned char expected[kSpace + 16];

static void Fill(unsigned char* b, unsigned seed) {
  for (int i = 0; i < kSpace + 16; ++i) b[i] = (unsigned char)(seed + i * 7 + (i >> 3));
}

static int Same(const unsigned char* a, const unsigned char* b) {
  for (int i = 0; i < kSpace + 16; ++i)
    if (a[i] != b[i]) return 0;
  return 1;
}

/* Called through volatile pointers, so the compiler cannot replace them with its own code. */
static void* (*volatile copy)(void*, const void*, size_t) = memcpy;
static void* (*volatile set)(void*, int, size_t) = memset;

int AppMain(void) {
  int cases = 0, copyFailures = 0, setFailures = 0, results = 0;
  for (int n = 0; n <= 70; ++n) {
    for (int to = 0; to < 8; ++to) {
      for (int from = 0; from < 8; ++from) {
        Fill(source, (unsigned)(n * 31 + from));
        for (int i = 0; i < kSpace + 16; ++i) target[i] = expected[i] = kCanary;
        for (int i = 0; i < n; ++i) expected[8 + to + i] = source[8 + from + i];
        if (copy(target + 8 + to, source + 8 + from, (size_t)n) != target + 8 + to) ++results;
        if (!Same(target, expected)) ++copyFailures;
        ++cases;
      }
      int value = 0x100 + n * 13 + to; /* only the low byte counts */
      for (int i = 0; i < kSpace + 16; ++i) target[i] = expected[i] = kCanary;
      for (int i = 0; i < n; ++i) expected[8 + to + i] = (unsigned char)value;
      if (set(target + 8 + to, value, (size_t)n) != target + 8 + to) ++results;
      if (!Same(target, expected)) ++setFailures;
    }
  }
  AppPrintInt("routines: cases ", cases);
  AppPrintInt("routines: memcpy failures ", copyFailures);
  AppPrintInt("routines: memset failures ", setFailures);
  AppPrintInt("routines: wrong results ", results);
  return 0;
}
