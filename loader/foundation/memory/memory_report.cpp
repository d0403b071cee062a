// The Memory module's one way out for messages and its one way into application code.
#include "clib/format.h"
#include "debug/debug_module.h"
#include "memory/memory.h"

namespace {
MemoryReportSink report_sink;
MemoryHooks memory_hooks;
}  // namespace

// The hooks are copied, so the caller's structure need not outlive the call; null clears them all.
void MemorySetHooks(const MemoryHooks* hooks) { memory_hooks = hooks ? *hooks : MemoryHooks{}; }

void MemoryReportSinkSet(MemoryReportSink sink) { report_sink = sink; }

void MemoryReport(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  StrVNPrintf(text, sizeof(text) - 1, format, args);
  va_end(args);
  // A sink replaces both the error report and the debugger break.
  if (report_sink) {
    report_sink(text);
    return;
  }
  // Passed as an argument, so percent signs in the finished text are not read as format.
  ReportError("%s", text);
  DebugBreakIfAttached();
}

// Without a hook nothing is called and 0 is returned.
uintptr_t MemoryAppCall(const void* function, uintptr_t a1, uintptr_t a2) {
  return memory_hooks.appCall ? memory_hooks.appCall(function, a1, a2) : 0;
}

void* MemoryAppCallable(const void* function, int result_bytes) {
  return memory_hooks.appCallable ? memory_hooks.appCallable(function, result_bytes) : nullptr;
}

// Without a hook, -1 stands for unknown.
int MemoryFreeBytes() { return memory_hooks.freeMemoryBytes ? memory_hooks.freeMemoryBytes() : -1; }
