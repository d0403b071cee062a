// 16-bit text and the system code page, Latin-1: a byte is the unit of the same value, and a
// unit above U+00FF has no byte (it narrows to '?').

#include "layer_internal.h"

namespace wce {

size_t wcslen(const WCHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

WCHAR* wcscpy(WCHAR* to, const WCHAR* from) {
  size_t i = 0;
  do to[i] = from[i]; while (from[i++] != 0);
  return to;
}

int wcscmp(const WCHAR* a, const WCHAR* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a < *b ? -1 : *a > *b ? 1 : 0;
}

size_t mbstowcs(WCHAR* to, const char* from, size_t n) {
  size_t i = 0;
  if (to == nullptr) {
    while (from[i] != 0) ++i;
    return i;
  }
  for (; i < n; ++i) {
    to[i] = static_cast<WCHAR>(static_cast<unsigned char>(from[i]));
    if (from[i] == 0) return i;
  }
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
    to[i] = u > 0xFF ? '?' : static_cast<char>(u);
    if (u == 0) return i;
  }
  return n;
}

WCHAR FoldUnit(WCHAR u) {
  bool upper = (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7);
  return upper ? static_cast<WCHAR>(u + 0x20) : u;
}

bool SameFolded(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldUnit(a[i]) != FoldUnit(b[i])) return false;
  }
  return true;
}

HRESULT StringCchCopyW(WCHAR* to, size_t cch, const WCHAR* from) {
  if (to == nullptr || cch == 0 || cch > 2147483647u) return STRSAFE_E_INVALID_PARAMETER;
  size_t i = 0;
  for (; i + 1 < cch && from[i] != 0; ++i) to[i] = from[i];
  to[i] = 0;
  return from[i] == 0 ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

}  // namespace wce
