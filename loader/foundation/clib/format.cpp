/*
 * Turns a format string and its arguments into characters in a CharStream. The stream is copied
 * into a small cursor-and-room pair, the engine parses one directive at a time and hands its field
 * to an integer, text or fixed-point writer, and the pair is copied back at the end. Writers drop
 * what does not fit instead of failing, so parsing and argument fetching run on to the end of the
 * format. The closing NUL counts in the stream but not in the engine's result, and the bounded
 * print depends on that. No mutable state is shared between calls.
 */
#include "clib/format.h"

#include "clib/float_env.h"
#include "clib/strings.h"

#if defined(__GNUC__) && !defined(__clang__)  // GCC's option; clang has no such pragma
#pragma GCC optimize("no-tree-loop-distribute-patterns")
#endif

namespace {

const char kDigitsLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char kDigitsUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char kNullText[] = "<NULL>";

// The sink while one call runs: the stream's cursor and the room left, copied out of the
// stream so that the hot loops can keep them in locals.
struct Out {
  char* cursor;
  uint32_t room;  // characters that still fit; effectively unlimited for the string kind
};

inline void Put(Out& o, int c) {
  if ((c & 0xFF) == 0xFF || o.room == 0) return;
  *o.cursor++ = static_cast<char>(c);
  --o.room;
}

inline void PutRepeat(Out& o, char c, int32_t n) {
  // Callers pass width minus length unchecked, so a zero or negative count simply means no
  // padding.
  if (n <= 0) return;
  uint32_t k = static_cast<uint32_t>(n) < o.room ? static_cast<uint32_t>(n) : o.room;
  char* p = o.cursor;
  for (uint32_t i = 0; i < k; ++i) p[i] = c;
  o.cursor = p + k;
  o.room -= k;
}

// Copies n bytes that are known to hold no 0xFF.
inline void PutClean(Out& o, const char* s, uint32_t n) {
  if (n > o.room) n = o.room;
  char* p = o.cursor;
  for (uint32_t i = 0; i < n; ++i) p[i] = s[i];
  o.cursor = p + n;
  o.room -= n;
}

Out OutOf(CharStream* s) {
  uint32_t room = 0xFFFFFFFFu;
  // A stream at or past its limit gets no room; a negative difference cast to unsigned would look
  // like a huge one.
  if (s->kind == kCharStreamBounded) room = s->count < s->limit ? static_cast<uint32_t>(s->limit - s->count) : 0;
  return Out{s->cursor, room};
}

void OutBack(CharStream* s, const Out& o) {
  // The count is measured from the stream's old cursor, so it has to be updated before the cursor
  // is replaced.
  s->count += static_cast<int32_t>(o.cursor - s->cursor);
  s->cursor = o.cursor;
}

// Digits of v, least significant last, ending at `end`; gives the first digit.
inline char* Digits(char* end, uint64_t v, uint32_t base, const char* table) {
  char* p = end;
  // These bases take 4, 3 or 1 bits per digit, so shift and mask replace division. The do-while
  // form gives zero its single digit.
  if (base == 16 || base == 8 || base == 2) {
    uint32_t shift = base == 16 ? 4 : base == 8 ? 3 : 1;
    uint32_t mask = base - 1;
    do {
      *--p = table[static_cast<uint32_t>(v) & mask];
      v >>= shift;
    } while (v);
    return p;
  }
  // Wide values come down through 64-bit division only until they fit a word.
  while (v >> 32) {
    uint64_t q = v / base;
    *--p = table[static_cast<uint32_t>(v - q * base)];
    v = q;
  }
  // If the loop above ran, its last quotient is still non-zero, so the do-while below adds no
  // false leading zero.
  uint32_t w = static_cast<uint32_t>(v);
  if (base == 10) {
    do {
      uint32_t q = w / 10;
      *--p = static_cast<char>('0' + (w - q * 10));
      w = q;
    } while (w);
  } else {
    do {
      uint32_t q = w / base;
      *--p = table[w - q * base];
      w = q;
    } while (w);
  }
  return p;
}

// Number of digits of v in base (at least 1).
inline uint32_t CountDigits(uint64_t v, uint32_t base) {
  if (base == 16 || base == 8 || base == 2) {
    uint32_t shift = base == 16 ? 4 : base == 8 ? 3 : 1;
    // The | 1 keeps the leading-zero count defined for zero and gives it one digit. For 255 in
    // base 16 there are 8 bits, and (8 + 3) / 4 gives 2 digits.
    uint32_t bits = 64 - static_cast<uint32_t>(__builtin_clzll(v | 1));
    return (bits + shift - 1) / shift;
  }
  uint32_t n = 1;
  if (base == 10 && !(v >> 32)) {
    uint32_t w = static_cast<uint32_t>(v);
    // The n < 10 test comes first because p wraps once it passes 1000000000; ten digits is the
    // most a 32-bit value has.
    for (uint32_t p = 10; n < 10 && w >= p; p *= 10) ++n;
    return n;
  }
  for (uint64_t q = v / base; q; q /= base) ++n;
  return n;
}

// The digits of a field that does not fit the room left: formatted aside, then cut.
__attribute__((noinline)) void PutDigitsCut(Out& o, uint64_t v, uint32_t base, const char* table) {
  // The longest case is 64 binary digits. The copy starts at the first digit, so 12345 with room
  // for 3 leaves 123.
  char buf[66];
  char* end = buf + sizeof buf;
  char* first = Digits(end, v, base, table);
  PutClean(o, first, static_cast<uint32_t>(end - first));
}

// Writes the n digits of v straight into the sink.
inline void PutDigits(Out& o, uint64_t v, uint32_t base, const char* table, uint32_t n) {
  if (n > o.room) {
    PutDigitsCut(o, v, base, table);
    return;
  }
  // Digits fills backwards from this end, so n must be exactly the value's digit count: a smaller
  // n would overwrite bytes before the cursor, a larger one would leave a gap.
  char* end = o.cursor + n;
  Digits(end, v, base, table);
  o.cursor = end;
  o.room -= n;
}

void Integer(Out& o, uint64_t value, int32_t base, int32_t width, int32_t precision, uint32_t flags) {
  if (base < 2 || base > 36) return;
  // Repeated here although the engine does it too, because FormatInteger callers and the pointer
  // conversions can arrive with both flags set.
  if (flags & kFormatLeft) flags &= ~kFormatZeroPad;
  char sign = 0;
  // Plus and space matter only for signed fields, so %+u prints no sign.
  if (flags & kFormatSigned) {
    if (static_cast<int64_t>(value) < 0) {
      sign = '-';
      // Unsigned negation is defined for the most negative value too, which becomes 2^63.
      value = 0 - value;
    } else if (flags & kFormatPlus) {
      sign = '+';
    } else if (flags & kFormatSpace) {
      sign = ' ';
    }
  }
  const char* prefix = "";
  int32_t prefix_len = 0;
  if (flags & kFormatAlternate) {
    if (base == 16) {
      prefix = flags & kFormatUpper ? "0X" : "0x";
      prefix_len = 2;
    } else if (base == 8) {
      prefix = "0";
      prefix_len = 1;
    }
  }
  const char* table = flags & kFormatUpper ? kDigitsUpper : kDigitsLower;
  int32_t digits = static_cast<int32_t>(CountDigits(value, static_cast<uint32_t>(base)));
  int32_t len = digits > precision ? digits : precision;
  // Sign and prefix count towards the width. For -42 with width 8 and precision 5, digits is 2,
  // len is 5 and pad is 2, giving two spaces and then -00042.
  int32_t pad = width - len - (sign ? 1 : 0) - prefix_len;
  if (!(flags & (kFormatLeft | kFormatZeroPad))) PutRepeat(o, ' ', pad);
  if (sign) Put(o, sign);
  PutClean(o, prefix, static_cast<uint32_t>(prefix_len));
  // Zero padding goes after the sign and prefix, space padding before them; otherwise -42 in width
  // 5 would come out as 00-42 instead of -0042.
  if (flags & kFormatZeroPad) PutRepeat(o, '0', pad);
  PutRepeat(o, '0', len - digits);
  PutDigits(o, value, static_cast<uint32_t>(base), table, static_cast<uint32_t>(digits));
  if (flags & kFormatLeft) PutRepeat(o, ' ', pad);
}

inline void PutText(Out& o, const char* s) {
  for (; *s; ++s) Put(o, *s);
}

// Exact decimal digits of an integral double of 2^64 or more (at most 309 digits).
void BigIntegral(Out& o, double v) {
  uint64_t bits = DoubleBits(v);
  // 1075 is the bias 1023 plus the 52 fraction bits, so the value is mantissa * 2^exponent with an
  // integer mantissa. For 2^64 the field is 1087 and the exponent 12.
  int32_t exponent = static_cast<int32_t>((bits >> 52) & 0x7FF) - 1075;
  // Values this large are normal numbers, so the implicit top bit is put back.
  uint64_t mantissa = (bits & 0xFFFFFFFFFFFFFull) | (1ull << 52);
  // Forty limbs hold 360 digits, enough for the largest double.
  uint32_t limbs[40];  // base 10^9, least significant first
  int32_t n = 0;
  while (mantissa) {
    limbs[n++] = static_cast<uint32_t>(mantissa % 1000000000u);
    mantissa /= 1000000000u;
  }
  while (exponent > 0) {
    // A limb is below 2^30, so shifting it by 29 and adding the carry stays well inside 64 bits.
    int32_t step = exponent < 29 ? exponent : 29;
    exponent -= step;
    uint64_t carry = 0;
    for (int32_t i = 0; i < n; ++i) {
      uint64_t t = (static_cast<uint64_t>(limbs[i]) << step) + carry;
      limbs[i] = static_cast<uint32_t>(t % 1000000000u);
      carry = t / 1000000000u;
    }
    while (carry) {
      limbs[n++] = static_cast<uint32_t>(carry % 1000000000u);
      carry /= 1000000000u;
    }
  }
  // Only the top limb is printed without leading zeros. Each lower limb stands for nine digits, so
  // 42 there has to come out as 000000042.
  PutDigits(o, limbs[n - 1], 10, kDigitsLower, CountDigits(limbs[n - 1], 10));
  for (int32_t i = n - 2; i >= 0; --i) {
    uint32_t digits = CountDigits(limbs[i], 10);
    PutRepeat(o, '0', 9 - static_cast<int32_t>(digits));
    PutDigits(o, limbs[i], 10, kDigitsLower, digits);
  }
}

// %f: integer part, then up to four truncated fraction digits while a remainder is left.
// Takes the bits, not a double: the SSE-only body must not change how the value is passed.
N7Q_DOUBLE_EXACT void Fixed(Out& o, uint64_t bits) {
  double v = DoubleFromBits(bits);
  bool negative = bits >> 63;
  // Infinity and NaN are sorted out by their exponent bits first, since the integer conversions
  // below are not defined for them.
  if (((bits >> 52) & 0x7FF) == 0x7FF) {
    if (negative) Put(o, '-');
    PutText(o, (bits & 0xFFFFFFFFFFFFFull) ? "nan" : "inf");
    return;
  }
  // Negative zero is not below zero, so it prints as plain 0.
  if (v < 0) {
    Put(o, '-');
    v = -v;
  }
  double r;
  if (v < 2147483648.0) {
    uint32_t ip = static_cast<uint32_t>(static_cast<int32_t>(v));
    PutDigits(o, ip, 10, kDigitsLower, CountDigits(ip, 10));
    r = v - ip;
  } else if (v < 18446744073709551616.0) {
    uint64_t ip = static_cast<uint64_t>(v);
    PutDigits(o, ip, 10, kDigitsLower, CountDigits(ip, 10));
    r = v - static_cast<double>(ip);
  } else {
    // A double of this size has no fraction bits, so there is nothing to print after the integer
    // part.
    BigIntegral(o, v);
    return;
  }
  if (r == 0) return;
  Put(o, '.');
  static const double kScale[4] = {10.0, 100.0, 1000.0, 10000.0};
  for (int i = 0; i < 4; ++i) {
    // Each round takes one digit and subtracts it from the remainder. 0.5 gives 5 and stops at
    // zero; 0.25 gives 2, leaves slightly less than 0.05, and so goes on with 4, 9, 9.
    int32_t d = static_cast<int32_t>(r * kScale[i]);
    // Rounding of the products can land a hair outside 0..9; keep it a digit.
    if (d < 0) d = 0;
    if (d > 9) d = 9;
    Put(o, '0' + d);
    r = r - d / kScale[i];
    if (r == 0) return;
  }
}

// Copies up to n units (fewer at a 0 unit), each as its low byte, dropping 0xFF; gives
// the number of units taken.
template <typename Unit>
inline uint32_t CopyUnits(Out& o, const Unit* s, uint32_t n) {
  char* cur = o.cursor;
  uint32_t room = o.room;
  uint32_t i = 0;
  for (; i < n; ++i) {
    char c = static_cast<char>(s[i]);
    if (!s[i]) break;
    if (c != -1 && room) {
      *cur++ = c;
      --room;
    }
  }
  o.cursor = cur;
  o.room = room;
  return i;
}

// Narrow or wide (16-bit units, printed as their low bytes) string field.
template <typename Unit>
void Text(Out& o, const Unit* s, int32_t width, int32_t precision, bool left) {
  if (!s) {
    Text(o, kNullText, width, precision, left);
    return;
  }
  // The limit is tested before each unit is read, so text with a precision needs no terminator
  // within that many units.
  uint32_t limit = precision < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(precision);
  if (width <= 0) {
    CopyUnits(o, s, limit);
    return;
  }
  // Right alignment needs the length before the first character is written, so a padded field is
  // scanned once to measure and once to copy.
  int32_t len = 0;
  while (static_cast<uint32_t>(len) < limit && s[len]) ++len;
  if (!left) PutRepeat(o, ' ', width - len);
  CopyUnits(o, s, static_cast<uint32_t>(len));
  if (left) PutRepeat(o, ' ', width - len);
}

// Size modifiers as the engine sees them.
enum Size { kSizeNone, kSizeShort, kSizeLong, kSizeLongLong, kSizeWide, kSizeSizeT };

// Saturates instead of overflowing on absurd widths.
inline int32_t AddDigit(int32_t n, char c) { return n > 214748363 ? 2147483647 : n * 10 + (c - '0'); }

inline bool IsZIntegerConversion(char c) {
  return c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'X' || c == 'b';
}

int32_t Engine(CharStream* stream, const char* format, va_list args) {
  Out o = OutOf(stream);
  char* start = o.cursor;
  const char* f = format;
  for (;;) {
    // Literal run up to the next directive, copied with the sink in locals so that the
    // character stores cannot force it back through memory.
    {
      char* cur = o.cursor;
      uint32_t room = o.room;
      char c = *f;
      for (; c != '%' && c != 0; c = *++f) {
        if (c != -1 && room) {
          *cur++ = c;
          --room;
        }
      }
      o.cursor = cur;
      o.room = room;
      if (c == 0) goto done;
    }
    ++f;  // past '%'

    uint32_t flags = 0;
    for (;; ++f) {
      if (*f == '-') flags |= kFormatLeft;
      else if (*f == '+') flags |= kFormatPlus;
      else if (*f == ' ') flags |= kFormatSpace;
      else if (*f == '#') flags |= kFormatAlternate;
      else if (*f == '0') flags |= kFormatZeroPad;
      else break;
    }
    int32_t width = 0;
    bool has_width = false;
    if (*f == '*') {
      ++f;
      width = va_arg(args, int32_t);
      has_width = true;
      // A negative '*' width means left alignment, so -5 acts like %-5d. INT32_MIN has no positive
      // counterpart and is clamped.
      if (width < 0) {
        flags |= kFormatLeft;
        width = width == INT32_MIN ? 2147483647 : -width;
      }
    } else if (*f >= '0' && *f <= '9') {
      // Parsed in place: taking f's address would keep it out of a register.
      for (; *f >= '0' && *f <= '9'; ++f) width = AddDigit(width, *f);
      has_width = true;
    }
    // Done after the width is read, because a negative '*' width can also set the left flag.
    if (flags & kFormatLeft) flags &= ~kFormatZeroPad;
    int32_t precision = -1;
    if (*f == '.') {
      ++f;
      if (*f == '*') {
        ++f;
        precision = va_arg(args, int32_t);
        if (precision < 0) precision = 0;
      } else {
        // A dot without digits is precision 0, so %.s prints nothing.
        precision = 0;
        for (; *f >= '0' && *f <= '9'; ++f) precision = AddDigit(precision, *f);
      }
    }
    Size size = kSizeNone;
    // After one modifier only a further 'l' is taken. In %hhd the second 'h' therefore becomes the
    // conversion, is echoed as %h, and the 'd' follows as literal text.
    for (;;) {
      char m = *f;
      if (m == 'l' && size != kSizeNone) size = kSizeLongLong;
      else if (size != kSizeNone) break;
      else if (m == 'h') size = kSizeShort;
      else if (m == 'l') size = kSizeLong;
      else if (m == 'L') size = kSizeLongLong;
      else if (m == 'w') size = kSizeWide;
      else if (m == 'I' && f[1] == '6' && f[2] == '4') {
        size = kSizeLongLong;
        // Skips the 6 and 4 only partly: together with the increment at the loop's end it passes
        // all three characters of I64.
        f += 2;
      } else if (m == 'Z' && IsZIntegerConversion(f[1])) size = kSizeSizeT;
      else break;
      ++f;
    }

    char conv = *f;
    // The format ended inside a directive. f stays on the NUL, and any flags or width already read
    // are dropped.
    if (conv == 0) {
      Put(o, '%');
      goto done;
    }
    ++f;
    uint32_t base = 10;
    switch (conv) {
      case 'd':
      case 'i':
        flags |= kFormatSigned;
        goto integer;
      case 'u':
        goto integer;
      case 'o':
        base = 8;
        goto integer;
      case 'x':
        base = 16;
        goto integer;
      case 'X':
        base = 16;
        flags |= kFormatUpper;
        goto integer;
      case 'b':
        base = 2;
      integer: {
        uint64_t v;
        // Only kSizeLongLong fetches 64 bits, so the modifier must match the argument or later
        // arguments are read from the wrong place. A signed 32-bit value is sign-extended so that
        // the 64-bit sign tests see it as negative.
        if (size == kSizeLongLong) {
          v = va_arg(args, uint64_t);
        } else {
          uint32_t w = va_arg(args, uint32_t);
          v = (flags & kFormatSigned) ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(w))) : w;
        }
        if (width == 0 && precision < 0 && base == 10 && !(flags & ~kFormatSigned)) {
          // The common bare %d / %u.
          if ((flags & kFormatSigned) && static_cast<int64_t>(v) < 0) {
            Put(o, '-');
            v = 0 - v;
          }
          PutDigits(o, v, 10, kDigitsLower, CountDigits(v, 10));
        } else {
          Integer(o, v, static_cast<int32_t>(base), width, precision, flags);
        }
        break;
      }
      case 'c':
      case 'C': {
        // Fetched as an int because variadic calls promote char. Precision is ignored.
        char ch = static_cast<char>(va_arg(args, int32_t));
        if (!(flags & kFormatLeft)) PutRepeat(o, ' ', width - 1);
        Put(o, ch);
        if (flags & kFormatLeft) PutRepeat(o, ' ', width - 1);
        break;
      }
      case 's':
        // %s is narrow unless marked l or w, and %S is wide unless marked h; a wide argument is
        // read as 16-bit units.
        if (size == kSizeLong || size == kSizeWide)
          Text(o, va_arg(args, const uint16_t*), width, precision, flags & kFormatLeft);
        else
          Text(o, va_arg(args, const char*), width, precision, flags & kFormatLeft);
        break;
      case 'S':
        if (size == kSizeShort)
          Text(o, va_arg(args, const char*), width, precision, flags & kFormatLeft);
        else
          Text(o, va_arg(args, const uint16_t*), width, precision, flags & kFormatLeft);
        break;
      case 'p':
      case 'e':
      case 'E':
      case 'g':
      case 'G': {
        uint32_t v = va_arg(args, uint32_t);
        // Written ahead of the field, so the width covers only what follows: 0x1234 gives
        // 0x00001234 with %p, but 0x, two spaces and 1234 with %6p.
        PutClean(o, "0x", 2);
        if (!has_width) {
          width = 8;
          flags |= kFormatZeroPad;
        }
        // The mask drops the sign and upper-case flags. With '#', Integer's own prefix counts
        // towards the width, so 0x1234 gives 0x0x001234.
        Integer(o, v, 16, width, precision, flags & (kFormatZeroPad | kFormatLeft | kFormatAlternate));
        break;
      }
      case 'f':
        Fixed(o, DoubleBits(va_arg(args, double)));
        break;
      case 'n': {
        int32_t* p = va_arg(args, int32_t*);
        if (p) *p = 0;
        break;
      }
      case '%':
        Put(o, '%');
        break;
      default:
        // No argument is consumed for an unknown conversion, so the following directives take
        // theirs from the same position.
        Put(o, '%');
        Put(o, conv);
        break;
    }
  }
