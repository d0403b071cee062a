// The error reporter: stop modes, the application's Debug handler, the message hook, limits.
#include <gtest/gtest.h>

#include <string>

#include "callback/callback_registry.h"
#include "config/config.h"
#include "debug/debug_module.h"
#include "device/device_state.h"
#include "error_state.h"
#include "memory/memory.h"
#include "module_table.h"
#include "runtime_hooks.h"

namespace {

// Sends reports through ReportError and ReportPrintedError and checks where they end: at the
// application's Debug handler, at the message hook, or in the exit of the process. The handler and
// hook below record what they receive in globals and return an answer the test has set beforehand.
// The fixture starts the modules for each test and stops them afterwards. Stop modes are changed
// by writing config values and then calling DebugReadStopModes. The last tests cover the Debug
// properties and the debugger flag, reading recorded errors from the thread's runtime state.
int handler_result = 0;
int handler_calls = 0;
std::string handler_text;
// The text comes as an address in the first argument. It is copied, so the checks do not depend on
// what the report buffer holds later.
N7Q_APPCALL int DebugHandler(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  handler_calls++;
  handler_text = reinterpret_cast<const char*>(data);
  return handler_result;
}

int hook_answer = 0;
int hook_calls = 0;
int hook_choice_set = -1;
std::string hook_text;
int Hook(const char* text, int choiceSet) {
  hook_calls++;
  hook_text = text;
  hook_choice_set = choiceSet;
  return hook_answer;
}

int nested_answer = -1;
std::string outer_after_nested;
// Reports again while the outer report is still being shown, and copies the outer text only
// afterwards, so an inner report written over the buffer would be noticed. The 1 it returns
// becomes the outer report's answer.
int NestingHook(const char* text, int) {
  nested_answer = ReportError("inner report %d", 2);
  outer_after_nested = text;  // the text shown is the report buffer itself
  return 1;
}

class DebugReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the start-up does: the reporter asks the application's handlers through the runtime.
    RuntimeHooksInstall();
    // The heap comes up before the modules, and TearDown takes them down in the opposite order.
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModDebug | kModCallbacks | kModConfig | kModMemory | kModThreadCore));
    // Set for each test, so that a hook installed by another test, such as NestingHook, is not the
    // one asked.
    DebugSetMessageHook(Hook);
    handler_result = 0;
    handler_calls = hook_calls = 0;
    hook_answer = 0;
    handler_text.clear();
    hook_text.clear();
  }
  void TearDown() override {
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
  }
};

TEST_F(DebugReporterTest, HookAnswersAndHandlersInterplay) {
  struct Row {
    const char* what;
    bool withHandler;
    int handlerResult;
    int hookAnswer;
    // What ReportError must return. In the fourth row the hook would answer 1, but the handler's 0
    // ends the report first, so 0 is expected and the hook is not called.
    int expected;
    int hookCalls;
  } rows[] = {
      {"hook continues", false, 0, 0, 0, 1},
      {"hook stops", false, 0, 1, 1, 1},
      {"hook ignores", false, 0, 2, 2, 1},
      {"handler returning 0 suppresses the report", true, 0, 1, 0, 0},
      {"handler returning non-zero lets it go on", true, 5, 1, 1, 1},
  };
  for (const Row& r : rows) {
    // Removes the handler a previous row registered, so each row has either one handler or none.
    CallbackRemoveAll();
    if (r.withHandler) {
      ASSERT_EQ(0, n7qDebugRegister(1, DebugHandler, 0)) << r.what;
    }
    handler_result = r.handlerResult;
    hook_answer = r.hookAnswer;
    hook_calls = 0;
    EXPECT_EQ(r.expected, ReportError("Out of memory allocating %d bytes", 70000)) << r.what;
    EXPECT_EQ(r.hookCalls, hook_calls) << r.what;
    if (r.withHandler) {
      EXPECT_EQ("Out of memory allocating 70000 bytes", handler_text) << r.what;
    }
  }
  EXPECT_EQ(kChoiceContinue, hook_choice_set);
}

TEST_F(DebugReporterTest, TextIsCutAt510AndEmptyFormatsSayError) {
  std::string long_arg(600, 'q');
  ReportError("%s", long_arg.c_str());
  EXPECT_EQ(std::string(510, 'q'), hook_text);
  ReportError(nullptr);
  EXPECT_EQ("Error", hook_text);
  const char* empty = "";
  ReportError(empty);
  EXPECT_EQ("Error", hook_text);
}

TEST_F(DebugReporterTest, AReportDuringAReportContinuesUnshown) {
  DebugSetMessageHook(NestingHook);
  EXPECT_EQ(1, ReportError("outer %s", "report"));
  // The inner call returns 0 without asking the hook; a second hook call would have nested again.
  EXPECT_EQ(0, nested_answer);
  // The inner report is not formatted over the one being shown.
  EXPECT_EQ("outer report", outer_after_nested);
  EXPECT_STREQ("outer report", DebugReportText());
}

TEST_F(DebugReporterTest, ErrorDontStopContinuesButStillAsksTheHandler) {
  ConfigSet("N7Q", "ErrorDontStop", "1", 1);
  // AutoStop is set as well, and with the value 0 it ends the process in the AutoStop test below,
  // so this also shows that ErrorDontStop wins over it.
  ConfigSet("N7Q", "AutoStop", "0", 1);
  DebugReadStopModes();
  ASSERT_EQ(0, n7qDebugRegister(1, DebugHandler, 0));
  // In the table above a non-zero handler result passes the report on to the hook; here it still
  // returns 0 and the hook stays uncalled.
  handler_result = 3;
  EXPECT_EQ(0, ReportError("first"));
  EXPECT_EQ(0, ReportError("second"));
  EXPECT_EQ(2, handler_calls);
  EXPECT_EQ(0, hook_calls);
}

