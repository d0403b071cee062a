// Formatter fuzzing in two modes, chosen by the first byte:
// - free: the rest of the input is a format string, formatted into a bounded buffer with
//   every argument pointing at a zeroed block (so %s, %S and %n stay harmless); the result
//   must be in range, NUL-terminated, free of the byte 0xFF and inside the buffer.
// - differential: the input picks directives and values from the combinations in which the
//   formatter agrees with the C library; any difference from glibc's snprintf aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clib/format.h"

#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

alignas(8) uint8_t zero_block[64];

#define P4 p, p, p, p
#define P16 P4, P4, P4, P4
#define P96 P16, P16, P16, P16, P16, P16

void FreeMode(const uint8_t* data, size_t size) {
  if (size < 1) return;
  uint32_t room = 1 + data[0] % 200;
  std::string format(reinterpret_cast<const char*>(data + 1), size - 1);
  // Every directive takes at most five argument words; 96 words cover 16 directives.
  size_t directives = 0, cut = format.size();
  for (size_t i = 0; i < format.size(); ++i)
    if (format[i] == '%' && ++directives > 16) {
      cut = i;
      break;
    }
  format.resize(cut);
  format = format.c_str();  // up to the first NUL
  char* buf = static_cast<char*>(malloc(room));
  void* p = zero_block;
  int32_t n = StrNPrintf(buf, room, format.c_str(), P96);
  if (n < 0 || static_cast<uint32_t>(n) >= room || buf[n] != 0) abort();
  for (int32_t i = 0; i < n; ++i)
    if (static_cast<uint8_t>(buf[i]) == 0xFF) abort();
  for (uint8_t b : zero_block)
    if (b) abort();  // %n stores zero
  free(buf);
}

void DifferentialMode(const uint8_t* data, size_t size) {
  static const char* const flag_sets[] = {"", "-", "+", " ", "#", "0", "-+", "+0", " 0", "#0", "-#", "+ "};
  static const char conversions[] = {'d', 'i', 'u', 'x', 'X', 'o', 's', 'c', 'S'};
  static const char* const texts[] = {"", "a", "hello", "with space", "0123456789abcdef"};
  for (size_t at = 0; at + 6 <= size; at += 6) {
    const uint8_t* d = data + at;
    const char* flags = flag_sets[d[0] % 12];
    char conv = conversions[d[1] % 9];
    int width = d[2] % 3 == 0 ? -1 : d[2] % 40;
    int precision = d[3] % 3 == 0 ? -1 : d[3] % 25;
    uint32_t value = static_cast<uint32_t>(d[4]) << (d[5] % 25) | d[5];
    bool alt = strchr(flags, '#') != nullptr;
    bool zero = strchr(flags, '0') != nullptr && strchr(flags, '-') == nullptr;
    std::string f = "[%";
    f += flags;
    if (width >= 0) f += std::to_string(width);
    if (precision >= 0) f += "." + std::to_string(precision);
    char ours[256], glibc[256];
    if (conv == 's' || conv == 'S') {
      if (alt || zero) continue;  // no meaning for strings in either
      f += "s]";
      const char* t = texts[value % 5];
      StrNPrintf(ours, sizeof ours, f.c_str(), t);
      snprintf(glibc, sizeof glibc, f.c_str(), t);
    } else if (conv == 'c') {
      if (alt || zero || precision >= 0) continue;
      f += "c]";
      int c = 'A' + value % 26;
      StrNPrintf(ours, sizeof ours, f.c_str(), c);
      snprintf(glibc, sizeof glibc, f.c_str(), c);
    } else {
      // The formatter's own rules for these: zero padding with a precision, 0 at
      // precision 0, the '#' prefixes of zero and of octal with a precision.
      if (zero && precision >= 0 && width >= 0) continue;
      if (value == 0 && (alt || precision == 0)) continue;
      if (alt && conv == 'o' && precision >= 0) continue;
      f += conv;
      f += ']';
      StrNPrintf(ours, sizeof ours, f.c_str(), value);
      snprintf(glibc, sizeof glibc, f.c_str(), value);
    }
    if (strcmp(ours, glibc) != 0) {
      fprintf(stderr, "format \"%s\" value %u: ours \"%s\" glibc \"%s\"\n", f.c_str(), value, ours, glibc);
      abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1)
    DifferentialMode(data + 1, size - 1);
  else
    FreeMode(data + 1, size - 1);
  return 0;
}
