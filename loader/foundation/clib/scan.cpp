#include "clib/scan.h"

#include "clib/float_env.h"
#include "clib/strings.h"
#include "memory/memory.h"

#if defined(__GNUC__) && !defined(__clang__)  // GCC's option; clang has no such pragma
#pragma GCC optimize("no-tree-loop-distribute-patterns")
#endif

namespace {

inline bool IsSpace(int c) { return c == ' ' || (c >= 9 && c <= 13); }

// Characters of the numeric field being scanned; beyond 255 they are consumed, not kept.
struct NumberBuffer {
  int32_t length;
  char text[256];
};
NumberBuffer number_buffer;

inline void NumberKeep(int c) {
  if (number_buffer.length < 255) number_buffer.text[number_buffer.length++] = static_cast<char>(c);
}

inline void NumberEnd() { number_buffer.text[number_buffer.length] = 0; }

const double kTenths[59] = {
    1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11, 1e-12,
    1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22, 1e-23, 1e-24,
    1e-25, 1e-26, 1e-27, 1e-28, 1e-29, 1e-30, 1e-31, 1e-32, 1e-33, 1e-34, 1e-35, 1e-36,
    1e-37, 1e-38, 1e-39, 1e-40, 1e-41, 1e-42, 1e-43, 1e-44, 1e-45, 1e-46, 1e-47, 1e-48,
    1e-49, 1e-50, 1e-51, 1e-52, 1e-53, 1e-54, 1e-55, 1e-56, 1e-57, 1e-58, 1e-59};
const double kUnits[10] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
const double kTens[10] = {1, 1e10, 1e20, 1e30, 1e40, 1e50, 1e60, 1e70, 1e80, 1e90};

// Gives the bits, not a double: the SSE-only body must not change how the value is passed.
N7Q_DOUBLE_EXACT uint64_t ParseDouble(const char* text, char** end) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  double value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  if (*p == '.') {
    ++p;
    for (int k = 0; *p >= '0' && *p <= '9'; ++p, ++k)
      if (k < 59) value += (*p - '0') * kTenths[k];
  }
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    bool exp_negative = false;
    if (*q == '+' || *q == '-') exp_negative = *q++ == '-';
    if (*q >= '0' && *q <= '9') {
      int32_t n = 0;
      for (; *q >= '0' && *q <= '9'; ++q)
        if (n < 100000) n = n * 10 + (*q - '0');
      p = q;
      if (n >= 1000) {
        // Zero stays zero; anything else is out of range either way.
        if (value != 0) value = exp_negative ? 0.0 : 1.7976931348623157e308;
      } else {
        double scale = 1;
        for (int32_t i = 0; i < n / 100; ++i) scale *= 1e100;
        scale *= kTens[(n % 100) / 10];
        scale *= kUnits[n % 10];
        value = exp_negative ? value / scale : value * scale;
      }
    }
  }
  if (end) *end = const_cast<char*>(p);
  if (negative && value != 0) value = -value;
  return DoubleBits(value);
}

// Where the characters of a string conversion go: the caller's buffer, or a loader-heap
// block that doubles whenever it is full.
struct Sink {
  uint8_t* data;
  uint32_t unit;      // 1 for narrow text, 4 for wide units
  uint32_t length;    // units stored
  uint32_t capacity;  // units that fit (allocated blocks only)
  bool allocated;
};

// Switches the sink to a loader-heap block of 100 units.
bool SinkAllocate(Sink* sink) {
  sink->allocated = true;
  sink->capacity = 100;
  sink->data = static_cast<uint8_t*>(LoaderHeapAlloc(sink->capacity * sink->unit));
  return sink->data != nullptr;
}

