// Error reporter and Debug module: one reporter for fatal conditions, debug text output,
// the debug-font properties, the debug-break setting, and the trace and assert entries.
#pragma once

#include <stdint.h>

#include "error_state.h"
#include "module_state.h"
#include "n7q_abi.h"

// The answer of an error report.
enum ErrorChoice { kErrorContinue = 0, kErrorStop = 1, kErrorIgnore = 2 };
// The answers offered: continue only; stop or continue; stop, ignore or continue.
enum ErrorChoiceSet { kChoiceContinue = 0, kChoiceStopContinue = 1, kChoiceStopIgnoreContinue = 2 };
// What a report does: ask (show it), continue without showing, or end the process.
enum DebugStopMode : uint16_t { kStopModeAsk = 0, kStopModeContinue = 1, kStopModeExit = 2 };

// DebugMessageHook, DebugSetMessageHook and ErrorDialogHook are in host/host_upcalls.h.

enum { kDebugErrorDevice = kErrDebug, kDebugStateBlockId = kStateBlockDebug, kReportTextMax = 510 };
// n7qDebugGetInt / n7qDebugSetInt properties of the debug font.
enum DebugProperty : int { kDebugPropertyTextScale = 4, kDebugPropertyCharWidth = 5, kDebugPropertyCharHeight = 6 };

int DebugInit();
void DebugTerminate();
// Reads ErrorDontStop and AutoStop after the configuration is loaded.
void DebugReadStopModes();

// What the reporter needs of the runtime above it, registered there at start-up.
struct DebugHooks {
  // Hands an event to the application's handlers of (device, event) at once: 0 when they
  // were asked, with the last one's answer in *last; 1 when there are none to ask.
  int (*dispatchEvent)(int32_t device, int32_t event, void* data, int* last) = nullptr;
};
// NULL (or a NULL member): no handlers to ask.
void DebugSetHooks(const DebugHooks* hooks);
// One line of debug output; nothing inside an internal-call bracket.
void DebugOutput(const char* text);
// Formats a fatal condition (the loader's own formatter) and reports it.
int ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports a text that is on the debug output already (the crash report's): the application's
// handlers and a dialog get it as from ReportError, but where showing it would only print it
// again (the stop modes that do not ask, the host's console prompt) it is not printed twice.
int ReportPrintedError(const char* text);
// The platform's breakpoint trap when the debug-break setting is on.
void DebugBreakIfAttached();
// The last report's text.
const char* DebugReportText();
// The error dialog's quit latch: set once a quit request ended a dialog; cleared only when
// the module starts again.
int DebugDialogQuitLatched();
void DebugDialogQuitLatch();

N7Q_APPCALL int n7qDebugShowError(int choiceSet, const char* text);
N7Q_APPCALL int n7qDebugShowAssert(const char* text, const char* file, int line);
N7Q_APPCALL void n7qDebugOutputString(const char* text);
// 1 when the debug-break setting (commandline db) is on; always 0 on a host without one.
N7Q_APPCALL int n7qDebugDebuggerAttached();
N7Q_APPCALL int n7qDebugGetInt(int property);
N7Q_APPCALL int n7qDebugSetInt(int property, int value);
N7Q_APPCALL void n7qDebugTraceOn();
N7Q_APPCALL void n7qDebugTraceOff();
N7Q_APPCALL void n7qDebugTraceLine(const char* text, int value);
N7Q_APPCALL int n7qDebugTraceIsOn();
