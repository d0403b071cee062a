// The shared code on a host without threads or page protection: one error record and yield
// byte for the process, no thread core, no thread-local keys, mutexes or semaphores, an
// unlocked loader heap, game heaps from the host's regions, plain blocks in place of guarded
// ones, and an entry run on the loader's own stack that an early end jumps back out of.
// Each form is also checked with the threaded host's traits, whose forms stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "bridge/stack_switch.h"
#include "callback/callback_registry.h"
#include "device/device_module.h"
#include "device/device_state.h"
#include "error_state.h"
#include "gl/gl_entries.h"
#include "host/host_memory.h"
#include "host/host_thread.h"
#include "host_fake_control.h"
#include "posix_traits.h"
#include "image/image_loader.h"
#include "memory/binned_heap.h"
#include "memory/memory.h"
#include "module_table.h"
#include "startup/loader_hooks.h"
#include "startup/loader_state.h"
#include "timer/timer.h"

namespace {

// The thread objects the shared code asked of the host since the last reset (its memory
// calls the fake host counts: n7q_test::memory_calls).
struct HostCalls {
  int mutexes, semaphores, tlsKeys;
} host_calls;

// The threaded host's operations, counting the objects made.
HostThreadOps counting_threads;
int CountedMutexInit(HostMutexRecord* mutex) {
  host_calls.mutexes++;
  return kHostThreadOps.mutexInit(mutex);
}
int CountedSemaphoreInit(HostSemaphoreRecord* semaphore, int32_t count) {
  host_calls.semaphores++;
  return kHostThreadOps.semaphoreInit(semaphore, count);
}
uint32_t CountedTlsKeyCreate() {
  host_calls.tlsKeys++;
  return kHostThreadOps.tlsKeyCreate();
}

// The threaded host's traits, with its thread objects counted.
void UseCountingThreads() {
  counting_threads = kHostThreadOps;
  counting_threads.mutexInit = CountedMutexInit;
  counting_threads.semaphoreInit = CountedSemaphoreInit;
  counting_threads.tlsKeyCreate = CountedTlsKeyCreate;
  n7q_test::host_traits.threads = &counting_threads;
}

// loader_wince's facts.
void UseThreadlessTraits() {
  n7q_test::host_traits.threads = nullptr;
  n7q_test::host_traits.guardedMemory = 0;
  n7q_test::host_traits.loaderHeapBytes = 30000;
  n7q_test::host_traits.soundRecord = nullptr;
  n7q_test::host_traits.directEntry = 1;
}

class ThreadlessHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::TraitsReset();
    UseCountingThreads();
    host_calls = HostCalls{};
    n7q_test::MemoryFakeReset();
    MemoryReportSinkSet([](const char*) {});
  }
  void TearDown() override {
    ModuleStop(kAllModules);
    DeviceStateGet()->appRunningFlag = 0;
    MemoryReportSinkSet(nullptr);
    n7q_test::MemoryFakeReset();
    n7q_test::TraitsReset();
  }
};

// Errors and brackets of one thread are the other's on a host without threads; with threads
// a thread without a record of its own records nothing.
TEST_F(ThreadlessHostTest, OneErrorRecordServesEveryThread) {
  for (uint8_t threads : {0, 1}) {
    SCOPED_TRACE(threads ? "threads" : "no threads");
    n7q_test::TraitsReset();
    UseCountingThreads();
    if (!threads) UseThreadlessTraits();
    ASSERT_EQ(0, ModuleStart(kModDeviceCore));
    if (threads) {
      ASSERT_EQ(nullptr, ThreadRuntimeStateGet()) << "the device core makes no thread's record";
      ASSERT_NE(nullptr, ThreadRuntimeStateCreate());
    }
    ErrorRecordingEnable();
    std::thread other([] {
      SetError(kErrFile, 7, kErrorLevelFailed);
      InternalCallBegin();
    });
    other.join();
    ThreadRuntimeState* mine = ThreadRuntimeStateGet();
    EXPECT_EQ(threads ? 0 : 7, GetError(kErrFile));
    EXPECT_EQ(threads ? 1 : 0, mine->errorRecordingCount);
    EXPECT_EQ(threads ? 0 : 1, mine->internalCallDepth);
    if (!threads) InternalCallEnd();
    ErrorRecordingDisable();
    if (threads) ThreadRuntimeStateDestroy();
    ModuleStop(kAllModules);
  }
}

