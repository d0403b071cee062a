// The thread core through its extension entries, called as the bridges would: locked entries
// inside ApiEnter(1) / ApiLeave(1), lock-free ones directly. Runs on both builds; the ARM
// build runs every test with application stacks (fibres) on and off.
#include <gtest/gtest.h>

#include <limits.h>
#include <pthread.h>
#include <setjmp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "bridge/app_lock.h"
#include "bridge/stack_switch.h"
#include "callback/callback_registry.h"
#include "config/config.h"
#include "fibre/fibre.h"
#include "memory/memory.h"
#include "module_table.h"
#include "name_hash.h"
#include "thread/thread_core.h"
#include "locked_entry.h"
#include "thread_state_fixture.h"
#include "../support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;
using Err = std::pair<int32_t, int32_t>;
const uint32_t kThreadExt = NameHash("n7qThread");

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One locked runtime call that does nothing: where a cancelled thread ends.
N7Q_APPCALL int Nothing() { return 0; }
void LockedCall() { Locked(Nothing); }
[[noreturn]] void LockedExit(uint32_t value) {
  ApiEnter(1, reinterpret_cast<void*>(ThreadExit));
  ThreadExit(value);
}
bool OnFibres() { return StackSwitchEnabled() && StackSwitchRunsOnFibre(); }

n7q_test::FakeExtensionError* ext_error;
Err TakeError() {
  Err e{ext_error->code, ext_error->level};
  ext_error->code = 0;
  ext_error->level = -1;
  return e;
}
const Err kNone{0, -1};

std::atomic<int> exit_callbacks{0};
std::atomic<int32_t> exit_callback_thread{0};
N7Q_APPCALL void CountExit() {
  exit_callbacks++;
  exit_callback_thread = ThreadGetCurrent();
}
void (*const kCountExit)() = reinterpret_cast<void (*)()>(CountExit);

N7Q_APPCALL int ReturnArgument(uintptr_t value) { return static_cast<int>(value); }

// Waits, giving the application lock up between looks, until thread id has every bit of
// state set.
void WaitForState(int32_t id, int state) {
  WaitUntil("the thread's state", [&] {
    int now = Locked(ThreadIdState, id);
    return now >= 0 && (now & state) == state;
  });
}

std::atomic<int> release_gate{0};
N7Q_APPCALL int WaitForGate(uintptr_t value) {
  WaitUntil("the release gate", [] { return release_gate.load() != 0; });
  return static_cast<int>(value);
}

// Ends through ThreadExit from a few frames down. The only way out is the exit, which does
// not return: the compiler reads that as endless recursion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int ExitDeep(int depth, uint32_t value) {
  volatile int pad[16];
  pad[0] = depth;
  if (depth == 0) LockedExit(value);
  return ExitDeep(depth - 1, value) + pad[0];
}
#pragma GCC diagnostic pop
N7Q_APPCALL int ExitWithArgument(uintptr_t value) { return ExitDeep(12, static_cast<uint32_t>(value)); }

// Loops on locked calls until it is cancelled; counts its turns.
std::atomic<int> loop_turns{0};
N7Q_APPCALL int LoopUntilCancelled(uintptr_t) {
  for (;;) {
    LockedCall();
    loop_turns++;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class ThreadCoreTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, LoaderHeapInit());
    StackSwitchConfigureValues(static_cast<uint8_t>(GetParam()), 0);
    ASSERT_EQ(0, ModuleStart(kModCallbacks | kModConfig | kModFibre | kModThreadCore));
    ErrorRecordingEnable();
    ext_error = n7q_test::AddFakeExtension(kThreadExt);
    TakeError();
    exit_callbacks = 0;
    exit_callback_thread = 0;
    release_gate = 0;
    loop_turns = 0;
  }
  void TearDown() override {
    release_gate = 1;
    ThreadWaitForOthers();
    ModuleStop(kAllModules);
    n7q_test::ClearFakeExtensions();
    LoaderHeapTerminate();
    StackSwitchConfigureValues(1, 0);
  }
  int32_t Create(ThreadEntry entry, uintptr_t value, void (*callback)() = nullptr, int32_t size = 0) {
    return Locked(ThreadCreate, entry, value, callback, size, static_cast<void*>(nullptr));
  }
  uint32_t JoinValue(int32_t id) {
    uint32_t value = 0xDEAD;
    EXPECT_EQ(0, Locked(ThreadJoin, id, &value));
    return value;
  }
};

