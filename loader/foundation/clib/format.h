// The loader's printf-style formatter. Every format string comes from the loader itself.
//
// It follows the C library's conventions except where the loader's callers and stored texts
// rely on something else:
// - %p, %e, %E, %g, %G print "0x" and the 32-bit argument in lower-case hex, zero-padded to
//   eight digits without a width, space-padded to the width with one; '#' adds a second "0x".
// - %f takes a double and prints at most four truncated fraction digits, no trailing zeros
//   beyond those, ignoring flags, width and precision (2.0 gives 2, 0.25 gives 0.2499).
// - %n stores a 32-bit 0. 'h' does not truncate. Zero prints 0 even with precision 0.
//   '#' gives 0x0 and 00 for zero. '0' pads with zeros also when a precision is given.
//   A negative '*' precision counts as 0. %b prints binary. A null string prints "<NULL>".
// - Unknown conversions are echoed with their '%' (%q gives %q, %hhd gives %hd).
// - The byte 0xFF is never written.
// - The bounded forms return the number of characters stored, not the untruncated length.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "clib/char_stream.h"

// Into a buffer without bound, always NUL-terminated; gives the characters written.
int32_t StrPrintf(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Into at most size bytes, NUL-terminated when size >= 1; gives the characters stored
// (at most size - 1); size 0 writes nothing and gives -1.
int32_t StrNPrintf(char* buffer, uint32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int32_t StrVNPrintf(char* buffer, uint32_t size, const char* format, va_list args);
// The crash report's console print; loader_linux has no console and prints nothing.
int32_t ConsolePrintf(const char* format, ...);

// FormatInteger flags.
enum : uint32_t {
  kFormatZeroPad = 0x01,
  kFormatSigned = 0x02,
  kFormatPlus = 0x04,
  kFormatSpace = 0x08,
  kFormatLeft = 0x10,
  kFormatAlternate = 0x20,
  kFormatUpper = 0x40,
};

// Formats into the stream, writes a NUL (a bounded stream only when there is room) and gives
// the number of characters written before it.
int32_t FormatEngine(CharStream* stream, const char* format, va_list args);
// One integer field; bases outside 2..36 print nothing. precision < 0 means none.
void FormatInteger(CharStream* stream, uint64_t value, int32_t base, int32_t width, int32_t precision, uint32_t flags);
