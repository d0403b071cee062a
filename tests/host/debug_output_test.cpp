// Debug output: line feeds, the 510-character cut, silence inside internal calls.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_module.h"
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

}  // namespace
