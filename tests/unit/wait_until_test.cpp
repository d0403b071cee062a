// The tests' one wait: it ends as soon as the awaited state comes (from another thread too),
// and a state that never comes fails the test, naming it, once the limit passes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "wait_until.h"

namespace {

TEST(WaitUntilTest, EndsWhenTheConditionHoldsWithoutAFailure) {
  int polls = 0;
  EXPECT_TRUE(WaitUntil("the third poll", [&] { return ++polls == 3; }));
  EXPECT_EQ(polls, 3) << "polled again after the condition held";
}

TEST(WaitUntilTest, SeesAnotherThreadsChange) {
  std::atomic<int> flag{0};
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    flag = 1;
  });
  EXPECT_TRUE(WaitUntil("the setter's flag", [&] { return flag.load() == 1; }));
  setter.join();
}

bool NeverHolds() { return false; }

TEST(WaitUntilTest, ATimeOutFailsNamingWhatItWaitedFor) {
  EXPECT_NONFATAL_FAILURE(
      EXPECT_FALSE(WaitUntil("the answer", NeverHolds, std::chrono::milliseconds(30))),
      "timed out waiting for the answer");
}

TEST(WaitUntilTest, ThePlainPollAnswersFalseWithoutFailingTheTest) {
  // The thread stress scenarios report their own failures through it.
  EXPECT_FALSE(PollUntil("nothing", NeverHolds, std::chrono::milliseconds(30)));
  EXPECT_TRUE(PollUntil("at once", [] { return true; }, std::chrono::milliseconds(0)));
}

}  // namespace
