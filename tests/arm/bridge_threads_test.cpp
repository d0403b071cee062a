// Bridges on several threads: lock-free slots while another thread holds the application
// lock, cancellation at a locked entry, each thread's fast bridges using only its own loader
// stack, and per-thread foreign-stack marks.
#include <gtest/gtest.h>
#include <pthread.h>
#include <setjmp.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "thread_state_fixture.h"
#include "../support/wait_until.h"
#include "arm_app_support.h"
#include "bridge/app_lock.h"
#include "bridge/bridge.h"
#include "n7q_abi.h"
#include "os/cache_flush.h"
#include "thread/thread_local_record.h"

namespace {

uintptr_t Here() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

// An application thread as the thread core would set it up: its local record, stack record
// and an application stack of its own.
struct AppThread {
  ThreadRecord thread{};
  ThreadLocalRecord local{};
  StackSwitchRecord stackRecord{};
  uint8_t* stack = nullptr;
  uint32_t size = 0;

  explicit AppThread(uint32_t stackSize) : size(stackSize) {
    stack = static_cast<uint8_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  }
  ~AppThread() { munmap(stack, size); }
  // On the thread itself.
  void Attach() {
    local.thread = &thread;
    ThreadLocalSet(&local);
    StackSwitchRecordAttach(&stackRecord);
    StackSwitchSetAppStack(reinterpret_cast<uintptr_t>(stack), Top());
  }
  uintptr_t Top() const { return reinterpret_cast<uintptr_t>(stack) + size; }
  bool OnApp(uintptr_t p) const { return p >= reinterpret_cast<uintptr_t>(stack) && p < Top(); }
};

class BridgeThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, AppLockCreate());
    AppLockSetEnabled(1);
    StackSwitchConfigureValues(1, 0);
  }
  void TearDown() override {
    AppLockSetEnabled(0);
    AppLockDestroy();
  }
  uintptr_t Stub(int slot, BridgeId id, const void* function) { return stubs_.Set(slot, id, function); }
  StubBlock stubs_;
};

typedef N7Q_APPCALL uint32_t (*AppFn)(uint32_t);

std::atomic<int> gCalls{0};
N7Q_APPCALL uint32_t CountCall(uint32_t x) {
  gCalls++;
  return x + 1;
}


struct StubCalls {
  uintptr_t stubs[4];
  int count;
  std::atomic<int>* done;
};

uint32_t CallStubs(void* arg) {
  StubCalls* c = static_cast<StubCalls*>(arg);
  for (int i = 0; i < c->count; ++i) {
    reinterpret_cast<AppFn>(c->stubs[i])(i);
    ++*c->done;
  }
  return 0;
}

