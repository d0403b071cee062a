// Error reporter and Debug module.
#pragma once

// ErrorChoice: the answer of an error report.
enum ErrorChoice { kErrorContinue = 0, kErrorStop = 1, kErrorIgnore = 2 };

int DebugInit();
void DebugTerminate();
// Reads ErrorDontStop and AutoStop after the configuration is loaded.
void DebugReadStopModes();
// Formats a fatal condition with the loader's own formatter and reports it.
int ReportError(const char* format, ...);
