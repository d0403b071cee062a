// A test fixture for code that needs the loader heap and the core modules (timers, callbacks,
// the thread core) started, with error recording on; all stopped again after each test.
#pragma once

#include <gtest/gtest.h>

#include "error_state.h"
#include "memory/memory.h"
#include "module_table.h"

namespace n7q_test {

class CoreModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModTimer | kModCallbacks | kModThreadCore));
    ErrorRecordingEnable();
  }
  void TearDown() override {
    ErrorRecordingDisable();
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
  }
};

}  // namespace n7q_test
