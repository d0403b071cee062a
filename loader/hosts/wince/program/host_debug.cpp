// Debug roles of loader_wince: debug output to the system debugger.
#include "host/host_debug.h"

#include "program/wince_text.h"

namespace {

enum : uint32_t { kDebugUnits = 256 };

}  // namespace

void HostDebugPrint(const char* text) {
  if (!text) return;
  // A longer text is cut to what fits before the terminator.
  wce::WCHAR wide[kDebugUnits] = {};
  Utf8ToUtf16(text, -1, wide, kDebugUnits - 1);
  wce::OutputDebugStringW(wide);
}
