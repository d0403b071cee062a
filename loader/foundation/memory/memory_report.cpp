// The Memory module's one way out for messages and its one way into application code.
#include <signal.h>

#include "clib/format.h"
#include "memory/memory.h"

#if __has_include("debug/debug_module.h")
#define N7Q_MEMORY_HAS_REPORTER 1
#include "debug/debug_module.h"
#else
#define N7Q_MEMORY_HAS_REPORTER 0
#endif

#if __has_include("callback/callback_registry.h")
#define N7Q_MEMORY_HAS_CALLBACKS 1
#include "callback/callback_registry.h"
#else
#define N7Q_MEMORY_HAS_CALLBACKS 0
#endif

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
#if N7Q_MEMORY_HAS_REPORTER
  ReportError("%s", text);
  if (n7qDebugDebuggerAttached()) raise(SIGTRAP);
#endif
}

uintptr_t MemoryAppCall(const void* function, uintptr_t a1, uintptr_t a2) {
#if N7Q_MEMORY_HAS_CALLBACKS
  // Through the call gate, with the application lock given up for the call.
  return (uintptr_t)(uint32_t)CallbackInvoke(reinterpret_cast<AppFunction>(const_cast<void*>(function)), a1, a2, 0, 0);
#else
  typedef uintptr_t(N7Q_APPCALL * AllocatorHook)(uintptr_t, uintptr_t, uintptr_t, uintptr_t);
  return reinterpret_cast<AllocatorHook>(const_cast<void*>(function))(a1, a2, 0, 0);
#endif
}
