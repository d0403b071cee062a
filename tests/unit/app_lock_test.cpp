// The application lock: mutual exclusion under contention, the 0/1/2 word protocol, the
// disabled lock never touching the word, and cancellation at a locked entry.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

#include "thread_state_fixture.h"
#include "../support/wait_until.h"
#include "bridge/app_lock.h"
#include "error_state.h"
#include "thread/thread_local_record.h"

namespace {

class AppLock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, AppLockCreate());
    AppLockSetEnabled(1);
  }
  void TearDown() override { AppLockDestroy(); }
};

uint32_t Word() { return __atomic_load_n(&gAppLockWord, __ATOMIC_SEQ_CST); }

TEST_F(AppLock, StressKeepsTheCounterExact) {
  const int kThreads = 6, kRounds = 20000;
  volatile long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        AppLockAcquire();
        long v = counter;  // a torn read-modify-write shows as a lost increment
        if ((i & 63) == 0) std::this_thread::yield();
        counter = v + 1;
        AppLockRelease();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(static_cast<long>(kThreads) * kRounds, counter);
  EXPECT_EQ(0u, Word());
}

TEST_F(AppLock, WordGoesZeroOneTwoZeroUnderContention) {
  EXPECT_EQ(0u, Word());
  AppLockAcquire();
  EXPECT_EQ(1u, Word());
  std::atomic<int> stage{0};
  std::thread waiter([&] {
    AppLockAcquire();  // finds it held: marks 2 and sleeps
    stage = 1;
    uint32_t held = Word();
    stage = held == 2 ? 2 : 3;  // the woken waiter keeps the word at 2
    AppLockRelease();
  });
  WaitUntil("a waiter on the lock", [] { return Word() == 2; });
  EXPECT_EQ(2u, Word());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(0, stage.load());  // still asleep while the lock is held
  AppLockRelease();            // 2 -> 0 and one post
  waiter.join();
  EXPECT_EQ(2, stage.load());
  EXPECT_EQ(0u, Word());
}

TEST_F(AppLock, DisabledLockNeverTouchesTheWord) {
  AppLockSetEnabled(0);
  gAppLockWord = 0x5A;  // any exchange would overwrite it
  AppLockAcquire();
  AppLockRelease();
  ApiEnter(1, reinterpret_cast<void*>(0x1234));
  ApiLeave(1);
  CallbackEnter();
  CallbackLeave();
  EXPECT_EQ(0x5Au, Word());
  gAppLockWord = 0;
}

TEST_F(AppLock, CallbackReleasesForItsDuration) {
  ApiEnter(1, nullptr);
  EXPECT_EQ(1u, Word());
  CallbackEnter();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    ApiEnter(1, nullptr);
    entered = true;
    ApiLeave(1);
  });
  other.join();  // gets in while this thread is "in the callback"
  EXPECT_TRUE(entered);
  CallbackLeave();
  EXPECT_EQ(1u, Word());
  ApiLeave(1);
  EXPECT_EQ(0u, Word());
}

// Each thread knows whether it holds the lock, through every way of taking and giving it;
// while the lock is disabled nobody holds it.
TEST_F(AppLock, TheHolderKnowsItHoldsTheLock) {
  EXPECT_EQ(0, AppLockHeldByCaller());
  ApiEnter(1, nullptr);
  EXPECT_EQ(1, AppLockHeldByCaller());
  CallbackEnter();
  EXPECT_EQ(0, AppLockHeldByCaller());
  std::atomic<int> otherHeld{-1};
  std::thread contender([&] {
    ApiEnter(1, nullptr);  // gets in while this thread is in the callback
    otherHeld = AppLockHeldByCaller();
    ApiLeave(1);
  });
  contender.join();
  EXPECT_EQ(1, otherHeld.load());
  CallbackLeave();
  EXPECT_EQ(1, AppLockHeldByCaller());
  std::thread sleeper([&] {
    AppLockAcquire();  // contended: marks 2 and sleeps
    otherHeld = AppLockHeldByCaller();
    AppLockRelease();
    otherHeld = otherHeld * 10 + AppLockHeldByCaller();
  });
  WaitUntil("a waiter on the lock", [] { return Word() == 2; });
  EXPECT_EQ(1, AppLockHeldByCaller());
  ApiLeave(1);
  EXPECT_EQ(0, AppLockHeldByCaller());
  sleeper.join();
  EXPECT_EQ(10, otherHeld.load());
  AppLockSetEnabled(0);
  ApiEnter(1, nullptr);
  AppLockAcquire();
  EXPECT_EQ(0, AppLockHeldByCaller());
  AppLockRelease();
  ApiLeave(1);
}

// Cancellation: the thread ends at its next locked entry, once, before the function runs;
// the exit it takes is the one the thread core installed.
struct CancelRun {
  ThreadRecord thread{};
  ThreadLocalRecord local{};
  int exitCalls = 0;
  uint32_t exitValue = 99;
  bool reachedFunction = false;
};
CancelRun* gCancel;

void TestCancelExit(uint32_t value) {
  gCancel->exitCalls++;
  gCancel->exitValue = value;
  AppLockRelease();  // the thread core's exit gives the lock back as the thread ends
  pthread_exit(nullptr);
}

TEST_F(AppLock, CancelledThreadEndsAtItsNextLockedEntry) {
  CancelRun run;
  gCancel = &run;
  ApiSetCancelExit(TestCancelExit);
  std::thread t([&] {
    run.local.thread = &run.thread;
    ThreadLocalSet(&run.local);
    ApiEnter(0, reinterpret_cast<void*>(0x100));  // lock-free entries are no cancellation point
    ApiLeave(0);
    run.thread.cancelRequested = 1;
    ApiEnter(1, reinterpret_cast<void*>(0x200));
    run.reachedFunction = true;
  });
  t.join();
  EXPECT_EQ(1, run.exitCalls);
  EXPECT_EQ(0u, run.exitValue);
  EXPECT_EQ(1, run.thread.cancelActed);
  EXPECT_FALSE(run.reachedFunction);
  EXPECT_EQ(0u, Word());

  // Acted on once: a thread that already acted goes on (its end is under way).
  std::thread again([&] {
    ThreadLocalSet(&run.local);
    ApiEnter(1, reinterpret_cast<void*>(0x300));
    run.reachedFunction = true;
    ApiLeave(1);
  });
  again.join();
  EXPECT_EQ(1, run.exitCalls);
  EXPECT_TRUE(run.reachedFunction);
  ApiSetCancelExit(nullptr);
}

TEST_F(AppLock, EntryRecordsTheCurrentRuntimeFunction) {
  std::thread t([] {
    ThreadRuntimeState* state = n7q_test::AttachTestThread();
    ThreadLocalRecord local{};
    local.runtime = state;
    ThreadLocalSet(&local);
    ApiEnter(1, reinterpret_cast<void*>(0x4560));
    EXPECT_EQ(0x4560u, state->currentApiFunction);
    ApiLeave(1);
    EXPECT_EQ(0u, state->currentApiFunction);
    ThreadLocalSet(nullptr);
    ThreadRuntimeStateDestroy();
  });
  t.join();
}

}  // namespace