TEST_P(ThreadCoreTest, FirstIdsAndTheRotatingSearchStart) {
  EXPECT_EQ(4000, ThreadGetCurrent());
  EXPECT_EQ(1, ThreadGetCount());
  int32_t a = Create(ReturnArgument, 1), b = Create(ReturnArgument, 2);
  EXPECT_EQ(4001, a);
  EXPECT_EQ(4002, b);
  EXPECT_EQ(3, ThreadGetCount());
  JoinValue(a);
  // 4001 is free again, but the search starts past it.
  int32_t c = Create(ReturnArgument, 3);
  EXPECT_EQ(4003, c);
  JoinValue(b);
  JoinValue(c);
  EXPECT_EQ(1, ThreadGetCount());
  EXPECT_EQ(5000, Locked(ThreadLockCreate));
  EXPECT_EQ(6000, Locked(ThreadSemCreate, 0));
}

TEST_P(ThreadCoreTest, TheThirtyThirdLiveObjectOpensASecondChunk) {
  std::vector<int32_t> threads;
  for (int i = 0; i < 31; ++i) threads.push_back(Create(WaitForGate, i));
  EXPECT_EQ(4031, threads.back());
  EXPECT_EQ(4032, Create(WaitForGate, 99));
  threads.push_back(4032);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(5000 + i, Locked(ThreadLockCreate));
  EXPECT_EQ(5032, Locked(ThreadLockCreate));
  // The lock pair finds a lock of the second chunk through the chain, and the lock of the
  // first chunk's same slot is another one; the next slot names nothing.
  EXPECT_EQ(0, ThreadLockAcquire(5032, -1));
  EXPECT_EQ(0, ThreadLockAcquire(5000, 0));
  EXPECT_EQ(0, ThreadLockRelease(5032));
  EXPECT_EQ(1, ThreadLockRelease(5032));
  EXPECT_EQ(Err(1001, 1), TakeError());
  EXPECT_EQ(0, ThreadLockRelease(5000));
  EXPECT_EQ(1, ThreadLockAcquire(5033, 0));
  EXPECT_EQ(Err(1, 2), TakeError());
  for (int i = 0; i < 32; ++i) EXPECT_EQ(6000 + i, Locked(ThreadSemCreate, i));
  EXPECT_EQ(6032, Locked(ThreadSemCreate, 7));
  int32_t count = 0;
  EXPECT_EQ(0, ThreadSemGetValue(6032, &count));
  EXPECT_EQ(7, count);
  EXPECT_EQ(33, ThreadGetCount());
  release_gate = 1;
  for (size_t i = 0; i < threads.size(); ++i) EXPECT_EQ(i < 31 ? i : 99u, JoinValue(threads[i]));
}