// The crash report prints its text before it shows it: the application's handler and a
// dialog get it whole, as from ReportError.
TEST_F(DebugReporterTest, APrintedReportReachesTheHookAndTheHandlerWhole) {
  hook_answer = 1;
  EXPECT_EQ(1, ReportPrintedError("crash report"));
  EXPECT_EQ("crash report", hook_text);
  EXPECT_EQ(kChoiceContinue, hook_choice_set);
  EXPECT_STREQ("crash report", DebugReportText());
  // Registered only now, so the first report had the hook alone to answer it.
  ASSERT_EQ(0, n7qDebugRegister(1, DebugHandler, 0));
  handler_result = 0;
  hook_calls = 0;
  EXPECT_EQ(0, ReportPrintedError("crash report"));
  EXPECT_EQ("crash report", handler_text);
  EXPECT_EQ(0, hook_calls) << "the handler took it";
}

TEST_F(DebugReporterTest, AutoStopEndsTheProcessAtTheFirstReport) {
  ConfigSet("N7Q", "AutoStop", "0", 1);
  DebugReadStopModes();
  // The statement runs in a child process, so its exit does not end the test program.
  EXPECT_EXIT(ReportError("fatal"), ::testing::ExitedWithCode(1), "");
}

// A value with nothing to convert is no number: AutoStop counts as not set, and the report is
// shown instead of ending the process.
TEST_F(DebugReporterTest, AutoStopWithoutANumberIsNotSet) {
  for (const char* value : {"-", "+", "0x"}) {
    SCOPED_TRACE(value);
    ConfigSet("N7Q", "AutoStop", value, 1);
    DebugReadStopModes();
    hook_calls = 0;
    // An answer of 2 can be told from the 0 that ReportError gives when it continues without
    // asking.
    hook_answer = 2;
    EXPECT_EQ(2, ReportError("not fatal"));
    EXPECT_EQ(1, hook_calls);
  }
}

TEST_F(DebugReporterTest, PropertiesAndTheirErrors) {
  ErrorRecordingEnable();
  EXPECT_EQ(1, n7qDebugGetInt(4));
  EXPECT_EQ(0, n7qDebugSetInt(4, 100));
  // The request for 100 is held to 40, and properties 5 and 6 follow as 6 and 9 times that: 240
  // and 360. Below, 0 is raised to 1, giving 6 and 9.
  EXPECT_EQ(40, n7qDebugGetInt(4));
  EXPECT_EQ(240, n7qDebugGetInt(5));
  EXPECT_EQ(360, n7qDebugGetInt(6));
  EXPECT_EQ(0, n7qDebugSetInt(4, 0));
  EXPECT_EQ(1, n7qDebugGetInt(4));
  EXPECT_EQ(6, n7qDebugGetInt(5));
  EXPECT_EQ(9, n7qDebugGetInt(6));
  EXPECT_EQ(0, n7qDebugGetInt(3));
  EXPECT_EQ(0, n7qDebugSetInt(2, 9));
  struct { bool set; int property; } bad[] = {{false, -1}, {false, 7}, {true, 3}, {true, 5}, {true, -2}};
  ThreadRuntimeState* trs = ThreadRuntimeStateGet();
  ASSERT_NE(nullptr, trs);
  for (auto& b : bad) {
    // Cleared for each case, so the code checked below cannot be left over from the previous one.
    trs->errorSlots[kDebugErrorDevice] = ErrorSlot{};
    // A refused set returns 1 and a refused get returns -1, since 0 is a proper value for a get.
    EXPECT_EQ(b.set ? 1 : -1, b.set ? n7qDebugSetInt(b.property, 1) : n7qDebugGetInt(b.property)) << b.property;
    EXPECT_EQ(1, trs->errorSlots[kDebugErrorDevice].code) << b.property;
    EXPECT_EQ(1, trs->errorSlots[kDebugErrorDevice].level) << b.property;  // a rejected request
  }
  ErrorRecordingDisable();
}

TEST_F(DebugReporterTest, DebuggerAttachedFollowsTheCommandlineSetting) {
  ErrorRecordingEnable();
  ThreadRuntimeState* trs = ThreadRuntimeStateGet();
  ASSERT_NE(nullptr, trs);
  trs->errorSlots[kErrConfig] = ErrorSlot{};
  // Missing: 0, and the lookup records Config's "not found" at the expected-outcome level.
  EXPECT_EQ(0, n7qDebugDebuggerAttached());
  EXPECT_EQ(4, trs->errorSlots[kErrConfig].code);
  EXPECT_EQ(0, trs->errorSlots[kErrConfig].level);
  // Filled with -1 so that any write would show, even one that records code 0.
  trs->errorSlots[kErrConfig] = ErrorSlot{-1, -1};
  ConfigSet("commandline", "db", "1", 1);
  EXPECT_EQ(1, n7qDebugDebuggerAttached());
  EXPECT_EQ(-1, trs->errorSlots[kErrConfig].code);  // found: nothing recorded
  // The return value is again 0, as for a missing setting; only the recorded error tells the two
  // apart.
  ConfigSet("commandline", "db", "0", 1);
  EXPECT_EQ(0, n7qDebugDebuggerAttached());
  ErrorRecordingDisable();
}

}  // namespace