done:
  // Measured before the NUL is stored, so the result excludes it.
  int32_t written = static_cast<int32_t>(o.cursor - start);
  // Advancing the cursor makes OutBack count the NUL as well, which StrVNPrintf allows for.
  if (o.room) *o.cursor++ = 0;
  OutBack(stream, o);
  return written;
}

}  // namespace

int32_t FormatEngine(CharStream* stream, const char* format, va_list args) { return Engine(stream, format, args); }

// Continues at the stream's current position and, unlike the engine, appends no NUL.
void FormatInteger(CharStream* stream, uint64_t value, int32_t base, int32_t width, int32_t precision, uint32_t flags) {
  Out o = OutOf(stream);
  Integer(o, value, base, width, precision, flags);
  OutBack(stream, o);
}

// Nothing limits the output here, so the buffer must hold the whole text and its NUL.
int32_t StrPrintf(char* buffer, const char* format, ...) {
  CharStream s = CharStreamOfString(buffer);
  va_list args;
  va_start(args, format);
  int32_t n = Engine(&s, format, args);
  va_end(args);
  return n;
}

int32_t StrVNPrintf(char* buffer, uint32_t size, const char* format, va_list args) {
  if (size == 0) return -1;
  // The stream's limit is a signed 32-bit value, and a larger size would turn negative in the
  // cast.
  if (size > 0x7FFFFFFFu) size = 0x7FFFFFFFu;
  CharStream s = CharStreamOfBuffer(buffer, static_cast<int32_t>(size));
  Engine(&s, format, args);
  // A full stream holds either text plus NUL or cut text without one. With size 4, both abc and
  // abcd reach count 4 and end as abc with result 3; ab reaches 3 and gives 2.
  if (s.count == s.limit) {
    buffer[size - 1] = 0;
    return static_cast<int32_t>(size) - 1;
  }
  return s.count - 1;
}

int32_t StrNPrintf(char* buffer, uint32_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t n = StrVNPrintf(buffer, size, format, args);
  va_end(args);
  return n;
}

// Neither the format nor the arguments are looked at; the result is a constant 1.
int32_t ConsolePrintf(const char* format, ...) { return 1; }