TEST_P(ThreadCoreTest, IdsThatNameNothing) {
  int32_t t = Create(WaitForGate, 0);
  int32_t lock = Locked(ThreadLockCreate), sem = Locked(ThreadSemCreate, 1);
  ASSERT_EQ(4001, t);
  struct Row {
    const char* what;
    int (*call)(int32_t id);
    int32_t base;
  };
  const Row rows[] = {
      {"detach", [](int32_t id) { return Locked(ThreadDetach, id); }, 4000},
      {"join", [](int32_t id) { return Locked(ThreadJoin, id, static_cast<uint32_t*>(nullptr)); }, 4000},
      {"cancel", [](int32_t id) { return Locked(ThreadCancel, id); }, 4000},
      {"lock destroy", [](int32_t id) { return Locked(ThreadLockDestroy, id); }, 5000},
      {"lock acquire", [](int32_t id) { return ThreadLockAcquire(id, 0); }, 5000},
      {"lock release", [](int32_t id) { return ThreadLockRelease(id); }, 5000},
      {"sem destroy", [](int32_t id) { return Locked(ThreadSemDestroy, id); }, 6000},
      {"sem wait", [](int32_t id) { return ThreadSemWait(id, 0); }, 6000},
      {"sem post", [](int32_t id) { return ThreadSemPost(id); }, 6000},
      {"sem value", [](int32_t id) {
         int32_t v;
         return ThreadSemGetValue(id, &v);
       }, 6000},
  };
  for (const Row& row : rows) {
    // Below the base (a negative slot in plain C arithmetic), far out, and a free slot of the
    // first chunk.
    for (int32_t id : {row.base - 1, 0, -1, INT_MIN, INT_MAX, row.base + 31, 1000000000, row.base - 32}) {
      EXPECT_EQ(1, row.call(id)) << row.what << " " << id;
      EXPECT_EQ(Err(1, 2), TakeError()) << row.what << " " << id;
    }
  }
  EXPECT_EQ(0, Locked(ThreadLockDestroy, lock));
  EXPECT_EQ(0, Locked(ThreadSemDestroy, sem));
  EXPECT_EQ(1, ThreadLockAcquire(lock, 0));
  EXPECT_EQ(Err(1, 2), TakeError());
  EXPECT_EQ(1, ThreadSemPost(sem));
  EXPECT_EQ(Err(1, 2), TakeError());
  release_gate = 1;
  JoinValue(t);
}

TEST_P(ThreadCoreTest, ExitValuesReachTheJoiner) {
  int32_t returned = Create(ReturnArgument, 41, kCountExit);
  int32_t exited = Create(ExitWithArgument, 0xC0FFEE, kCountExit);
  EXPECT_EQ(41u, JoinValue(returned));
  EXPECT_EQ(0xC0FFEEu, JoinValue(exited));
  // Each exit callback ran once, on its own thread.
  EXPECT_EQ(2, exit_callbacks.load());
  int32_t cancelled = Create(LoopUntilCancelled, 0, kCountExit);
  ASSERT_TRUE(WaitUntil("three turns of the loop", [] { return loop_turns.load() >= 3; }));
  EXPECT_EQ(0, Locked(ThreadCancel, cancelled));
  EXPECT_EQ(0u, JoinValue(cancelled));
  EXPECT_EQ(3, exit_callbacks.load());
  EXPECT_EQ(cancelled, exit_callback_thread.load());
  EXPECT_EQ(1, ThreadGetCount());
}

TEST_P(ThreadCoreTest, JoinAndDetachRules) {
  int32_t t = Create(WaitForGate, 5);
  EXPECT_EQ(0, Locked(ThreadDetach, t));
  EXPECT_EQ(1, Locked(ThreadDetach, t));
  EXPECT_EQ(Err(1, 1), TakeError());
  EXPECT_EQ(1, Locked(ThreadJoin, t, static_cast<uint32_t*>(nullptr)));
  EXPECT_EQ(Err(1, 1), TakeError());
  EXPECT_EQ(2, ThreadGetCount());
  release_gate = 1;
  // A detached thread leaves the count when it finishes.
  EXPECT_TRUE(WaitUntil("the detached thread to leave the count", [] { return ThreadGetCount() == 1; }));

  // A finished joinable thread stays counted until it is joined, once.
  int32_t j = Create(ReturnArgument, 6);
  WaitForState(j, kThreadStateFinished);
  EXPECT_EQ(2, ThreadGetCount());
  EXPECT_EQ(6u, JoinValue(j));
  EXPECT_EQ(1, ThreadGetCount());
  EXPECT_EQ(1, Locked(ThreadJoin, j, static_cast<uint32_t*>(nullptr)));
  EXPECT_EQ(Err(1, 2), TakeError());

  // Detaching a finished thread reaps it at once.
  int32_t f = Create(ReturnArgument, 7);
  WaitForState(f, kThreadStateFinished);
  EXPECT_EQ(0, Locked(ThreadDetach, f));
  EXPECT_EQ(1, ThreadGetCount());
  EXPECT_EQ(1, Locked(ThreadDetach, f));
  EXPECT_EQ(Err(1, 2), TakeError());
}

