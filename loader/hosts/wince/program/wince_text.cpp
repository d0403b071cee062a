// UTF-8 and UTF-16 for the system's calls (debug output, window caption, text input).
#include "program/wince_text.h"

namespace {

constexpr wce::WCHAR kReplacement = 0xFFFD;

bool Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

int Utf16ToUtf8(const wce::WCHAR* source, int sourceLength, char* destination, int destinationSize) {
  if (sourceLength == -1) sourceLength = static_cast<int>(wce::wcslen(source)) + 1;
  uint32_t count = 0;
  for (int i = 0; i < sourceLength; ++i) {
    uint32_t u = source[i];
    unsigned char bytes[3];
    uint32_t n;
    if (u < 0x80) {
      bytes[0] = static_cast<unsigned char>(u);
      n = 1;
    } else if (u < 0x800) {
      bytes[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
      bytes[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      n = 2;
    } else {
      bytes[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
      bytes[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      n = 3;
    }
    if (destination) {
      if (count + n > static_cast<uint32_t>(destinationSize)) return -1;
      for (uint32_t k = 0; k < n; ++k) destination[count + k] = static_cast<char>(bytes[k]);
    }
    count += n;
  }
  return static_cast<int>(count);
}

int Utf8ToUtf16(const char* source, int sourceLength, wce::WCHAR* destination, int destinationSize) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
  if (sourceLength == -1) {
    sourceLength = 0;
    while (s[sourceLength] != 0) ++sourceLength;
    ++sourceLength;
  }
  int units = 0;
  int i = 0;
  while (i < sourceLength) {
    if (destination && units >= destinationSize) return -1;
    unsigned char b = s[i];
    int left = sourceLength - i;
    wce::WCHAR unit = kReplacement;
    int used = 1;
    if (b < 0x80) {
      unit = b;
    } else if (b < 0xC0 || b >= 0xFE) {
      // a continuation without its lead, or a byte UTF-8 never uses
    } else if (b < 0xF0) {
      int length = b < 0xE0 ? 2 : 3;
      int present = left < length ? left : length;
      int good = 1;
      while (good < present && Continuation(s[i + good])) ++good;
      if (good < present) {
        used = good;  // a byte that is no continuation ends the sequence before it
      } else if (present < length) {
        // Cut off by the end of the source: a replacement behind the units, and no more.
        if (destination) destination[units] = kReplacement;
        i += 1;
        return i < sourceLength ? -1 : units;
      } else if (length == 2) {
        used = 2;
        if (b >= 0xC2) unit = static_cast<wce::WCHAR>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F));
      } else {
        used = 3;
        if (b != 0xE0 || s[i + 1] >= 0xA0) {
          unit = static_cast<wce::WCHAR>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
        }
      }
    } else {
      // Four-, five- and six-byte forms: beyond 16 bits, one replacement for the whole.
      int most = b < 0xF8 ? 3 : b < 0xFC ? 4 : 5;
      while (used <= most && used < left && Continuation(s[i + used])) ++used;
    }
    if (destination) destination[units] = unit;
    ++units;
    i += used;
  }
  return units;
}
