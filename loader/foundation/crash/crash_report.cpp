// Crash report: until the report and crash log exist, the loader does not handle CPU
// exceptions itself and the fault takes its ordinary course.
#include "crash/crash_report.h"

void CrashReport(int crashType, void* codeAddress, void* faultAddress, const char* backtrace) {}