// While one joiner waits at the OS level, the id belongs to it: a second join and a detach
// find no such id instead of joining or freeing the record again.
std::atomic<uint32_t> first_join_value{0};
std::atomic<int> first_join_rc{-1};
N7Q_APPCALL int JoinTheOther(uintptr_t id) {
  uint32_t value = 0;
  first_join_rc = Locked(ThreadJoin, static_cast<int32_t>(id), &value);
  first_join_value = value;
  return 0;
}

TEST_P(ThreadCoreTest, OneJoinPerThread) {
  int32_t target = Create(WaitForGate, 77);
  int32_t joiner = Create(JoinTheOther, static_cast<uintptr_t>(target));
  WaitForState(target, kThreadStateJoinWaiting);
  EXPECT_EQ(1, Locked(ThreadJoin, target, static_cast<uint32_t*>(nullptr)));
  EXPECT_EQ(Err(1, 2), TakeError());
  EXPECT_EQ(1, Locked(ThreadDetach, target));
  EXPECT_EQ(Err(1, 2), TakeError());
  EXPECT_EQ(1, Locked(ThreadCancel, target));
  EXPECT_EQ(Err(1, 2), TakeError());
  release_gate = 1;
  JoinValue(joiner);
  EXPECT_EQ(0, first_join_rc.load());
  EXPECT_EQ(77u, first_join_value.load());
  EXPECT_EQ(1, ThreadGetCount());
}

TEST_P(ThreadCoreTest, CancelOfSelfAndTwice) {
  EXPECT_EQ(1, Locked(ThreadCancel, ThreadGetCurrent()));
  EXPECT_EQ(Err(1, 1), TakeError());
  int32_t t = Create(WaitForGate, 0);
  EXPECT_EQ(0, Locked(ThreadCancel, t));
  EXPECT_EQ(1, Locked(ThreadCancel, t));
  EXPECT_EQ(Err(3, 1), TakeError());
  // The thread makes no locked call, so the request is never acted on: its own result stays.
  release_gate = 1;
  EXPECT_EQ(0u, JoinValue(t));
}

std::atomic<int> other_rc{-1};
std::atomic<int> other_done{0};
N7Q_APPCALL int ReleaseOthersLock(uintptr_t id) {
  other_rc = ThreadLockRelease(static_cast<int32_t>(id));
  return GetError(kThreadExt);
}
N7Q_APPCALL int TryOthersLock(uintptr_t id) { return ThreadLockAcquire(static_cast<int32_t>(id), 0) * 10000 + GetError(kThreadExt); }

TEST_P(ThreadCoreTest, LockOwnership) {
  int32_t lock = Locked(ThreadLockCreate);
  EXPECT_EQ(0, ThreadLockAcquire(lock, -1));
  EXPECT_EQ(1, ThreadLockAcquire(lock, -1));
  EXPECT_EQ(Err(1001, 1), TakeError());
  EXPECT_EQ(1, ThreadLockAcquire(lock, 0));
  EXPECT_EQ(Err(1001, 1), TakeError());
  // Another thread may neither release it nor take it with a try.
  int32_t t = Create(ReleaseOthersLock, static_cast<uintptr_t>(lock));
  EXPECT_EQ(1001u, JoinValue(t));
  EXPECT_EQ(1, other_rc.load());
  t = Create(TryOthersLock, static_cast<uintptr_t>(lock));
  EXPECT_EQ(11000u, JoinValue(t));
  EXPECT_EQ(0, ThreadLockRelease(lock));
  EXPECT_EQ(1, ThreadLockRelease(lock));
  EXPECT_EQ(Err(1001, 1), TakeError());
  // Now it is free for the other thread.
  t = Create(TryOthersLock, static_cast<uintptr_t>(lock));
  EXPECT_EQ(0u, JoinValue(t));
}