TEST_F(ThreadlessHostTest, TheRecordIsFreshForEachDeviceStart) {
  UseThreadlessTraits();
  ASSERT_EQ(0, ModuleStart(kModDeviceCore));
  ErrorRecordingEnable();
  SetError(kErrSocket, 3, kErrorLevelFailed);
  ThreadRuntimeStateGet()->yieldInterrupt = 1;
  ModuleStop(kAllModules);
  ASSERT_EQ(0, ModuleStart(kModDeviceCore));
  EXPECT_EQ(0, PeekError(kErrSocket, nullptr));
  EXPECT_EQ(0, ThreadRuntimeStateGet()->errorRecordingCount);
  EXPECT_EQ(0, ThreadRuntimeStateGet()->yieldInterrupt);
}

// An event raised on a host thread interrupts the application's wait for events.
TEST_F(ThreadlessHostTest, TheYieldByteIsTheProcesss) {
  UseThreadlessTraits();
  ASSERT_EQ(0, ModuleStart(kModDeviceCore));
  ThreadRuntimeState* app = ThreadRuntimeStateGet();
  app->yieldUntilEventNesting = 1;
  DeviceStateGet()->appRunningFlag = 1;
  std::thread host([] { DeviceEventWake(); });
  host.join();
  EXPECT_EQ(1, app->yieldInterrupt);
}

// Without a thread core a yield's waits are the host's sleep slices alone, and they pass the
// time asked for; each poll moves the clock too, so a yield that never sleeps still ends.
TEST_F(ThreadlessHostTest, YieldWaitsInHostSlices) {
  UseThreadlessTraits();
  n7q_test::ticks_ms = 5000;
  ASSERT_EQ(0, LoaderHeapInit());
  ASSERT_EQ(0, ModuleStart(kModTimer | kModCallbacks | kModThreadCore));
  DeviceStateGet()->appRunningFlag = 1;
  n7qDeviceYield(0);
  n7q_test::sleep_slices.clear();
  n7q_test::on_poll = [](int64_t) { n7q_test::ticks_ms += 1; };
  n7qDeviceYield(40);
  n7q_test::on_poll = nullptr;
  int slept = 0;
  for (int slice : n7q_test::sleep_slices) slept += slice;
  EXPECT_GE(slept, 30) << n7q_test::sleep_slices.size() << " slices";
  for (int slice : n7q_test::sleep_slices) EXPECT_LE(slice, 5);
  ModuleStop(kAllModules);
  LoaderHeapTerminate();
}

// The modules an image run needs, started with the real rows.
constexpr uint32_t kRunModules = kModCallbacks | kModFibre | kModThreadCore | kModMemory;

TEST_F(ThreadlessHostTest, NoThreadCoreAndNoThreadObjects) {
  for (uint8_t threads : {0, 1}) {
    SCOPED_TRACE(threads ? "threads" : "no threads");
    n7q_test::TraitsReset();
    UseCountingThreads();
    if (!threads) UseThreadlessTraits();
    host_calls = HostCalls{};
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kRunModules));
    EXPECT_EQ(0, GLEntriesInit());
    EXPECT_EQ(threads, ModuleIsStarted(kModThreadCore));
    EXPECT_EQ(1, ModuleIsStarted(kModCallbacks)) << "the callbacks start without their locks";
    EXPECT_EQ(1, ModuleIsStarted(kModFibre));
    EXPECT_EQ(1, ModuleIsStarted(kModMemory));
    int made = host_calls.mutexes + host_calls.semaphores + host_calls.tlsKeys;
    if (threads) {
      EXPECT_GT(host_calls.mutexes, 0);
      EXPECT_GT(host_calls.semaphores, 0);
      EXPECT_GT(host_calls.tlsKeys, 0);
    } else {
      EXPECT_EQ(0, made) << host_calls.mutexes << " mutexes, " << host_calls.semaphores << " semaphores, "
                         << host_calls.tlsKeys << " keys";
    }
    GLEntriesStop();
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
  }
}

std::vector<std::string> handled;

N7Q_APPCALL int Handler(uintptr_t data, uintptr_t user, uintptr_t, uintptr_t) {
  handled.push_back(std::string(reinterpret_cast<const char*>(data)) + ":" + std::to_string(user));
  return 0;
}

