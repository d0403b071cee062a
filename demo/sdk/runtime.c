/* Freestanding support for applications: the entry, the few C routines the compiler may
   call and some text helpers. Division, 64-bit and floating-point helpers come from the
   soft-float libgcc that every application links. */
#include "n7q_app.h"

/* AppMain's result is the run's exit code: n7qDeviceExit ends the run with it (a plain
   return from the entry would leave the exit code at 0). */
__attribute__((section(".text.entry"))) int _start(int argument) {
  (void)argument;
  n7qDeviceExit(AppMain());
  return 0;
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

/* libgcc's division by zero raises SIGFPE; an application has no signals, so the quotient
   is then 0, as the processor's own divide instructions give. */
int raise(int signal) {
  (void)signal;
  return 0;
}