TEST_P(ThreadCoreTest, ThreadsTheCoreDoesNotKnowAreRefusedBothWays) {
  int32_t lock = Locked(ThreadLockCreate);
  int acquire = -1, release = -1;
  std::thread stranger([&] {
    n7q_test::AttachTestThread();
    acquire = ThreadLockAcquire(lock, 0);
    release = ThreadLockRelease(lock);
    EXPECT_EQ(0, ThreadGetCurrent());
    n7q_test::DetachTestThread();
  });
  stranger.join();
  EXPECT_EQ(1, acquire);
  EXPECT_EQ(1, release);
  EXPECT_EQ(Err(1001, 1), TakeError());
  // The lock was never taken.
  EXPECT_EQ(0, ThreadLockAcquire(lock, 0));
  EXPECT_EQ(0, ThreadLockRelease(lock));
}

TEST_P(ThreadCoreTest, TriesAndTimeOuts) {
  int32_t sem = Locked(ThreadSemCreate, 0);
  EXPECT_EQ(1, ThreadSemWait(sem, 0));
  EXPECT_EQ(Err(1000, 0), TakeError());
  auto start = Clock::now();
  EXPECT_EQ(1, ThreadSemWait(sem, 50));
  int64_t waited = MsSince(start);
  EXPECT_GE(waited, 45);
  EXPECT_LT(waited, 500);
  EXPECT_EQ(Err(1000, 0), TakeError());
  EXPECT_EQ(0, ThreadSemPost(sem));
  EXPECT_EQ(0, ThreadSemPost(sem));
  int32_t count = -1;
  EXPECT_EQ(0, ThreadSemGetValue(sem, &count));
  EXPECT_EQ(2, count);
  EXPECT_EQ(0, ThreadSemWait(sem, 0));
  EXPECT_EQ(0, ThreadSemWait(sem, -1));

  int32_t lock = Locked(ThreadLockCreate);
  int32_t holder = Create(TryOthersLock, static_cast<uintptr_t>(lock));
  EXPECT_EQ(0u, JoinValue(holder));  // the finished thread still owns it
  EXPECT_EQ(1, ThreadLockAcquire(lock, 0));
  EXPECT_EQ(Err(1000, 0), TakeError());
  start = Clock::now();
  EXPECT_EQ(1, ThreadLockAcquire(lock, 50));
  waited = MsSince(start);
  EXPECT_GE(waited, 45);
  EXPECT_LT(waited, 500);
  EXPECT_EQ(Err(1000, 0), TakeError());
  // A negative count is no count the OS semaphore can have.
  EXPECT_EQ(0, Locked(ThreadSemCreate, -1));
}

// The stack the thread's application code runs on.
std::atomic<int64_t> seen_stack{0};
N7Q_APPCALL int MeasureStack(uintptr_t) {
  if (StackSwitchEnabled() && StackSwitchRunsOnFibre()) {
    seen_stack = FibreCurrent()->stackSize;
  } else {
    pthread_attr_t attr;
    size_t size = 0;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    seen_stack = static_cast<int64_t>(size);
  }
  return 0;
}

TEST_P(ThreadCoreTest, StackSizes) {
  JoinValue(Create(MeasureStack, 0, nullptr, 5000));
  if (OnFibres()) {
    EXPECT_GE(seen_stack.load(), 5000);
  } else {
    // 5000 rounded up to pages, or the platform's smallest stack when that is more. The C
    // library hands out a cached stack of a finished thread when it is at most four times
    // the size asked for (and the sanitizer adds room of its own), so only the range is sure.
    int64_t planned = std::max<int64_t>(8192, (OsThreadMinimumStack() + 4095) / 4096 * 4096);
    EXPECT_GE(seen_stack.load(), planned);
    EXPECT_LE(seen_stack.load(), 4 * planned);
  }
  JoinValue(Create(MeasureStack, 0));
  EXPECT_EQ(0x8000, seen_stack.load());
  ConfigSet("N7Q", "StackSize", "0x30000", 1);
  JoinValue(Create(MeasureStack, 0));
  EXPECT_EQ(0x30000, seen_stack.load());
}

