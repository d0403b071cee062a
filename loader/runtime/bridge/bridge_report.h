// Fatal reports of the bridges: ReportError, then the debug break when a debugger is attached.
#pragma once

void BridgeReportFatal(const char* message);
