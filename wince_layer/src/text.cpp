// 16-bit text and the system code page, Latin-1: a byte is the unit of the same value, and a
// unit above U+00FF has no byte (it narrows to '?').

#include <string.h>

#include "layer_internal.h"

namespace wce {

// Supplies the string calls for 16-bit units, the conversions between them and Latin-1 bytes, case
// folding and a bounded copy. The C-style calls trust their arguments, while WideCharToMultiByte
// and MultiByteToWideChar check theirs, count the result, convert what fits and report failure
// through Refused. Nothing here keeps state.
size_t wcslen(const WCHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

WCHAR* wcscpy(WCHAR* to, const WCHAR* from) {
  size_t i = 0;
  // The test comes after the copy, so the closing null is copied too.
  do to[i] = from[i]; while (from[i++] != 0);
  return to;
}

int wcscmp(const WCHAR* a, const WCHAR* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  // Units compare as unsigned 16-bit values, without regard to case or language.
  return *a < *b ? -1 : *a > *b ? 1 : 0;
}

size_t mbstowcs(WCHAR* to, const char* from, size_t n) {
  size_t i = 0;
  // Without a target only the length is answered: n is ignored and the null is not counted.
  if (to == nullptr) {
    while (from[i] != 0) ++i;
    return i;
  }
  for (; i < n; ++i) {
    // Through unsigned char, or a signed byte 0xE9 would widen to 0xFFE9 instead of 0x00E9.
    to[i] = static_cast<WCHAR>(static_cast<unsigned char>(from[i]));
    if (from[i] == 0) return i;
  }
  // The target was filled before the null came, so it is not terminated.
  return n;
}

size_t wcstombs(char* to, const WCHAR* from, size_t n) {
  size_t i = 0;
  if (to == nullptr) {
    while (from[i] != 0) ++i;
    return i;
  }
  for (; i < n; ++i) {
    WCHAR u = from[i];
    // Only the full-width unit is tested against 0xFF; the cast alone would turn U+0141 into 'A'.
    to[i] = u > 0xFF ? '?' : static_cast<char>(u);
    if (u == 0) return i;
  }
  return n;
}

namespace {

bool SystemCodePage(UINT code_page) { return code_page == CP_ACP || code_page == CP_OEMCP; }

int Refused(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR text, int units, char* to, int bytes,
                        const char* default_char, BOOL* used_default) {
  if (CallFails("WideCharToMultiByte", {code_page, flags, static_cast<uint32_t>(units), static_cast<uint32_t>(bytes)})) {
    return 0;
  }
  if (!SystemCodePage(code_page) || text == nullptr || units == 0 || units < -1 || bytes < 0 ||
      (to == nullptr && bytes != 0)) {
    return Refused(ERROR_INVALID_PARAMETER);
  }
  // With -1 the null is part of the text: "abc" counts 4. With 3 units given, no null is written.
  size_t n = units == -1 ? wcslen(text) + 1 : static_cast<size_t>(units);
  char fallback = default_char != nullptr ? default_char[0] : '?';
  bool defaulted = false;
  // Looks at the whole text, so used_default is right even for a size query or a short buffer.
  for (size_t i = 0; i < n; ++i) defaulted |= text[i] > 0xFF;
  if (used_default != nullptr) *used_default = defaulted ? TRUE : FALSE;
  if (bytes == 0) return static_cast<int>(n);
  size_t fits = n < static_cast<size_t>(bytes) ? n : static_cast<size_t>(bytes);
  for (size_t i = 0; i < fits; ++i) to[i] = text[i] > 0xFF ? fallback : static_cast<char>(text[i]);
  // The part that fits has been written by now, though the call fails.
  if (fits < n) return Refused(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<int>(n);
}

int MultiByteToWideChar(UINT code_page, DWORD flags, const char* text, int bytes, LPWSTR to, int units) {
  if (CallFails("MultiByteToWideChar", {code_page, flags, static_cast<uint32_t>(bytes), static_cast<uint32_t>(units)})) {
    return 0;
  }
  if (!SystemCodePage(code_page) || text == nullptr || bytes == 0 || bytes < -1 || units < 0 ||
      (to == nullptr && units != 0)) {
    return Refused(ERROR_INVALID_PARAMETER);
  }
  size_t n = bytes == -1 ? strlen(text) + 1 : static_cast<size_t>(bytes);
  // A size query: the units needed, with nothing written.
  if (units == 0) return static_cast<int>(n);
  size_t fits = n < static_cast<size_t>(units) ? n : static_cast<size_t>(units);
  for (size_t i = 0; i < fits; ++i) to[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
  if (fits < n) return Refused(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<int>(n);
}

WCHAR FoldUnit(WCHAR u) {
  // A to Z, and the Latin-1 capitals U+00C0 to U+00DE except the multiplication sign U+00D7. Small
  // letters lie 0x20 above: 0xC9 folds to 0xE9.
  bool upper = (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7);
  return upper ? static_cast<WCHAR>(u + 0x20) : u;
}

bool SameFolded(const std::u16string& a, const std::u16string& b) {
  // Folding maps one unit to one unit, so texts of different length cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldUnit(a[i]) != FoldUnit(b[i])) return false;
  }
  return true;
}

HRESULT StringCchCopyW(WCHAR* to, size_t cch, const WCHAR* from) {
  if (to == nullptr || cch == 0 || cch > 2147483647u) return STRSAFE_E_INVALID_PARAMETER;
  size_t i = 0;
  // Stops one unit early to keep room for the null: "abcdef" into 4 units leaves "abc" and answers
  // STRSAFE_E_INSUFFICIENT_BUFFER.
  for (; i + 1 < cch && from[i] != 0; ++i) to[i] = from[i];
  to[i] = 0;
  return from[i] == 0 ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

}  // namespace wce