TEST_P(ThreadCoreTest, DisableThreadsTurnsTheExtensionOff) {
  EXPECT_EQ(0, ThreadExtInit());
  ConfigSet("N7Q", "DisableThreads", "1", 1);
  EXPECT_EQ(1, ThreadExtInit());
  ConfigSet("N7Q", "DisableThreads", "0", 1);
  EXPECT_EQ(0, ThreadExtInit());
  EXPECT_EQ(18u * sizeof(uintptr_t), kThreadExtTableBytes);
  const uint32_t flags[18] = {0, 0, 0x40, 0, 0x50, 0, 0, 0, 0, 0, 0, 0x50, 0x50, 0, 0, 0x40, 0x40, 0x40};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(flags[i], kThreadExtTableFlags[i]) << i;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&ThreadCreate), kThreadExtTable[3]);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&ThreadSemGetValue), kThreadExtTable[17]);
}

// The first creation turns the application lock on and holds it for the creator's bridge.
// The new thread takes the lock as soon as it is free, so the word says nothing once the
// creator has given it back: the creator's own held flag does.
TEST_P(ThreadCoreTest, TheApplicationLockStartsWithTheFirstCreate) {
  EXPECT_EQ(0, AppLockEnabled());
  ApiEnter(1, nullptr);
  EXPECT_EQ(0u, gAppLockWord);
  EXPECT_EQ(0, AppLockHeldByCaller());
  int32_t t = ThreadCreate(ReturnArgument, 1, nullptr, 0, nullptr);
  EXPECT_EQ(1, AppLockEnabled());
  EXPECT_EQ(1, AppLockHeldByCaller());
  EXPECT_NE(0u, __atomic_load_n(&gAppLockWord, __ATOMIC_ACQUIRE));
  ApiLeave(1);
  EXPECT_EQ(0, AppLockHeldByCaller());
  EXPECT_EQ(1u, JoinValue(t));
}

uint32_t LockWord() { return __atomic_load_n(&gAppLockWord, __ATOMIC_ACQUIRE); }

std::atomic<int> entry_started{0};
std::atomic<int> entry_go{0};
N7Q_APPCALL int ReturnWhenLet(uintptr_t value) {
  entry_started = 1;
  WaitUntil("the entry's go", [] { return entry_go.load() != 0; });
  return static_cast<int>(value);
}

// ThreadFinish runs without the lock, so the exit callback must take it before the gate
// gives it up: while main holds the lock, the ending thread's callback cannot run. The
// thread ends only once main holds the lock, and main looks when the thread sleeps on it
// (the word marked 2). On an application stack the callback runs directly, before the
// locked end bookkeeping, so there it has run by then.
TEST_P(ThreadCoreTest, TheExitCallbackWaitsForTheLock) {
  entry_started = 0;
  entry_go = 0;
  int32_t t = Create(ReturnWhenLet, 3, kCountExit);
  ASSERT_TRUE(WaitUntil("the entry to start", [] { return entry_started.load() == 1; }));
  ApiEnter(1, nullptr);
  entry_go = 1;
  ASSERT_TRUE(WaitUntil("a waiter on the lock", [] { return LockWord() == 2; }));
  EXPECT_EQ(OnFibres() ? 1 : 0, exit_callbacks.load());
  ApiLeave(1);
  EXPECT_EQ(3u, JoinValue(t));
  EXPECT_EQ(1, exit_callbacks.load());
}

