/*
 * Hands a bridge failure to the error report, then to a debugger.
 */
#include "bridge/bridge_report.h"

#include "debug/debug_module.h"

void BridgeReportFatal(const char* message) {
  ReportError("%s", message);
  DebugBreakIfAttached();
}
