// OS threading primitives: error-checking timed mutexes, counting semaphores with time-outs,
// thread-local keys and threads on caller-given stacks.
#include <gtest/gtest.h>

#include <limits.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "name_hash.h"
#include "os/os_thread.h"
#include "thread_state_fixture.h"
#include "../support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

const uint32_t kThreadExt = NameHash("n7qThread");

class OsThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, n7q_test::AttachTestThread());
    ext = n7q_test::AddFakeExtension(kThreadExt);
  }
  void TearDown() override {
    n7q_test::DetachTestThread();
    n7q_test::ClearFakeExtensions();
  }
  // The thread extension's error, then cleared.
  std::pair<int32_t, int32_t> TakeError() {
    std::pair<int32_t, int32_t> e{ext->code, ext->level};
    ext->code = 0;
    ext->level = -1;
    return e;
  }
  n7q_test::FakeExtensionError* ext = nullptr;
};

using Err = std::pair<int32_t, int32_t>;
const Err kNoError{0, -1};
const Err kTimeout{1000, 0};

TEST_F(OsThreadTest, MutexOwnerRelockFailsWithoutDeadlock) {
  OsMutex* m = OsMutexCreate();
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(0, OsMutexLock(m, -1));
  TakeError();
  EXPECT_EQ(1, OsMutexLock(m, 0));  // a try is busy even for the owner
  EXPECT_EQ(kTimeout, TakeError());
  EXPECT_EQ(1, OsMutexLock(m, -1));
  EXPECT_EQ(kNoError, TakeError());
  // Fails at once, no time-out: a limit far beyond any stall of a busy machine tells them apart.
  auto start = Clock::now();
  EXPECT_EQ(1, OsMutexLock(m, 60000));
  EXPECT_LT(MsSince(start), 30000);
  EXPECT_EQ(kNoError, TakeError());
  EXPECT_EQ(0, OsMutexUnlock(m));
  EXPECT_EQ(1, OsMutexUnlock(m));  // not owned any more
  EXPECT_EQ(0, OsMutexDestroy(m));
}

TEST_F(OsThreadTest, MutexHeldElsewhere) {
  OsMutex* m = OsMutexCreate();
  ASSERT_NE(nullptr, m);
  std::atomic<int> stage{0};
  std::thread holder([&] {
    OsMutexLock(m, -1);
    stage = 1;
    WaitUntil("the test's check of the held mutex", [&] { return stage == 2; });
    OsMutexUnlock(m);
  });
  WaitUntil("the holder to take the mutex", [&] { return stage == 1; });
  EXPECT_EQ(1, OsMutexUnlock(m));  // not the owner
  TakeError();
  // The lower bounds are the limits kept; the upper ones catch a wait that overstays its
  // limit many times over and are loose enough for a busy machine.
  struct Case {
    int32_t ms;
    int64_t minMs, maxMs;
  } cases[] = {{0, 0, 5000}, {-5, 0, 5000}, {150, 120, 10000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    auto start = Clock::now();
    EXPECT_EQ(1, OsMutexLock(m, c.ms));
    int64_t took = MsSince(start);
    EXPECT_GE(took, c.minMs);
    EXPECT_LE(took, c.maxMs);
    EXPECT_EQ(kTimeout, TakeError());
  }
  // A timed lock succeeds once the holder lets go before the deadline.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stage = 2;
  });
  EXPECT_EQ(0, OsMutexLock(m, 60000));
  EXPECT_EQ(kNoError, TakeError());
  EXPECT_EQ(0, OsMutexUnlock(m));
  releaser.join();
  holder.join();
  OsMutexDestroy(m);
}

TEST_F(OsThreadTest, SemaphoreTriesAndTimeOuts) {
  OsSemaphore* s = OsSemaphoreCreate(0);
  ASSERT_NE(nullptr, s);
  TakeError();
  struct Case {
    int32_t ms;
    int64_t minMs, maxMs;
  } cases[] = {{0, 0, 5000}, {-5, 0, 5000}, {100, 80, 10000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    auto start = Clock::now();
    EXPECT_EQ(1, OsSemaphoreWait(s, c.ms));
    int64_t took = MsSince(start);
    EXPECT_GE(took, c.minMs);
    EXPECT_LE(took, c.maxMs);
    EXPECT_EQ(kTimeout, TakeError());
  }
  // With a unit available every time-out takes it at once.
  for (int32_t ms : {-1, 0, -5, 100}) {
    SCOPED_TRACE(ms);
    OsSemaphorePost(s);
    auto start = Clock::now();
    EXPECT_EQ(0, OsSemaphoreWait(s, ms));
    EXPECT_LT(MsSince(start), 5000);
    EXPECT_EQ(kNoError, TakeError());
  }
  OsSemaphoreDestroy(s);
}

TEST_F(OsThreadTest, SemaphoreCountsUnits) {
  OsSemaphore* s = OsSemaphoreCreate(2);
  ASSERT_NE(nullptr, s);
  int32_t value = -1;
  OsSemaphoreGetValue(s, &value);
  EXPECT_EQ(2, value);
  OsSemaphorePost(s);
  OsSemaphoreGetValue(s, &value);
  EXPECT_EQ(3, value);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0, OsSemaphoreWait(s, 0));
  EXPECT_EQ(1, OsSemaphoreWait(s, 0));
  OsSemaphoreGetValue(s, &value);
  EXPECT_EQ(0, value);
  OsSemaphoreDestroy(s);
}

