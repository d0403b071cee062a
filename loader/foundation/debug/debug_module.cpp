/*
 * Turns a fatal condition into one answer for the caller, and keeps the debug text output and the
 * font properties. A report's text goes into one shared buffer; ShowError then offers it to the
 * application's event handlers, applies the stop mode, and last asks through the message hook or
 * the host's prompt. A process-wide busy flag covers that path, so a report raised inside it, from
 * whatever thread, is answered with kErrorContinue and not shown.
 */
#include "debug/debug_module.h"

#include <stdarg.h>

#include "arch_cpu.h"
#include "clib/format.h"
#include "clib/strings.h"
#include "config/config.h"
#include "error_state.h"
#include "host/host.h"
#include "module_state.h"
#include "module_table.h"

namespace {

struct DebugState {
  char reportText[512];
  DebugMessageHook messageHook;
  uint8_t showErrorBusy;
  uint8_t dialogQuitLatch;
  uint16_t stopMode;
  uint16_t textScale;
  uint16_t charWidth;
  uint16_t charHeight;
};

DebugState debug_state;
DebugHooks debug_hooks;

constexpr int kDebugEventReport = 1;
constexpr int kBadProperty = 1;

// One line through the host's debug output: a text without its line feed gets one.
void PrintLine(const char* text) {
  // An empty text has no last character to test; it falls through and prints as a bare line feed.
  uint32_t n = StrLen(text);
  if (n > 0 && text[n - 1] == '\n') {
    HostDebugPrint(text);
    return;
  }
  // Holds 510 characters, the line feed and the terminator. A longer text is cut to fit, but one
  // that ends in a line feed has gone out whole above.
  char line[kReportTextMax + 2];
  StrLCopy(line, text, kReportTextMax + 1);
  StrLCat(line, "\n", sizeof(line));
  HostDebugPrint(line);
}

int ShowError(int choiceSet, const char* text, int printed);

// Keeps the character cell in step with the scale, from a base of 6 by 9: scale 0 becomes 1 (6 by
// 9), scale 100 becomes 40 (240 by 360).
void SetScale(int scale) {
  if (scale < 1) scale = 1;
  if (scale > 40) scale = 40;
  debug_state.textScale = static_cast<uint16_t>(scale);
  debug_state.charWidth = static_cast<uint16_t>(6 * scale);
  debug_state.charHeight = static_cast<uint16_t>(9 * scale);
}

}  // namespace

int DebugInit() {
  ModuleStateSet(kDebugStateBlockId, &debug_state, sizeof(debug_state));
  SetScale(1);
  return 0;
}

void DebugTerminate() { ModuleStateClear(kDebugStateBlockId, &debug_state, sizeof(debug_state)); }

// ErrorDontStop wins, since AutoStop counts only while the mode is still ask. The default of -1
// stands for not set, so AutoStop = 0 selects exit too.
void DebugReadStopModes() {
  if (ConfigGetBoolDefault("ErrorDontStop", 0)) debug_state.stopMode = kStopModeContinue;
  if (ConfigGetIntDefault("AutoStop", -1) >= 0 && debug_state.stopMode == kStopModeAsk)
    debug_state.stopMode = kStopModeExit;
}

void DebugSetMessageHook(DebugMessageHook hook) { debug_state.messageHook = hook; }

// The struct is copied, so the caller's need not outlive the call; NULL puts back hooks whose
// members are null.
void DebugSetHooks(const DebugHooks* hooks) { debug_hooks = hooks ? *hooks : DebugHooks{}; }

const char* DebugReportText() { return debug_state.reportText; }

int DebugDialogQuitLatched() { return debug_state.dialogQuitLatch; }
void DebugDialogQuitLatch() { debug_state.dialogQuitLatch = 1; }

// A thread without a runtime record has no bracket to check and still prints.
void DebugOutput(const char* text) {
  ThreadRuntimeState* trs = ThreadRuntimeStateGet();
  if (trs && trs->internalCallDepth != 0) return;
  PrintLine(text);
}

int ReportError(const char* format, ...) {
  // A report raised while one is shown is answered at once; formatting it would overwrite
  // the text of the report in progress.
  if (debug_state.showErrorBusy) return kErrorContinue;
  // A null or empty format must not reach the formatter; the report then reads "Error".
  if (!format || !format[0]) {
    StrLCopy(debug_state.reportText, "Error", sizeof(debug_state.reportText));
  } else {
    va_list args;
    va_start(args, format);
    StrVNPrintf(debug_state.reportText, kReportTextMax + 1, format, args);
    va_end(args);
  }
  return n7qDebugShowError(kChoiceContinue, debug_state.reportText);
}