// Room for one more unit (the caller's own buffer is taken to be large enough).
bool SinkPush(Sink* sink, uint32_t value) {
  if (!sink->data) return true;  // assignment suppressed
  if (sink->allocated && sink->length == sink->capacity) {
    void* grown = LoaderHeapRealloc(sink->data, sink->capacity * 2 * sink->unit);
    if (!grown) return false;
    sink->data = static_cast<uint8_t*>(grown);
    sink->capacity *= 2;
  }
  if (sink->unit == 1)
    sink->data[sink->length] = static_cast<uint8_t>(value);
  else
    reinterpret_cast<uint32_t*>(sink->data)[sink->length] = value;
  sink->length++;
  return true;
}

void SinkDrop(Sink* sink) {
  if (sink->allocated && sink->data) LoaderHeapFree(sink->data);
  sink->data = nullptr;
}

// Decodes one UTF-8 character: -1 at the end of the input, -2 for a malformed sequence.
int32_t GetUtf8(CharStream* s) {
  int c = CharStreamGet(s);
  if (c < 0) return -1;
  int follow;
  uint32_t value;
  if (c < 0x80) return c;
  if (c < 0xC0) return -2;
  if (c < 0xE0) follow = 1, value = c & 0x1F;
  else if (c < 0xF0) follow = 2, value = c & 0x0F;
  else if (c < 0xF8) follow = 3, value = c & 0x07;
  else if (c < 0xFC) follow = 4, value = c & 0x03;
  else if (c < 0xFE) follow = 5, value = c & 0x01;
  else return -2;
  while (follow-- > 0) {
    int b = CharStreamGet(s);
    if (b < 0 || (b & 0xC0) != 0x80) return -2;
    value = (value << 6) | (b & 0x3F);
  }
  return static_cast<int32_t>(value);
}

enum ScanSize { kScanInt, kScanShort, kScanLong, kScanLongLong };

// Size modifier sequences: the size after each of h, l, L or q, and a (allocate); -1 ends
// the scan. Nothing may follow 'h', only a second 'l' may follow 'l', and L, q and a come
// first or not at all.
const int8_t kScanSizeNext[4][4] = {
    /* none */ {kScanShort, kScanLong, kScanLongLong, kScanInt},
    /* h    */ {-1, -1, -1, -1},
    /* l    */ {-1, kScanLongLong, -1, -1},
    /* ll   */ {-1, -1, -1, -1},
};

// A parsed [set]: one bit per byte value.
struct ScanSet {
  uint32_t bits[8];
};

inline void ScanSetAdd(ScanSet* set, int c) { set->bits[(c & 0xFF) >> 5] |= 1u << (c & 31); }
inline bool ScanSetHas(const ScanSet* set, int c) { return (set->bits[(c & 0xFF) >> 5] >> (c & 31)) & 1u; }

// Parses the set after '['; gives the format position after ']' or null when unterminated.
const char* ParseSet(const char* f, ScanSet* set) {
  for (int i = 0; i < 8; ++i) set->bits[i] = 0;
  bool negate = *f == '^';
  if (negate) ++f;
  const char* first = f;
  for (; *f && (*f != ']' || f == first); ++f) {
    signed char lo = *f;
    if (f[1] == '-' && f[2] && f[2] != ']' && lo <= static_cast<signed char>(f[2])) {
      signed char hi = f[2];
      for (int c = lo; c <= hi; ++c) ScanSetAdd(set, c);
      f += 2;
    } else {
      ScanSetAdd(set, lo);
    }
  }
  if (*f != ']') return nullptr;
  if (negate)
    for (int i = 0; i < 8; ++i) set->bits[i] = ~set->bits[i];
  return f + 1;
}