// Without locks the queue still takes posts in order and hands them out.
TEST_F(ThreadlessHostTest, CallbacksQueueAndDispatchWithoutLocks) {
  UseThreadlessTraits();
  ASSERT_EQ(0, LoaderHeapInit());
  ASSERT_EQ(0, ModuleStart(kModCallbacks));
  DeviceStateGet()->appRunningFlag = 1;
  handled.clear();
  ASSERT_EQ(0, CallbackRegister(kErrFile, 10, 4, Handler, 9, 0, 0, 1));
  char first[] = "first", second[] = "second";
  ASSERT_EQ(0, CallbackPost(kErrFile, 4, first, sizeof(first), 0, 0, nullptr, 0));
  ASSERT_EQ(0, CallbackPost(kErrFile, 4, second, sizeof(second), 0, 0, nullptr, 0));
  EXPECT_EQ(1, CallbackQueuePending());
  EXPECT_TRUE(handled.empty()) << "posts wait for the drain";
  CallbackDrainQueue();
  EXPECT_EQ((std::vector<std::string>{"first:9", "second:9"}), handled);
  EXPECT_EQ(0, CallbackQueuePending());
  EXPECT_EQ(0, host_calls.mutexes);
  ModuleStop(kAllModules);
  LoaderHeapTerminate();
}

TEST_F(ThreadlessHostTest, LoaderHeapHasNoLockAndTheHostsRegion) {
  UseThreadlessTraits();
  ASSERT_EQ(0, LoaderHeapInit());
  MemoryState* m = MemoryStateGet();
  EXPECT_EQ(30000u, m->loaderHeap->regionSize);
  EXPECT_EQ(nullptr, m->loaderHeapLock);
  EXPECT_EQ(0u, m->threadKey);
  void* block = LoaderHeapAlloc(20000);
  ASSERT_NE(nullptr, block);
  EXPECT_TRUE(BinnedHeapOwns(m->loaderHeap, block)) << "served from the region";
  LoaderHeapFree(block);
  EXPECT_EQ(0, host_calls.mutexes + host_calls.tlsKeys);
  LoaderHeapTerminate();
}

// The configured heaps come from the host's regions, are given back to it, and a refused
// region leaves the module unstarted with the out-of-memory flag set.
TEST_F(ThreadlessHostTest, GameHeapsAreHostRegions) {
  UseThreadlessTraits();
  ASSERT_EQ(0, LoaderHeapInit());
  ASSERT_EQ(0, ModuleStart(kModMemory));
  // Heaps 0 and 7 exist without settings.
  EXPECT_EQ(2, n7q_test::memory_calls.regionAllocs);
  EXPECT_EQ(0, n7q_test::memory_calls.alignedAllocs);
  EXPECT_EQ(0, n7q_test::memory_calls.protects);
  EXPECT_EQ(nullptr, GuardedFind(reinterpret_cast<uintptr_t>(MemoryStateGet()->heaps[0].block)));
  // The current heap is the process's: chosen on one thread, used on another.
  EXPECT_EQ(0, n7qMemorySetInt(kMemPropCurrentHeap, 7));
  void* block = nullptr;
  std::thread other([&block] { block = n7qMallocBase(1000); });
  other.join();
  ASSERT_NE(nullptr, block);
  EXPECT_TRUE(BinnedHeapOwns(MemoryStateGet()->heaps[7].binned, block)) << "served by heap 7";
  n7qFreeBase(block);
  ModuleStop(kModMemory);
  EXPECT_EQ(2, n7q_test::memory_calls.regionFrees);

  n7q_test::MemoryFakeReset();
  n7q_test::memory_refuse = [](n7q_test::FakeMemoryRole role, uint32_t) {
    return role == n7q_test::kFakeMemoryRegionAlloc ? 1 : 0;
  };
  MemoryOutOfMemoryFlagClear();
  EXPECT_EQ(1, MemoryInit());
  EXPECT_EQ(1, MemoryOutOfMemoryFlag());
  EXPECT_EQ(0, ModuleIsStarted(kModMemory));
  MemoryOutOfMemoryFlagClear();
  LoaderHeapTerminate();
}