// A crash report ends the application from the faulting thread, holding the lock exactly
// once: it takes the lock where the fault came without it (application code, a callback
// inside a runtime call, whose function stays on record), and not where the thread holds it
// already (a runtime call behind an inline-locking bridge, which records no function).
enum CrashSite : uintptr_t { kCrashInApp, kCrashInCallback, kCrashInLockedCall };
std::atomic<int> crash_started{0};
std::atomic<int> crash_go{0};
[[noreturn]] void CrashWhenLet() {
  crash_started = 1;
  WaitUntil("the crash's go", [] { return crash_go.load() != 0; });
  ThreadEndApplicationCrashed();
}
N7Q_APPCALL int CrashingCallback(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { CrashWhenLet(); }
N7Q_APPCALL int CallsBack() {
  return CallbackInvoke(reinterpret_cast<AppFunction>(CrashingCallback), 0, 0, 0, 0);
}
N7Q_APPCALL int CrashAt(uintptr_t site) {
  if (site == kCrashInCallback) return Locked(CallsBack);
  if (site == kCrashInLockedCall) AppLockAcquireRaw();  // as the inline lock takes it
  CrashWhenLet();
}

TEST_P(ThreadCoreTest, ACrashedThreadHoldsTheLockOnceWhileEndingTheApplication) {
  for (uintptr_t site : {kCrashInApp, kCrashInCallback, kCrashInLockedCall}) {
    SCOPED_TRACE(testing::Message() << "crash site " << site);
    crash_started = 0;
    crash_go = 0;
    exit_callbacks = 0;
    release_gate = 0;
    ThreadRecord* self = ThreadCurrentRecord();
    auto cancelled = [self] { return __atomic_load_n(&self->cancelRequested, __ATOMIC_ACQUIRE) != 0; };
    // Another thread, outside the loader while it waits, so that it never contends.
    int32_t other = Create(WaitForGate, 0);
    Create(CrashAt, site, kCountExit);
    ASSERT_TRUE(WaitUntil("the crash to start", [] { return crash_started.load() == 1; }));
    if (site == kCrashInLockedCall) {
      crash_go = 1;
    } else {
      // Main holds the lock: the crashed thread must sleep on it (the word marked 2) before
      // it cancels anybody.
      ApiEnter(1, nullptr);
      crash_go = 1;
      ASSERT_TRUE(WaitUntil("a waiter on the lock or the cancellation", [&] { return LockWord() == 2 || cancelled(); }));
      EXPECT_FALSE(cancelled());
      ApiLeave(1);
    }
    // Then it asks every other thread to cancel, main too (main would end at its next
    // locked call, so the test takes the request back, under the lock: the crashed thread
    // marks and reaps under it, and would ask again).
    bool ended = WaitUntil("the cancellation of the others", cancelled);
    EXPECT_TRUE(ended) << "the crashed thread waits for a lock it holds itself";
    if (!ended) AppLockReleaseRaw();  // let it go on, so that the test can end
    ASSERT_TRUE(WaitUntil("the cancellation of the others", cancelled));
    AppLockAcquire();
    self->cancelRequested = 0;
    AppLockRelease();
    // Its exit callback runs once the others are marked.
    EXPECT_TRUE(WaitUntil("the exit callback", [] { return exit_callbacks.load() == 1; }));
    // The other thread was detached and asked to cancel: it leaves the count when it ends;
    // the crashed one is joinable and counts until the end-of-run wait joins it.
    EXPECT_EQ(1, Locked(ThreadCancel, other));
    EXPECT_EQ(Err(3, 1), TakeError());
    EXPECT_EQ(0, AppLockHeldByCaller());
    release_gate = 1;
    EXPECT_TRUE(WaitUntil("two threads in the count", [] { return ThreadGetCount() == 2; }));
    ThreadWaitForOthers();
    EXPECT_EQ(1, ThreadGetCount());
    EXPECT_EQ(0u, LockWord());
  }
}

// A cancellation that arrives while a creation gives the lock up (reaping) stops the
// creation: a thread made after the end-of-run walk would never be asked to cancel.
std::atomic<int32_t> made_while_cancelled{-1};
N7Q_APPCALL int CreateOnceCancelled(uintptr_t) {
  WaitUntil("the cancellation request", [] { return ThreadCancelPending() != 0; });
  // Called past the entry's cancellation point, as when the request came during the reaping.
  AppLockAcquire();
  made_while_cancelled = ThreadCreate(ReturnArgument, 1, nullptr, 0, nullptr);
  AppLockRelease();
  LockedCall();
  return 0;
}

TEST_P(ThreadCoreTest, AThreadAskedToCancelMakesNoThreads) {
  int32_t t = Create(CreateOnceCancelled, 0);
  EXPECT_EQ(0, Locked(ThreadCancel, t));
  EXPECT_EQ(0u, JoinValue(t));
  EXPECT_EQ(0, made_while_cancelled.load());
  EXPECT_EQ(1, ThreadGetCount());
}

// The end of a run: every other thread is detached and cancelled; the wait has no limit.
TEST_P(ThreadCoreTest, TheEndOfARunCancelsAndWaits) {
  int32_t loops[3];
  for (int32_t& id : loops) id = Create(LoopUntilCancelled, 0, kCountExit);
  int32_t finished = Create(ReturnArgument, 9);
  ASSERT_TRUE(WaitUntil("six turns of the loops", [] { return loop_turns.load() >= 6; }));
  ThreadWaitForOthers();
  EXPECT_EQ(1, ThreadGetCount());
  EXPECT_EQ(3, exit_callbacks.load());
  for (int32_t id : loops) {
    EXPECT_EQ(1, Locked(ThreadJoin, id, static_cast<uint32_t*>(nullptr)));
    EXPECT_EQ(Err(1, 2), TakeError());
  }
  EXPECT_EQ(1, Locked(ThreadJoin, finished, static_cast<uint32_t*>(nullptr)));
}

// After the main thread's own ThreadExit the others run on undisturbed until they end.
jmp_buf unwound;
[[noreturn]] void UnwindToTest() { longjmp(unwound, 1); }
std::atomic<int> cancelled_seen{0};
N7Q_APPCALL int RunOnAWhile(uintptr_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  cancelled_seen = ThreadCancelPending();
  LockedCall();
  return 11;
}

TEST_P(ThreadCoreTest, AfterTheMainThreadsExitTheOthersEndOnTheirOwn) {
  const ThreadHooks hooks = {.unwindToLoader = UnwindToTest};
  ThreadSetHooks(&hooks);
  int32_t a = Create(RunOnAWhile, 80, kCountExit);
  int32_t b = Create(RunOnAWhile, 120, kCountExit);
  Locked(ThreadDetach, b);
  if (setjmp(unwound) == 0) LockedExit(0);
  ThreadSetHooks(nullptr);
  auto start = Clock::now();
  ThreadWaitForOthers();
  EXPECT_GE(MsSince(start), 60);
  EXPECT_EQ(0, cancelled_seen.load());
  EXPECT_EQ(2, exit_callbacks.load());
  EXPECT_EQ(1, ThreadGetCount());
  (void)a;
}

// Wake-ups: one pending at most per thread; the yield-until-event nesting makes it an
// interrupt too.
TEST_P(ThreadCoreTest, WakeAllPostsEachWaitSemaphoreOnce) {
  ThreadRuntimeState* rs = ThreadRuntimeStateGet();
  ASSERT_NE(nullptr, rs);
  ThreadClearWakePosted();
  ThreadWakeAll();
  ThreadWakeAll();
  int32_t count = 0;
  OsSemaphoreGetValue(rs->waitSemaphore, &count);
  EXPECT_EQ(1, count);
  EXPECT_EQ(0, rs->yieldInterrupt);
  rs->yieldUntilEventNesting = 1;
  ThreadWake(ThreadCurrentRecord());
  EXPECT_EQ(1, rs->yieldInterrupt);
  rs->yieldUntilEventNesting = 0;
  rs->yieldInterrupt = 0;
  OsSemaphoreWait(rs->waitSemaphore, 0);
}

TEST_P(ThreadCoreTest, CallWithArgsPassesTwelveWords) {
  auto sum = [](uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e, uintptr_t f, uintptr_t g,
                uintptr_t h, uintptr_t i, uintptr_t j, uintptr_t k, uintptr_t l) -> uint64_t {
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i + 10 * j + 11 * k + 12 * l;
  };
  uint64_t (*f)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                uintptr_t, uintptr_t, uintptr_t) = sum;
  EXPECT_EQ(650u, CallWithArgs(reinterpret_cast<void*>(f), 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
  EXPECT_EQ(1u + 4u, CallWithArgs(reinterpret_cast<void*>(f), 2, 1, 2));
}

INSTANTIATE_TEST_SUITE_P(AppStacks, ThreadCoreTest, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param ? "on" : "off"; });

}  // namespace
