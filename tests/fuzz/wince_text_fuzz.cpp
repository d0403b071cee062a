// Feeds arbitrary bytes to the Windows CE host's text converters and the layer's code-page
// ones: as UTF-8 to Utf8ToUtf16 and as UTF-16 units to Utf16ToUtf8, into destinations of
// exactly the counted size (a write past them is an overrun the sanitizer sees) and of one
// less (which must answer -1); what Utf8ToUtf16 stored converts back to itself. The layer's
// MultiByteToWideChar and WideCharToMultiByte take every byte back to itself.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "wince_control.h"
#include "program/wince_text.h"

namespace {

void Utf8Side(const char* bytes, int length) {
  int count = Utf8ToUtf16(bytes, length, nullptr, 0);
  if (count < -1 || count > length) __builtin_trap();
  if (count < 0) return;
  // One more unit than counted: a sequence cut off by the end leaves U+FFFD behind them.
  std::vector<wce::WCHAR> units(static_cast<size_t>(count) + 1);
  if (Utf8ToUtf16(bytes, length, units.data(), count + 1) != count) __builtin_trap();
  if (count > 0) {
    // Never null, even for no units: a null destination would only count.
    std::unique_ptr<wce::WCHAR[]> small(new wce::WCHAR[static_cast<size_t>(count) - 1]);
    if (Utf8ToUtf16(bytes, length, small.get(), count - 1) != -1) __builtin_trap();
  }
  // Back and forth: each stored unit encodes on its own and decodes to itself.
  int back = Utf16ToUtf8(units.data(), count, nullptr, 0);
  if (back < count || back > 3 * count) __builtin_trap();
  std::vector<char> utf8(static_cast<size_t>(back) + 1);
  if (Utf16ToUtf8(units.data(), count, utf8.data(), back) != back) __builtin_trap();
  std::vector<wce::WCHAR> again(static_cast<size_t>(count) + 1);
  if (Utf8ToUtf16(utf8.data(), back, again.data(), count + 1) != count) __builtin_trap();
  if (memcmp(again.data(), units.data(), static_cast<size_t>(count) * sizeof(wce::WCHAR)) != 0) __builtin_trap();
}

void Utf16Side(const uint8_t* data, size_t size) {
  std::vector<wce::WCHAR> units(size / 2);
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<wce::WCHAR>(data[2 * i] | data[2 * i + 1] << 8);
  int n = static_cast<int>(units.size());
  int count = Utf16ToUtf8(units.data(), n, nullptr, 0);
  if (count < n || count > 3 * n) __builtin_trap();
  std::vector<char> exact(static_cast<size_t>(count));
  if (Utf16ToUtf8(units.data(), n, exact.data(), count) != count) __builtin_trap();
  if (count > 0) {
    std::unique_ptr<char[]> small(new char[static_cast<size_t>(count) - 1]);
    if (Utf16ToUtf8(units.data(), n, small.get(), count - 1) != -1) __builtin_trap();
  }
}

void CodePageSide(const char* bytes, int length) {
  if (length == 0) return;
  std::vector<wce::WCHAR> wide(static_cast<size_t>(length));
  if (wce::MultiByteToWideChar(wce::CP_ACP, 0, bytes, length, wide.data(), length) != length) __builtin_trap();
  std::vector<char> narrow(static_cast<size_t>(length));
  if (wce::WideCharToMultiByte(wce::CP_ACP, 0, wide.data(), length, narrow.data(), length, nullptr, nullptr) != length) {
    __builtin_trap();
  }
  if (memcmp(narrow.data(), bytes, static_cast<size_t>(length)) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    wce::WinceCallLogKeep(false);  // the layer's calls are not looked at
    ready = true;
  }
  if (size > 4096) return 0;
  // A copy of exactly the input's size: a read past it is seen.
  std::vector<char> bytes(data, data + size);
  Utf8Side(bytes.data(), static_cast<int>(size));
  Utf16Side(data, size);
  CodePageSide(bytes.data(), static_cast<int>(size));
  return 0;
}