// With page protection the heaps stay guarded blocks: reserved address space, inaccessible a
// page below and above.
TEST_F(ThreadlessHostTest, GameHeapsAreGuardedWithPageProtection) {
  ASSERT_EQ(0, LoaderHeapInit());
  ASSERT_EQ(0, ModuleStart(kModMemory | kModThreadCore));
  EXPECT_EQ(0, n7q_test::memory_calls.regionAllocs);
  EXPECT_EQ(0, n7q_test::memory_calls.alignedAllocs);
  EXPECT_EQ(2, n7q_test::memory_calls.reserves);
  EXPECT_NE(nullptr, GuardedFind(reinterpret_cast<uintptr_t>(MemoryStateGet()->heaps[0].block)));
  ModuleStop(kAllModules);
  EXPECT_EQ(2, n7q_test::memory_calls.releases) << "given back as they were made";
  LoaderHeapTerminate();
}

// Code, stacks, surfaces and the debug heap ask for guarded blocks: without page protection
// they get plain memory and nothing is protected or recorded.
TEST_F(ThreadlessHostTest, PlainBlocksInPlaceOfGuardedOnes) {
  UseThreadlessTraits();
  MemoryOutOfMemoryFlagClear();
  void* block = n7qMallocOSGuarded(100, "Surface", 0);
  ASSERT_NE(nullptr, block);
  static_cast<uint8_t*>(block)[99] = 1;
  void* code = MemoryCodeAlloc(5000);
  ASSERT_NE(nullptr, code);
  static_cast<uint8_t*>(code)[4999] = 1;
  EXPECT_EQ(0, MemoryProtect(code, 5000, kHostMemoryRead | kHostMemoryExecute)) << "nothing to change";
  EXPECT_EQ(nullptr, GuardedFind(reinterpret_cast<uintptr_t>(block)));
  EXPECT_EQ(nullptr, MemoryStateGet()->guarded);
  EXPECT_EQ(0, n7q_test::memory_calls.alignedAllocs);
  EXPECT_EQ(0, n7q_test::memory_calls.protects);
  EXPECT_EQ(0, MemoryOutOfMemoryFlag());
  // Given back to the allocator that made them (the sanitizer checks the pairing).
  GuardedFree(block);
  MemoryCodeFree(code);

  n7q_test::TraitsReset();
  void* guarded = n7qMallocOSGuarded(100, "Surface", 0);
  ASSERT_NE(nullptr, guarded);
  EXPECT_NE(nullptr, GuardedFind(reinterpret_cast<uintptr_t>(guarded)));
  EXPECT_EQ(1, n7q_test::memory_calls.alignedAllocs);
  EXPECT_EQ(2, n7q_test::memory_calls.protects);
  GuardedFree(guarded);
}

std::vector<std::string> entry_log;
uintptr_t entry_frame;

N7Q_APPCALL int EndingEntry(int) {
  entry_frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  entry_log.push_back("entered");
  n7qDeviceExit(5);
  entry_log.push_back("after exit");
  return 0;
}

// With StackSwitch 0 the entry runs on the loader's stack and the application's exit comes
// back into the run, which then ends as a returned entry does.
TEST_F(ThreadlessHostTest, DeviceExitJumpsBackToTheRun) {
  UseThreadlessTraits();
  LoaderHooksInstall();
  ASSERT_EQ(0, LoaderHeapInit());
  ASSERT_EQ(0, ModuleStart(kModCallbacks | kModFibre | kModThreadCore));
  StackSwitchConfigureValues(0, 0);
  ImageContext image = {};
  image.codeBase = reinterpret_cast<uint8_t*>(&EndingEntry);
  entry_log.clear();
  int recording = ThreadRuntimeStateGet()->errorRecordingCount;
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(0, AppRun(&image));
    EXPECT_EQ(5, DeviceStateGet()->appExitCode);
    EXPECT_EQ(0, DeviceStateGet()->appRunningFlag);
    EXPECT_EQ(recording, ThreadRuntimeStateGet()->errorRecordingCount) << "the run's recording bracket closed";
  }
  EXPECT_EQ((std::vector<std::string>{"entered", "entered"}), entry_log);
  EXPECT_LT(here - entry_frame, 64u * 1024) << "the entry ran just below the run on the same stack";
  StackSwitchConfigureValues(1, 0);
  ModuleStop(kAllModules);
  LoaderHeapTerminate();
}

}  // namespace
