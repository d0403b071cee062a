// The Memory module's one way out for messages and its one way into application code.
#include "callback/callback_registry.h"
#include "clib/format.h"
#include "debug/debug_module.h"
#include "memory/memory.h"

namespace {
MemoryReportSink g_sink;
}  // namespace

void MemoryReportSinkSet(MemoryReportSink sink) { g_sink = sink; }

void MemoryReport(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  StrVNPrintf(text, sizeof(text) - 1, format, args);
  va_end(args);
  if (g_sink) {
    g_sink(text);
    return;
  }
  ReportError("%s", text);
  DebugBreakIfAttached();
}

// Through the call gate, with the application lock given up for the call.
uintptr_t MemoryAppCall(const void* function, uintptr_t a1, uintptr_t a2) {
  return (uintptr_t)(uint32_t)CallbackInvoke(reinterpret_cast<AppFunction>(const_cast<void*>(function)), a1, a2, 0, 0);
}