TEST_F(BridgeThreads, LockFreeSlotsProceedWhileTheLockIsHeld) {
  uintptr_t fastFree = Stub(0, kBridgeFastWord, reinterpret_cast<const void*>(&CountCall));
  uintptr_t switchFree = Stub(1, kBridgeSwitchWord, reinterpret_cast<const void*>(&CountCall));
  uintptr_t fastLocked = Stub(2, kBridgeFastLockedWord, reinterpret_cast<const void*>(&CountCall));
  uintptr_t switchLocked = Stub(3, kBridgeSwitchLockedWord, reinterpret_cast<const void*>(&CountCall));
  gCalls = 0;
  AppLockAcquire();  // another thread is inside the loader
  std::atomic<int> done{0};
  AppThread app(16384);
  std::thread worker([&] {
    app.Attach();
    StubCalls free{{fastFree, switchFree}, 2, &done};
    RunOnStack(CallStubs, &free, app.Top() - 64);
    StubCalls locked{{fastLocked, switchLocked}, 2, &done};
    RunOnStack(CallStubs, &locked, app.Top() - 64);
  });
  EXPECT_TRUE(WaitUntil("both threads to finish", [&] { return done == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(2, done.load());  // the locked slot waits for the lock
  EXPECT_EQ(2u, gAppLockWord);
  AppLockRelease();
  worker.join();
  EXPECT_EQ(4, done.load());
  EXPECT_EQ(4, gCalls.load());
  EXPECT_EQ(0u, gAppLockWord);
}

// Locked bridges under contention: the inline lock's slow paths keep the arguments and the
// result, and the function runs under mutual exclusion.
volatile uint32_t gSharedCounter;
N7Q_APPCALL uint32_t Bump(uint32_t x) {
  uint32_t v = gSharedCounter;
  if ((x & 31) == 0) std::this_thread::yield();
  gSharedCounter = v + 1;
  return x * 3 + 1;
}

struct BumpRun {
  uintptr_t stubs[2];
  int rounds;
  std::atomic<int>* wrong;
};
uint32_t BumpCalls(void* arg) {
  BumpRun* run = static_cast<BumpRun*>(arg);
  for (int i = 0; i < run->rounds; ++i) {
    uint32_t x = static_cast<uint32_t>(i) * 7 + 5;
    if (reinterpret_cast<AppFn>(run->stubs[i & 1])(x) != x * 3 + 1) ++*run->wrong;
  }
  return 0;
}

TEST_F(BridgeThreads, LockedBridgesSerialiseThreads) {
  gSharedCounter = 0;
  std::atomic<int> wrong{0};
  const int kThreads = 4, kRounds = 3000;
  BumpRun run{{Stub(0, kBridgeFastLockedWord, reinterpret_cast<const void*>(&Bump)),
               Stub(1, kBridgeSwitchLockedWord, reinterpret_cast<const void*>(&Bump))},
              kRounds, &wrong};
  std::vector<std::unique_ptr<AppThread>> apps;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) apps.emplace_back(new AppThread(16384));
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      apps[t]->Attach();
      RunOnStack(BumpCalls, &run, apps[t]->Top() - 64);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(0, wrong.load());
  EXPECT_EQ(static_cast<uint32_t>(kThreads * kRounds), gSharedCounter);
  EXPECT_EQ(0u, gAppLockWord);
}

// Cancellation through a real locked bridge: the thread ends in the entry bookkeeping, before
// the function runs. The test's exit jumps back to the thread's start as the thread core's
// exit would leave the thread.
thread_local jmp_buf* tExitJump;
void JumpOut(uint32_t) {
  AppLockRelease();
  longjmp(*tExitJump, 1);
}

TEST_F(BridgeThreads, CancelledThreadEndsAtItsNextLockedEntry) {
  uintptr_t lockFree = Stub(0, kBridgeSwitchWord, reinterpret_cast<const void*>(&CountCall));
  uintptr_t locked = Stub(1, kBridgeSwitchLockedWord, reinterpret_cast<const void*>(&CountCall));
  gCalls = 0;
  ApiSetCancelExit(JumpOut);
  AppThread app(16384);
  bool ended = false;
  std::atomic<int> done{0};
  std::thread worker([&] {
    app.Attach();
    app.thread.cancelRequested = 1;
    jmp_buf exitJump;
    tExitJump = &exitJump;
    if (setjmp(exitJump) == 0) {
      StubCalls calls{{lockFree, locked}, 2, &done};
      RunOnStack(CallStubs, &calls, app.Top() - 64);
    } else {
      ended = true;
    }
  });
  worker.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(1, done.load());   // the lock-free call was made and returned
  EXPECT_EQ(1, gCalls.load()); // the locked one never reached its function
  EXPECT_EQ(1, app.thread.cancelActed);
  EXPECT_EQ(0u, gAppLockWord);
  ApiSetCancelExit(nullptr);
}

// Each thread's fast bridge runs its function just below that thread's own loaderSp.
std::atomic<int> gForeignRuns{0};
N7Q_APPCALL uint32_t CheckOwnLoaderStack(uint32_t x) {
  uintptr_t sp = Here();
  uintptr_t loaderSp = StackSwitchRecordCurrent()->loaderSp;
  if (!(sp < loaderSp && loaderSp - sp < 4096)) gForeignRuns++;
  return x;
}

struct Spin {
  uintptr_t stub;
  int rounds;
};
uint32_t SpinCalls(void* arg) {
  Spin* s = static_cast<Spin*>(arg);
  for (int i = 0; i < s->rounds; ++i) reinterpret_cast<AppFn>(s->stub)(i);
  return 0;
}

TEST_F(BridgeThreads, FastBridgesUseOnlyTheirOwnThreadsLoaderStack) {
  for (BridgeId id : {kBridgeFastWord, kBridgeFastLockedWord}) {
    SCOPED_TRACE(BridgeName(id));
    gForeignRuns = 0;
    Spin spin{Stub(0, id, reinterpret_cast<const void*>(&CheckOwnLoaderStack)), 3000};
    AppThread a(16384), b(16384), c(16384);
    auto body = [&](AppThread* t) {
      t->Attach();
      RunOnStack(SpinCalls, &spin, t->Top() - 64);
    };
    std::thread ta(body, &a), tb(body, &b), tc(body, &c);
    ta.join();
    tb.join();
    tc.join();
    EXPECT_EQ(0, gForeignRuns.load());
  }
}

// The mixer and the recording reader mark their stacks at the same time; each mark holds for
// its own thread only.
uintptr_t gSeenSp;
N7Q_APPCALL uint32_t RecordSp(uint32_t x) {
  gSeenSp = Here();
  return x;
}

// A thread the loader never registered (an audio or name-lookup thread) calling through a
// fast bridge stays on its own stack.
TEST_F(BridgeThreads, UnregisteredThreadFastCallStaysInPlace) {
  uintptr_t stub = Stub(0, kBridgeFastLockedWord, reinterpret_cast<const void*>(&RecordSp));
  uintptr_t frame = 0;
  uint32_t result = 0;
  std::thread t([&] {
    frame = Here();
    result = reinterpret_cast<AppFn>(stub)(41);
  });
  t.join();
  EXPECT_EQ(41u, result);
  EXPECT_LT(frame - gSeenSp, 4096u);
}

TEST_F(BridgeThreads, ForeignMarksArePerThread) {
  uintptr_t stub = Stub(0, kBridgeSwitchWord, reinterpret_cast<const void*>(&RecordSp));
  static uint8_t wrongStack[8192] __attribute__((aligned(8)));
  std::atomic<int> stage{0};
  uintptr_t markAt = 0;
  std::thread mixer([&] {
    // A record with a loader stack it must not be moved to while it runs marked.
    AppThread self(4096);
    self.Attach();
    StackSwitchSetAppStack(0, 0);
    StackSwitchSetLoaderSp(reinterpret_cast<uintptr_t>(wrongStack) + sizeof(wrongStack));
    int local = 0;
    markAt = reinterpret_cast<uintptr_t>(&local);
    StackSwitchSetForeignMark(&local);
    stage = 1;
    WaitUntil("the recorder's mark", [&] { return stage == 2; });
    reinterpret_cast<AppFn>(stub)(5);
    stage = 3;
  });
  std::thread recorder([&] {
    WaitUntil("the mixer's mark", [&] { return stage == 1; });
    int local = 0;
    StackSwitchSetForeignMark(&local);
    stage = 2;
  });
  mixer.join();
  recorder.join();
  EXPECT_EQ(3, stage.load());
  EXPECT_LT(markAt - gSeenSp, 4096u);  // stayed on the mixer's own stack, just below its mark
}

}  // namespace
