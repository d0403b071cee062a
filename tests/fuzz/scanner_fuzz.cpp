// Scanner fuzzing: the input is a text and a format separated by the first NUL byte (all
// format when there is none). Every destination points into one block large enough for
// anything the text can fill, so the sanitizers catch any write or read outside the text,
// the block or the format. The same text is also scanned as a bounded, unterminated source.
// StrToDouble, StrToL and StrToUL must end inside the text. 'a' conversions allocate from a
// loader heap made afresh for every input.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clib/scan.h"
#include "clib/strings.h"
#include "memory/memory.h"
// The scanner links the loader heap, which reaches the device state.
#include "../support/thread_state_fixture.h"

#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

#define P4 p, p, p, p
#define P16 P4, P4, P4, P4
#define P64 P16, P16, P16, P16

int32_t ScanStream(CharStream* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t n = ScanEngine(stream, format, args);
  va_end(args);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* nul = memchr(data, 0, size);
  std::string text, format;
  if (nul) {
    size_t at = static_cast<const uint8_t*>(nul) - data;
    text.assign(bytes, at);
    format.assign(bytes + at + 1, size - at - 1);
  } else {
    format.assign(bytes, size);
  }
  format = format.c_str();
  size_t directives = 0, cut = format.size();
  for (size_t i = 0; i < format.size(); ++i)
    if (format[i] == '%' && ++directives > 60) {
      cut = i;
      break;
    }
  format.resize(cut);

  // A fresh loader heap per run, so that 'a' conversions allocate and nothing piles up.
  if (LoaderHeapInit() != 0) abort();
  bool allocating = format.find('a') != std::string::npos;
  size_t room = 4 * (text.size() + 2) + 64;
  void* p = calloc(room, 1);
  int32_t n = StrScanf(text.c_str(), format.c_str(), P64);
  if (n < 0 || static_cast<size_t>(n) > directives) abort();

  // The same text as a bounded source without terminator must scan the same way.
  void* first = p;
  p = calloc(room, 1);
  char* copy = static_cast<char*>(malloc(text.size() ? text.size() : 1));
  if (!text.empty()) memcpy(copy, text.data(), text.size());
  CharStream stream = CharStreamOfBuffer(copy, static_cast<int32_t>(text.size()));
  int32_t m = ScanStream(&stream, format.c_str(), P64);
  // Allocated blocks differ in address from one scan to the other.
  if (m != n || (!allocating && memcmp(first, p, room) != 0)) abort();
  free(copy);
  free(first);
  free(p);
  LoaderHeapTerminate();

  char* end = nullptr;
  StrToDouble(text.c_str(), &end);
  if (end < text.c_str() || end > text.c_str() + text.size()) abort();
  for (int base : {0, 2, 8, 10, 16, 36}) {
    char* e1 = nullptr;
    char* e2 = nullptr;
    StrToL(text.c_str(), &e1, base);
    StrToUL(text.c_str(), &e2, base);
    if (e1 < text.c_str() || e1 > text.c_str() + text.size()) abort();
    if (e2 < text.c_str() || e2 > text.c_str() + text.size()) abort();
  }
  return 0;
}