inline int DigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Collects an integer field of at most `width` characters; gives its base (0 when empty).
int CollectInteger(CharStream* s, int32_t width, int base) {
  number_buffer.length = 0;
  int32_t n = 0;
  int c = CharStreamGet(s);
  if (n < width && (c == '+' || c == '-')) {
    NumberKeep(c);
    ++n;
    c = CharStreamGet(s);
  }
  if ((base == 16 || base == 0) && n < width && c == '0') {
    NumberKeep(c);
    ++n;
    c = CharStreamGet(s);
    if (n < width && (c == 'x' || c == 'X')) {
      // The prefix counts towards the width; only the digits go to the conversion.
      ++n;
      base = 16;
      c = CharStreamGet(s);
    } else if (base == 0) {
      base = 8;
    }
  }
  if (base == 0) base = 10;
  while (n < width && DigitValue(c) < base) {
    NumberKeep(c);
    ++n;
    c = CharStreamGet(s);
  }
  CharStreamUnget(c, s);
  NumberEnd();
  return n > 0 ? base : 0;
}

// Collects a floating field; gives false when it is empty.
bool CollectFloat(CharStream* s, int32_t width) {
  number_buffer.length = 0;
  int32_t n = 0;
  int c = CharStreamGet(s);
  if (n < width && (c == '+' || c == '-')) {
    NumberKeep(c);
    ++n;
    c = CharStreamGet(s);
  }
  bool mantissa = false;
  bool dot = false;
  while (n < width && ((c >= '0' && c <= '9') || (c == '.' && !dot))) {
    if (c == '.') dot = true;
    mantissa = true;
    NumberKeep(c);
    ++n;
    c = CharStreamGet(s);
  }
  if (mantissa && n < width && (c == 'e' || c == 'E')) {
    NumberKeep(c);
    ++n;
    c = CharStreamGet(s);
    if (n < width && (c == '+' || c == '-')) {
      NumberKeep(c);
      ++n;
      c = CharStreamGet(s);
    }
    while (n < width && c >= '0' && c <= '9') {
      NumberKeep(c);
      ++n;
      c = CharStreamGet(s);
    }
  }
  CharStreamUnget(c, s);
  NumberEnd();
  return n > 0;
}

void SkipSpace(CharStream* s) {
  int c;
  do c = CharStreamGet(s);
  while (IsSpace(c));
  CharStreamUnget(c, s);
}

inline int32_t ReadDigits(const char*& f) {
  int32_t n = 0;
  for (; *f >= '0' && *f <= '9'; ++f) n = n > 214748363 ? 2147483647 : n * 10 + (*f - '0');
  return n;
}