int ReportPrintedError(const char* text) {
  // Tested before the copy for the same reason as in ReportError: the buffer may belong to a
  // report in progress.
  if (debug_state.showErrorBusy) return kErrorContinue;
  StrLCopy(debug_state.reportText, text ? text : "", kReportTextMax + 1);
  return ShowError(kChoiceContinue, debug_state.reportText, 1);
}

N7Q_APPCALL int n7qDebugShowError(int choiceSet, const char* text) { return ShowError(choiceSet, text, 0); }

namespace {

int ShowError(int choiceSet, const char* text, int printed) {
  if (debug_state.showErrorBusy) return kErrorContinue;
  // Set before the handlers run, so that a handler which itself reports an error cannot recurse
  // into here. Each path that returns below has to clear it, or later reports would be swallowed.
  debug_state.showErrorBusy = 1;

  // Starts as non-zero so that only an explicit answer of 0 from the last handler settles the
  // report; with no handler, or another answer, it goes on to the stop mode.
  int last = -1;
  if (debug_hooks.dispatchEvent &&
      debug_hooks.dispatchEvent(kDebugErrorDevice, kDebugEventReport, const_cast<char*>(text), &last) == 0 &&
      last == 0) {
    debug_state.showErrorBusy = 0;
    return kErrorContinue;
  }

  // Not shown, so that nobody has to answer: the text still goes to the debug output, also
  // from inside the loader's own calls.
  if ((debug_state.stopMode == kStopModeContinue || debug_state.stopMode == kStopModeExit) && !printed)
    PrintLine(text ? text : "<null text pointer>");
  if (debug_state.stopMode == kStopModeContinue) {
    debug_state.showErrorBusy = 0;
    return kErrorContinue;
  }
  if (debug_state.stopMode == kStopModeExit) HostExit(1);

  int answer;
  // An installed hook replaces the host's prompt entirely, and its answer goes back to the caller
  // unchanged.
  if (debug_state.messageHook) {
    answer = debug_state.messageHook(text ? text : "<null text pointer>", choiceSet);
  } else {
    // The console prompt writes its text before the question.
    answer = HostErrorPrompt(choiceSet, printed ? "" : text ? text : "<null text pointer>");
  }
  debug_state.showErrorBusy = 0;
  return answer;
}

}  // namespace

N7Q_APPCALL int n7qDebugShowAssert(const char* text, const char* file, int line) { return kErrorContinue; }

N7Q_APPCALL void n7qDebugOutputString(const char* text) {
  if (text) DebugOutput(text);
}

// Reads a setting and does not look for a real debugger: db = 5 gives 1, and a failed read gives
// 0.
N7Q_APPCALL int n7qDebugDebuggerAttached() {
  if (!HostTraitsGet()->debugBreakSetting) return 0;
  int value = 0;
  if (n7qConfigGetInt("commandline", "db", &value) != 0) return 0;
  return value != 0 ? 1 : 0;
}

void DebugBreakIfAttached() {
  if (!n7qDebugDebuggerAttached()) return;
  ArchDebugBreak();
}


N7Q_APPCALL int n7qDebugGetInt(int property) {
  switch (property) {
    case 0: case 1: case 2: case 3: return 0;
    case kDebugPropertyTextScale: return debug_state.textScale;
    case kDebugPropertyCharWidth: return debug_state.charWidth;
    case kDebugPropertyCharHeight: return debug_state.charHeight;
    default:
      SetError(kDebugErrorDevice, kBadProperty, kErrorLevelRejected);
      return -1;
  }
}

// Only the scale can be changed. Width and height are derived from it, so 5 and 6 are rejected
// here though they can be read, and so is 3; 0 to 2 are accepted without effect.
N7Q_APPCALL int n7qDebugSetInt(int property, int value) {
  if (property >= 0 && property <= 2) return 0;
  if (property == kDebugPropertyTextScale) {
    SetScale(value);
    return 0;
  }
  SetError(kDebugErrorDevice, kBadProperty, kErrorLevelRejected);
  return 1;
}

N7Q_APPCALL void n7qDebugTraceOn() {}
N7Q_APPCALL void n7qDebugTraceOff() {}
N7Q_APPCALL void n7qDebugTraceLine(const char* text, int value) {}
N7Q_APPCALL int n7qDebugTraceIsOn() { return 0; }
