/* Freestanding support for applications: the entry, the few C routines the compiler may
   call and some text helpers. Division, 64-bit and floating-point helpers come from the
   soft-float libgcc that every application links. */
#include "n7q_app.h"

/* How the run ends with AppMain's result: n7qDeviceExit. The system-call layer of newlib's C
   library (newlib_syscalls.c) replaces it with exit(), which first runs the atexit functions
   and flushes and closes the open streams. */
void AppExit(int code);
__attribute__((weak)) void AppExit(int code) { n7qDeviceExit(code); }

/* AppMain's result is the run's exit code (a plain return from the entry would leave the exit
   code at 0). */
__attribute__((section(".text.entry"))) int _start(int argument) {
  (void)argument;
  AppExit(AppMain());
  return 0;
}

/* memset and memcpy: these are the whole program's (the compiler calls them for structure
   copies too), so they move words where they can. Words are read and written only on word
   boundaries, so the code stays valid for processors without unaligned access. Built without
   loop-pattern recognition, which would turn their loops into calls of themselves. */
typedef uint32_t __attribute__((__may_alias__)) AppWord;
#define APP_ROUTINE __attribute__((optimize("no-tree-loop-distribute-patterns")))

APP_ROUTINE void* memset(void* d, int c, size_t n) {
  unsigned char* p = d;
  unsigned char byte = (unsigned char)c;
  while (n && ((uintptr_t)p & 3)) {
    *p++ = byte;
    --n;
  }
  AppWord word = byte * 0x01010101u;
  AppWord* w = (AppWord*)p;
  for (; n >= 16; n -= 16, w += 4) {
    w[0] = word;
    w[1] = word;
    w[2] = word;
    w[3] = word;
  }
  for (; n >= 4; n -= 4) *w++ = word;
  p = (unsigned char*)w;
  while (n--) *p++ = byte;
  return d;
}

APP_ROUTINE void* memcpy(void* d, const void* s, size_t n) {
  unsigned char* p = d;
  const unsigned char* q = s;
  if (n >= 8) {
    while ((uintptr_t)p & 3) {
      *p++ = *q++;
      --n;
    }
    AppWord* w = (AppWord*)p;
    unsigned shift = ((uintptr_t)q & 3) * 8;
    if (shift == 0) {
      /* Both aligned: the fast path. */
      const AppWord* r = (const AppWord*)q;
      for (; n >= 16; n -= 16, w += 4, r += 4) {
        AppWord a = r[0], b = r[1], c = r[2], e = r[3];
        w[0] = a;
        w[1] = b;
        w[2] = c;
        w[3] = e;
      }
      for (; n >= 4; n -= 4) *w++ = *r++;
      q = (const unsigned char*)r;
    } else {
      /* The source lies off the word grid: aligned words from it, shifted together (little
         endian). Each read stays inside a word that holds source bytes. */
      const AppWord* r = (const AppWord*)(q - shift / 8);
      AppWord low = *r++;
      for (; n >= 4; n -= 4) {
        AppWord high = *r++;
        *w++ = (low >> shift) | (high << (32 - shift));
        low = high;
      }
      q = (const unsigned char*)r - 4 + shift / 8;
    }
    p = (unsigned char*)w;
  }
  while (n--) *p++ = *q++;
  return d;
}

size_t AppStrLen(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

char* AppAppend(char* buffer, const char* text) {
  char* p = buffer + AppStrLen(buffer);
  while ((*p++ = *text++)) {
  }
  return buffer;
}

char* AppAppendInt(char* buffer, int v) {
  char digits[12];
  int n = 0;
  unsigned u = v < 0 ? 0u - (unsigned)v : (unsigned)v;
  do {
    digits[n++] = (char)('0' + u % 10);
    u /= 10;
  } while (u);
  char* p = buffer + AppStrLen(buffer);
  if (v < 0) *p++ = '-';
  while (n) *p++ = digits[--n];
  *p = 0;
  return buffer;
}

void AppPrintInt(const char* label, int v) {
  char line[128];
  line[0] = 0;
  AppAppend(line, label);
  AppAppendInt(line, v);
  n7qDebugOutputString(line);
}

/* Division by zero: libgcc's division routines call these, and libgcc's own ones would raise
   SIGFPE (and so need raise(), which newlib's C library has too). The quotient is 0, as the
   processor's own divide instructions give. ARM code, as libgcc's callers are: a Thumb build
   would need the linker's interworking stubs, which an image cannot carry. */
int __aeabi_idiv0(int value);
long long __aeabi_ldiv0(long long value);
__attribute__((target("arm"))) int __aeabi_idiv0(int value) {
  (void)value;
  return 0;
}
__attribute__((target("arm"))) long long __aeabi_ldiv0(long long value) {
  (void)value;
  return 0;
}

/* errno of the C library's functions linked into the image (newlib's math functions set it
   through __errno): one for the whole image, threads included. */
int* __errno(void) {
  static int error;
  return &error;
}