// Two posts made before the sleepers run are both kept; no post is lost.
TEST_F(OsThreadTest, PostsBeforeSleepersAreKept) {
  OsSemaphore* s = OsSemaphoreCreate(0);
  ASSERT_NE(nullptr, s);
  OsSemaphorePost(s);
  OsSemaphorePost(s);
  std::atomic<int> taken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) waiters.emplace_back([&] { taken += OsSemaphoreWait(s, 3000) == 0; });
  for (auto& t : waiters) t.join();
  EXPECT_EQ(2, taken.load());
  int32_t value = -1;
  OsSemaphoreGetValue(s, &value);
  EXPECT_EQ(0, value);
  OsSemaphoreDestroy(s);
}

// Three sleepers, units posted one at a time: each unit wakes exactly one of them.
TEST_F(OsThreadTest, EachPostReleasesOneSleeper) {
  OsSemaphore* s = OsSemaphoreCreate(0);
  ASSERT_NE(nullptr, s);
  std::atomic<int> woken{0};
  std::vector<std::thread> sleepers;
  for (int i = 0; i < 3; ++i) sleepers.emplace_back([&] {
    if (OsSemaphoreWait(s, -1) == 0) ++woken;
  });
  // Most likely all asleep by then; a late one finds its unit kept, which changes no count.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int expected = 1; expected <= 3; ++expected) {
    OsSemaphorePost(s);
    // A unit is kept until a sleeper takes it, however late the sleepers start: wait for the
    // wake-up itself, then give a second, wrong one a moment to show.
    WaitUntil("a sleeper to wake", [&] { return woken >= expected; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(expected, woken.load());
  }
  for (auto& t : sleepers) t.join();
  OsSemaphoreDestroy(s);
}

// The semaphore's record, fields in order: count, the mutex guarding it, the condition.
struct SemaphoreLayout {
  int32_t count;
  pthread_mutex_t mutex;
  pthread_cond_t condition;
};

// Wake-ups that find no unit (a broadcast without a post, as a unit stolen by another
// thread leaves it) must not stretch a timed wait past its deadline.
TEST_F(OsThreadTest, TimedWaitEndsAtItsDeadlineDespiteWakeUps) {
  OsSemaphore* s = OsSemaphoreCreate(0);
  ASSERT_NE(nullptr, s);
  SemaphoreLayout* raw = reinterpret_cast<SemaphoreLayout*>(s);
  std::atomic<bool> stop{false};
  auto noise_start = Clock::now();
  std::thread noise([&] {
    while (!stop && MsSince(noise_start) < 30000) {
      pthread_mutex_lock(&raw->mutex);
      pthread_cond_broadcast(&raw->condition);
      pthread_mutex_unlock(&raw->mutex);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  TakeError();
  auto start = Clock::now();
  EXPECT_EQ(1, OsSemaphoreWait(s, 300));
  int64_t took = MsSince(start);
  stop = true;
  noise.join();
  // A wait that starts its limit again at every wake-up lasts as long as the noise (30 s).
  EXPECT_GE(took, 250);
  EXPECT_LE(took, 15000);
  EXPECT_EQ(kTimeout, TakeError());
  OsSemaphoreDestroy(s);
}

TEST_F(OsThreadTest, ThreadLocalKeys) {
  EXPECT_EQ(nullptr, TlsGet(0));
  TlsSet(0, this);  // no effect, no crash
  TlsKeyDelete(0);
  TlsKey key = TlsKeyCreate();
  ASSERT_NE(0u, key);
  EXPECT_EQ(nullptr, TlsGet(key));
  int mine = 1, theirs = 2;
  TlsSet(key, &mine);
  void* seen_there = this;
  std::thread other([&] {
    seen_there = TlsGet(key);
    TlsSet(key, &theirs);
  });
  other.join();
  EXPECT_EQ(nullptr, seen_there);
  EXPECT_EQ(&mine, TlsGet(key));
  EXPECT_EQ(&mine, OsTlsGet(key));
  // The handle is the OS key plus one.
  EXPECT_EQ(&mine, pthread_getspecific(static_cast<pthread_key_t>(key - 1)));
  TlsKeyDelete(key);
}

struct ThreadProbe {
  OsThreadId self = 0;
  uintptr_t localAddress = 0;
  int ran = 0;
};

void* ProbeThread(void* arg) {
  ThreadProbe* probe = static_cast<ThreadProbe*>(arg);
  int local = 0;
  probe->localAddress = reinterpret_cast<uintptr_t>(&local);
  probe->self = OsThreadSelf();
  probe->ran = 1;
  return nullptr;
}

TEST_F(OsThreadTest, ThreadsWithDefaultAndRequestedStacks) {
  for (uint32_t size : {0u, 65536u + 1u}) {
    SCOPED_TRACE(size);
    ThreadProbe probe;
    OsThreadId t = OsThreadCreate(ProbeThread, &probe, size, nullptr);
    ASSERT_NE(0u, t);
    EXPECT_EQ(0, OsThreadJoin(t));
    EXPECT_EQ(1, probe.ran);
    EXPECT_EQ(1, OsThreadEqual(t, probe.self));
    EXPECT_EQ(0, OsThreadEqual(t, OsThreadSelf()));
  }
  EXPECT_EQ(0u, OsThreadCreate(nullptr, nullptr, 0, nullptr));
}

// A caller's block that is neither aligned nor a page multiple: the thread runs inside it.
TEST_F(OsThreadTest, ThreadOnCallerStackStaysInsideTheBlock) {
  const uint32_t size = 256 * 1024 + 5;
  std::vector<uint8_t> block(size + 64, 0xA5);
  uint8_t* base = block.data() + 3;
  ThreadProbe probe;
  OsThreadId t = OsThreadCreate(ProbeThread, &probe, size, base);
  ASSERT_NE(0u, t);
  ASSERT_EQ(0, OsThreadJoin(t));
  EXPECT_EQ(1, probe.ran);
  EXPECT_GT(probe.localAddress, reinterpret_cast<uintptr_t>(base));
  EXPECT_LT(probe.localAddress, reinterpret_cast<uintptr_t>(base) + size);
  // Nothing past the end of the block was touched.
  for (uint32_t i = size + 3; i < block.size(); ++i) ASSERT_EQ(0xA5, block[i]) << i;
}

TEST_F(OsThreadTest, StackPlans) {
  const uint32_t min = OsThreadMinimumStack();
  EXPECT_EQ(static_cast<uint32_t>(PTHREAD_STACK_MIN), min);
  const uint32_t pageMin = (min + 4095) / 4096 * 4096;
  alignas(4096) static uint8_t block[4 * 65536];
  struct Case {
    uint32_t size;
    uint32_t offset;  // into block, or ~0u for no stack
    int result;
    uint8_t useDefault;
    uint32_t planned;
  } cases[] = {
      {0, ~0u, 0, 1, 0},                    // the OS default
      {1, ~0u, 0, 0, pageMin},              // an OS stack is raised to the minimum
      {4096, ~0u, 0, 0, pageMin},
      {min + 1, ~0u, 0, 0, pageMin + 4096}, // rounded up to a page multiple
      {65536, 0, 0, 0, 65536},              // an aligned block is used whole
      {65536 + 100, 0, 0, 0, 65536 + 96},   // never declared beyond the block's end
      {65536, 3, 0, 0, 65536 - 16},         // nor before its start
      {min - 1, 0, 1, 0, min - 16},         // too small to run on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " at " << c.offset);
    void* stack = c.offset == ~0u ? nullptr : block + c.offset;
    OsThreadStackPlan plan;
    EXPECT_EQ(c.result, OsThreadPlanStack(c.size, stack, &plan));
    EXPECT_EQ(c.useDefault, plan.useDefault);
    EXPECT_EQ(c.planned, plan.size);
    if (stack) {
      uintptr_t lo = reinterpret_cast<uintptr_t>(stack);
      uintptr_t b = reinterpret_cast<uintptr_t>(plan.base);
      EXPECT_GE(b, lo);
      EXPECT_LE(b + plan.size, lo + c.size);
      EXPECT_EQ(0u, b % 16);
    } else {
      EXPECT_EQ(nullptr, plan.base);
    }
  }
  // A tiny request for an OS stack runs; a caller's block that small does not.
  ThreadProbe probe;
  EXPECT_EQ(0u, OsThreadCreate(ProbeThread, &probe, min - 1, block));
  EXPECT_EQ(0, probe.ran);
  OsThreadId t = OsThreadCreate(ProbeThread, &probe, 1, nullptr);
  ASSERT_NE(0u, t);
  ASSERT_EQ(0, OsThreadJoin(t));
  EXPECT_EQ(1, probe.ran);
}

TEST_F(OsThreadTest, HostHooksDoNothing) {
  EXPECT_EQ(0, OsInit());
  OsTerm();
  OsThreadRelease(OsThreadSelf());
}

}  // namespace
