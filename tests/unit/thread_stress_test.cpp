// The thread core under load, seeded and bounded in time (tests/support/thread_stress_scenarios.h;
// the native ThreadSanitizer build runs the same scenarios). The ARM build runs them with
// application stacks on.
#include <gtest/gtest.h>

#include "bridge/stack_switch.h"
#include "memory/memory.h"
#include "module_table.h"
#include "thread_state_fixture.h"
#include "thread_stress_scenarios.h"

namespace {

class ThreadStressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, LoaderHeapInit());
    StackSwitchConfigureValues(1, 0);
    ASSERT_EQ(0, ModuleStart(kModCallbacks | kModConfig | kModFibre | kModThreadCore));
  }
  void TearDown() override {
    ThreadWaitForOthers();
    EXPECT_EQ(1, ThreadGetCount());
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
  }
};

const char* const kHeld = nullptr;
// A scenario's answer: NULL when everything held, otherwise what broke (printed).
#define EXPECT_HELD(scenario)                        \
  do {                                               \
    const char* broke = (scenario);                  \
    EXPECT_EQ(kHeld, broke) << (broke ? broke : ""); \
  } while (0)

TEST_F(ThreadStressTest, SixteenThreadsOfLockedCallsLoseNoUpdate) {
  EXPECT_HELD(thread_stress::LockedCounter(16, 10000));
}

TEST_F(ThreadStressTest, SixtyFourThreadsCreateJoinAndDetachWhileMainYields) {
  EXPECT_HELD(thread_stress::CreateJoinDetachChurn(64, 1500, 19));
}

TEST_F(ThreadStressTest, TwoJoinersAndADetacherOnOneId) {
  EXPECT_HELD(thread_stress::TwoJoinersAndADetacher(300, 2000));
}

TEST_F(ThreadStressTest, ProducersConsumersAndDestroysRacingWaiters) {
  EXPECT_HELD(thread_stress::ProducersConsumersAndDestroys(4, 1500, 7));
}

TEST_F(ThreadStressTest, ASemaphoresValueReadWhilePostedOnlyGrows) {
  EXPECT_HELD(thread_stress::ValueReadWhilePosted(4));
}

TEST_F(ThreadStressTest, TheEndOfARunCatchesThreadsThatKeepMakingThreads) {
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(kHeld, thread_stress::EndOfRunWithSpawners(6, 20)) << round;
  }
}

}  // namespace