int32_t Engine(CharStream* s, const char* format, va_list args) {
  int32_t assigned = 0;
  const char* f = format;
  for (;;) {
    char fc = *f++;
    if (fc == 0) break;
    if (IsSpace(fc)) {
      SkipSpace(s);
      continue;
    }
    if (fc != '%') {
      int c = CharStreamGet(s);
      if (c != static_cast<unsigned char>(fc)) {
        CharStreamUnget(c, s);
        break;
      }
      continue;
    }

    // An argument position "n$" is accepted and ignored: arguments are taken in order.
    const char* save = f;
    ReadDigits(f);
    if (f != save && *f == '$')
      ++f;
    else
      f = save;
    bool suppress = false;
    for (;; ++f) {
      if (*f == '*') suppress = true;
      else if (*f != '\'') break;
    }
    int32_t width = ReadDigits(f);
    if (width == 0) width = 2147483647;
    ScanSize size = kScanInt;
    bool allocate = false;
    for (;; ++f) {
      int m = *f == 'h' ? 0 : *f == 'l' ? 1 : (*f == 'L' || *f == 'q') ? 2 : *f == 'a' ? 3 : -1;
      if (m < 0) break;
      int next = kScanSizeNext[size][m];
      if (next < 0) return assigned;  // a size that cannot follow the ones before it
      if (m == 3) allocate = true;
      size = static_cast<ScanSize>(next);
    }

    char conv = *f++;
    if (conv != 'c' && conv != 'C' && conv != '[' && conv != 'n') SkipSpace(s);
    bool wide = conv == 'S' || conv == 'C' || (size == kScanLong && (conv == 's' || conv == 'c'));
    switch (conv) {
      case '%': {
        int c = CharStreamGet(s);
        if (c != '%') {
          CharStreamUnget(c, s);
          return assigned;
        }
        continue;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
      case 'p': {
        int base = conv == 'd' || conv == 'u' ? 10 : conv == 'i' ? 0 : conv == 'o' ? 8 : 16;
        int used = CollectInteger(s, width, base);
        if (!used) return assigned;
        if (suppress) continue;
        void* dst = va_arg(args, void*);
        if (!dst) return assigned;
        uint32_t v = conv == 'd' || conv == 'i' ? static_cast<uint32_t>(StrToL(number_buffer.text, nullptr, used))
                                                : StrToUL(number_buffer.text, nullptr, used);
        if (size == kScanLongLong)
          *static_cast<int64_t*>(dst) = 0;
        else if (size == kScanShort)
          *static_cast<uint16_t*>(dst) = static_cast<uint16_t>(v);
        else
          *static_cast<uint32_t*>(dst) = v;
        ++assigned;
        continue;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': {
        if (!CollectFloat(s, width)) return assigned;
        if (suppress) continue;
        void* dst = va_arg(args, void*);
        if (!dst) return assigned;
        if (size == kScanLongLong)
          *static_cast<double*>(dst) = number_buffer.text[0] == '-' ? -0.0 : 0.0;
        else if (size == kScanLong)
          *static_cast<double*>(dst) = StrToDouble(number_buffer.text, nullptr);
        else
          *static_cast<float*>(dst) = static_cast<float>(StrToDouble(number_buffer.text, nullptr));
        ++assigned;
        continue;
      }
      case 'n':
        if (!suppress) {
          int32_t* dst = va_arg(args, int32_t*);
          if (dst) *dst = s->count;
        }
        continue;
      case 's':
      case 'S':
      case 'c':
      case 'C':
      case '[': {
        ScanSet set;
        if (conv == '[') {
          f = ParseSet(f, &set);
          if (!f) return assigned;
        }
        bool is_char = conv == 'c' || conv == 'C';
        if (is_char && width == 2147483647) width = 1;
        Sink sink = {nullptr, wide ? 4u : 1u, 0, 0, false};
        void* dst = nullptr;
        bool take_alloc = allocate && !is_char && !suppress;
        if (!suppress) {
          dst = va_arg(args, void*);
          if (!dst) return assigned;
          if (take_alloc) {
            if (!SinkAllocate(&sink)) return assigned;
          } else {
            sink.data = static_cast<uint8_t*>(dst);
          }
        }
        int32_t n = 0;
        bool failed = false;
        while (n < width) {
          int32_t c = wide ? GetUtf8(s) : CharStreamGet(s);
          if (c == -2) {
            failed = true;
            break;
          }
          if (c < 0) break;
          bool take = is_char || (conv == '[' ? ScanSetHas(&set, c) : !IsSpace(c));
          if (!take) {
            CharStreamUnget(c, s);  // a rejected wide character is always one byte here
            break;
          }
          if (!SinkPush(&sink, static_cast<uint32_t>(c))) {
            failed = true;
            break;
          }
          ++n;
        }
        if (!is_char && !failed && n > 0 && !SinkPush(&sink, 0)) failed = true;
        if (failed || n == 0) {
          SinkDrop(&sink);
          return assigned;
        }
        if (suppress) continue;
        if (take_alloc) *static_cast<void**>(dst) = sink.data;
        ++assigned;
        continue;
      }
      default:
        return assigned;
    }
  }
  return assigned;
}

}  // namespace

int32_t ScanEngine(CharStream* stream, const char* format, va_list args) { return Engine(stream, format, args); }

int32_t StrScanf(const char* text, const char* format, ...) {
  CharStream s = CharStreamOfString(const_cast<char*>(text));
  va_list args;
  va_start(args, format);
  int32_t n = Engine(&s, format, args);
  va_end(args);
  return n;
}

double StrToDouble(const char* text, char** end) { return DoubleFromBits(ParseDouble(text, end)); }
