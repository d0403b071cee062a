// Error reporter: until the dialog, the prompt and the stop modes exist, a report is printed
// as debug output and the loader continues.
#include "debug/debug_module.h"

#include <stdarg.h>

#include "clib/format.h"
#include "clib/strings.h"
#include "host/host.h"

namespace {
constexpr int kReportTextMax = 510;
char report_text[512];
}  // namespace

int DebugInit() { return 0; }
void DebugTerminate() {}
void DebugReadStopModes() {}

int ReportError(const char* format, ...) {
  if (!format || !format[0]) {
    StrLCopy(report_text, "Error", sizeof(report_text));
  } else {
    va_list args;
    va_start(args, format);
    StrVNPrintf(report_text, kReportTextMax + 1, format, args);
    va_end(args);
  }
  char line[sizeof(report_text) + 2];
  StrLCopy(line, report_text, sizeof(line));
  StrLCat(line, "\n", sizeof(line));
  HostDebugPrint(line);
  return kErrorContinue;
}
