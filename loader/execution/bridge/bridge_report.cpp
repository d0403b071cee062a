#include "bridge/bridge_report.h"

#if __has_include("debug/debug_module.h")
#include "debug/debug_module.h"

void BridgeReportFatal(const char* message) {
  ReportError("%s", message);
  DebugBreakIfAttached();
}
#else
// Builds without the Debug module have no reporter to hand the text to.
void BridgeReportFatal(const char* message) { (void)message; }
#endif
