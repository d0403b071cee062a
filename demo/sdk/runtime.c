/* Freestanding support for test applications: the entry, the few C routines the compiler
   may call, and integer division (no libgcc is linked, its float ABI differs). */
#include "n7q_app.h"

__attribute__((section(".text.entry"))) int _start(int argument) {
  (void)argument;
  return AppMain();
}

void* memset(void* d, int c, size_t n) {
  unsigned char* p = d;
  while (n--) *p++ = (unsigned char)c;
  return d;
}

void* memcpy(void* d, const void* s, size_t n) {
  unsigned char* p = d;
  const unsigned char* q = s;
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

static unsigned DivMod(unsigned n, unsigned d, unsigned* rem) {
  unsigned q = 0, r = 0;
  if (d == 0) {
    *rem = n;
    return 0xFFFFFFFFu;
  }
  for (int i = 31; i >= 0; --i) {
    r = (r << 1) | ((n >> i) & 1);
    if (r >= d) {
      r -= d;
      q |= 1u << i;
    }
  }
  *rem = r;
  return q;
}

char* AppAppendInt(char* buffer, int v) {
  char digits[12];
  int n = 0;
  unsigned u = v < 0 ? 0u - (unsigned)v : (unsigned)v;
  do {
    unsigned r;
    u = DivMod(u, 10, &r);
    digits[n++] = (char)('0' + r);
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

unsigned __aeabi_uidiv(unsigned n, unsigned d) {
  unsigned r;
  return DivMod(n, d, &r);
}

int __aeabi_idiv(int n, int d) {
  unsigned un = n < 0 ? 0u - (unsigned)n : (unsigned)n;
  unsigned ud = d < 0 ? 0u - (unsigned)d : (unsigned)d;
  unsigned r;
  unsigned q = DivMod(un, ud, &r);
  return (n < 0) != (d < 0) ? -(int)q : (int)q;
}

/* Quotient in r0, remainder in r1. */
unsigned long long __aeabi_uidivmod(unsigned n, unsigned d) {
  unsigned r;
  unsigned q = DivMod(n, d, &r);
  return (unsigned long long)r << 32 | q;
}
