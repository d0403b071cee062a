// The thread extension when the host's thread operations fail: creations give 0 and leave
// the pools and the count as they were; a failed semaphore post is reported as (9, 1). The
// fake host's traits carry a copy of the threaded host's operations whose creations and
// posts fail on demand.
#include <gtest/gtest.h>

#include "bridge/app_lock.h"
#include "host/host_thread.h"
#include "host_fake_control.h"
#include "memory/memory.h"
#include "module_table.h"
#include "name_hash.h"
#include "posix_traits.h"
#include "thread/thread_core.h"
#include "thread_state_fixture.h"

namespace {

// Which host operations fail next.
int fail_thread_create, fail_mutex_create, fail_semaphore_create, fail_semaphore_post;

HostThreadOps failing_threads;
uintptr_t FailingThreadCreate(void* (*start)(void*), void* argument, void* stack, uint32_t size) {
  return fail_thread_create ? 0 : kHostThreadOps.threadCreate(start, argument, stack, size);
}
int FailingMutexInit(HostMutexRecord* mutex) {
  return fail_mutex_create ? 1 : kHostThreadOps.mutexInit(mutex);
}
int FailingSemaphoreInit(HostSemaphoreRecord* semaphore, int32_t count) {
  return fail_semaphore_create ? 1 : kHostThreadOps.semaphoreInit(semaphore, count);
}
int FailingSemaphorePost(HostSemaphoreRecord* semaphore) {
  return fail_semaphore_post ? 1 : kHostThreadOps.semaphorePost(semaphore);
}

void UseFailingThreads() {
  failing_threads = kHostThreadOps;
  failing_threads.threadCreate = FailingThreadCreate;
  failing_threads.mutexInit = FailingMutexInit;
  failing_threads.semaphoreInit = FailingSemaphoreInit;
  failing_threads.semaphorePost = FailingSemaphorePost;
  n7q_test::host_traits.threads = &failing_threads;
}

}  // namespace

namespace {

using Err = std::pair<int32_t, int32_t>;

N7Q_APPCALL int ReturnSeven(uintptr_t) { return 7; }

class ThreadFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFailingThreads();
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModCallbacks | kModConfig | kModFibre | kModThreadCore));
    ErrorRecordingEnable();
    ext = n7q_test::AddFakeExtension(NameHash("n7qThread"));
  }
  void TearDown() override {
    fail_thread_create = fail_mutex_create = fail_semaphore_create = fail_semaphore_post = 0;
    ThreadWaitForOthers();
    ModuleStop(kAllModules);
    n7q_test::ClearFakeExtensions();
    LoaderHeapTerminate();
    n7q_test::TraitsReset();
  }
  Err TakeError() {
    Err e{ext->code, ext->level};
    ext->code = 0;
    ext->level = -1;
    return e;
  }
  n7q_test::FakeExtensionError* ext = nullptr;
};

TEST_F(ThreadFaultTest, FailedCreationsGiveZeroAndChangeNothing) {
  TakeError();
  // Inside one locked call, as the application's bridges make it.
  ApiEnter(1, nullptr);
  fail_thread_create = 1;
  EXPECT_EQ(0, ThreadCreate(ReturnSeven, 0, nullptr, 0, nullptr));
  EXPECT_EQ(1, ThreadGetCount());
  fail_mutex_create = 1;
  EXPECT_EQ(0, ThreadLockCreate());
  fail_semaphore_create = 1;
  EXPECT_EQ(0, ThreadSemCreate(1));
  EXPECT_EQ(Err(0, -1), TakeError());
  fail_thread_create = fail_mutex_create = fail_semaphore_create = 0;
  // The failed attempts took no slot: the ids are the first ones.
  EXPECT_EQ(4001, ThreadCreate(ReturnSeven, 0, nullptr, 0, nullptr));
  EXPECT_EQ(5000, ThreadLockCreate());
  EXPECT_EQ(6000, ThreadSemCreate(1));
  uint32_t value = 0;
  EXPECT_EQ(0, ThreadJoin(4001, &value));
  EXPECT_EQ(7u, value);
  ApiLeave(1);
}

TEST_F(ThreadFaultTest, SemaphorePostFailureIsReported) {
  int32_t sem = ThreadSemCreate(0);
  ASSERT_EQ(6000, sem);
  fail_semaphore_post = 1;
  EXPECT_EQ(1, ThreadSemPost(sem));
  EXPECT_EQ(Err(9, 1), TakeError());
  // It is still there and can be used and destroyed.
  fail_semaphore_post = 0;
  EXPECT_EQ(0, ThreadSemPost(sem));
  int32_t count = -1;
  EXPECT_EQ(0, ThreadSemGetValue(sem, &count));
  EXPECT_EQ(1, count);
  EXPECT_EQ(0, ThreadSemDestroy(sem));
  EXPECT_EQ(1, ThreadSemDestroy(sem));
  EXPECT_EQ(Err(1, 2), TakeError());
}

}  // namespace
