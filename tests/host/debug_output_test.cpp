// Debug output: line feeds, the 510-character cut, silence inside internal calls; reports
// that are not shown go there.
#include <gtest/gtest.h>

#include <string>

#include "config/config.h"
#include "debug/debug_module.h"
#include "memory/memory.h"
#include "error_state.h"
#include "host_fake_control.h"
#include "module_table.h"

namespace {

TEST(DebugOutput, LinesEndInALineFeedAndLongTextsAreCut) {
  n7q_test::debug_output.clear();
  n7qDebugOutputString("ready\n");
  n7qDebugOutputString("no line feed");
  n7qDebugOutputString("");
  n7qDebugOutputString(nullptr);
  EXPECT_EQ("ready\nno line feed\n\n", n7q_test::debug_output);

  n7q_test::debug_output.clear();
  std::string text(600, 'w');
  n7qDebugOutputString(text.c_str());
  EXPECT_EQ(std::string(510, 'w') + "\n", n7q_test::debug_output);
}

TEST(DebugOutput, NothingInsideAnInternalCall) {
  ASSERT_EQ(0, ModuleStart(kModThreadCore));
  n7q_test::debug_output.clear();
  InternalCallBegin();
  n7qDebugOutputString("hidden");
  InternalCallEnd();
  n7qDebugOutputString("shown");
  EXPECT_EQ("shown\n", n7q_test::debug_output);
  ModuleStop(kAllModules);
}

int shown_calls = 0;
int CountShown(const char*, int) {
  ++shown_calls;
  return 0;
}

// With ErrorDontStop nobody is asked, but the text is not lost: it goes to the debug output,
// also when the loader reports from inside its own calls. A report that is shown does not.
TEST(DebugOutput, AReportThatIsNotShownIsPrinted) {
  ASSERT_EQ(0, LoaderHeapInit());
  ASSERT_EQ(0, ModuleStart(kModDebug | kModThreadCore | kModConfig | kModMemory));
  DebugSetMessageHook(CountShown);
  shown_calls = 0;
  n7q_test::debug_output.clear();
  EXPECT_EQ(0, ReportError("shown %d", 1));
  EXPECT_EQ(1, shown_calls);
  EXPECT_EQ("", n7q_test::debug_output);
  ASSERT_EQ(0, ConfigSet("N7Q", "ErrorDontStop", "1", 1));
  DebugReadStopModes();
  EXPECT_EQ(0, ReportError("Can't run %s", "app.n7q"));
  InternalCallBegin();
  EXPECT_EQ(0, ReportError("%s", "from inside"));
  InternalCallEnd();
  EXPECT_EQ(0, n7qDebugShowError(2, "line\n"));
  EXPECT_EQ(0, n7qDebugShowError(1, nullptr));
  EXPECT_EQ(1, shown_calls) << "nothing more was shown";
  EXPECT_EQ("Can't run app.n7q\nfrom inside\nline\n<null text pointer>\n", n7q_test::debug_output);
  DebugSetMessageHook(nullptr);
  ModuleStop(kAllModules);
  LoaderHeapTerminate();
}

// The crash report's text is printed before it is shown: a stop mode that would only print
// it again does not, but the application's handler still gets it.
TEST(DebugOutput, APrintedReportIsNotPrintedAgain) {
  ASSERT_EQ(0, LoaderHeapInit());
  ASSERT_EQ(0, ModuleStart(kModDebug | kModThreadCore | kModConfig | kModMemory));
  ASSERT_EQ(0, ConfigSet("N7Q", "ErrorDontStop", "1", 1));
  DebugReadStopModes();
  n7q_test::debug_output.clear();
  EXPECT_EQ(0, ReportError("plain report"));
  EXPECT_EQ(0, ReportPrintedError("crash report"));
  EXPECT_EQ("plain report\n", n7q_test::debug_output);
  EXPECT_STREQ("crash report", DebugReportText());
  ModuleStop(kAllModules);
  LoaderHeapTerminate();
}

}  // namespace
