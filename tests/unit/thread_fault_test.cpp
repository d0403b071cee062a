// The thread extension when the OS layer fails: creations give 0 and leave the pools and
// the count as they were; a failed semaphore destroy or post is reported as (9, 1). The OS
// calls of the code under test are rerouted (see tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include "bridge/app_lock.h"
#include "memory/memory.h"
#include "module_table.h"
#include "name_hash.h"
#include "os/os_thread.h"
#include "thread/thread_core.h"
#include "thread_state_fixture.h"

// Which OS calls fail next.
int fail_thread_create, fail_mutex_create, fail_semaphore_create, fail_semaphore_destroy, fail_semaphore_post;

extern "C" {
OsThreadId __real__Z14OsThreadCreatePFPvS_ES_jS_(OsThreadStart, void*, uint32_t, void*);
OsThreadId __wrap__Z14OsThreadCreatePFPvS_ES_jS_(OsThreadStart s, void* a, uint32_t n, void* k) {
  return fail_thread_create ? 0 : __real__Z14OsThreadCreatePFPvS_ES_jS_(s, a, n, k);
}
OsMutex* __real__Z13OsMutexCreatev();
OsMutex* __wrap__Z13OsMutexCreatev() { return fail_mutex_create ? nullptr : __real__Z13OsMutexCreatev(); }
OsSemaphore* __real__Z17OsSemaphoreCreatei(int32_t);
OsSemaphore* __wrap__Z17OsSemaphoreCreatei(int32_t n) {
  return fail_semaphore_create ? nullptr : __real__Z17OsSemaphoreCreatei(n);
}
int __real__Z18OsSemaphoreDestroyP11OsSemaphore(OsSemaphore*);
int __wrap__Z18OsSemaphoreDestroyP11OsSemaphore(OsSemaphore* s) {
  return fail_semaphore_destroy ? 1 : __real__Z18OsSemaphoreDestroyP11OsSemaphore(s);
}
int __real__Z15OsSemaphorePostP11OsSemaphore(OsSemaphore*);
int __wrap__Z15OsSemaphorePostP11OsSemaphore(OsSemaphore* s) {
  return fail_semaphore_post ? 1 : __real__Z15OsSemaphorePostP11OsSemaphore(s);
}
}

namespace {

using Err = std::pair<int32_t, int32_t>;

N7Q_APPCALL int ReturnSeven(uintptr_t) { return 7; }

class ThreadFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModCallbacks | kModConfig | kModFibre | kModThreadCore));
    ErrorRecordingEnable();
    ext = n7q_test::AddFakeExtension(NameHash("n7qThread"));
  }
  void TearDown() override {
    fail_thread_create = fail_mutex_create = fail_semaphore_create = fail_semaphore_destroy = fail_semaphore_post = 0;
    ThreadWaitForOthers();
    ModuleStop(kAllModules);
    n7q_test::ClearFakeExtensions();
    LoaderHeapTerminate();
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

TEST_F(ThreadFaultTest, SemaphoreDestroyAndPostFailuresAreReported) {
  int32_t sem = ThreadSemCreate(0);
  ASSERT_EQ(6000, sem);
  fail_semaphore_post = 1;
  EXPECT_EQ(1, ThreadSemPost(sem));
  EXPECT_EQ(Err(9, 1), TakeError());
  fail_semaphore_post = 0;
  fail_semaphore_destroy = 1;
  EXPECT_EQ(1, ThreadSemDestroy(sem));
  EXPECT_EQ(Err(9, 1), TakeError());
  // It is still there and can be used and destroyed again.
  fail_semaphore_destroy = 0;
  EXPECT_EQ(0, ThreadSemPost(sem));
  int32_t count = -1;
  EXPECT_EQ(0, ThreadSemGetValue(sem, &count));
  EXPECT_EQ(1, count);
  EXPECT_EQ(0, ThreadSemDestroy(sem));
  EXPECT_EQ(1, ThreadSemDestroy(sem));
  EXPECT_EQ(Err(1, 2), TakeError());
}

}  // namespace
