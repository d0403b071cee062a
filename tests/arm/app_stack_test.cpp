// An application stack made by StackSwitchRunOnAppStack: the entry runs on the fibre's stack,
// and loader functions it calls through the bridges run on the thread's loader side.
#include <gtest/gtest.h>

#include "thread_state_fixture.h"
#include "arm_app_support.h"
#include "bridge/app_lock.h"
#include "bridge/bridge.h"
#include "n7q_abi.h"
#include "thread/thread_local_record.h"

#include "fibre/fibre.h"

namespace {

uintptr_t Here() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

typedef N7Q_APPCALL uint32_t (*AppFn)(uint32_t);

struct Seen {
  uintptr_t entryFrame, base, top;
  uintptr_t loaderFrame, loaderSp;
  uintptr_t fastFrame;
  uintptr_t stubs[2];
} gSeen;

N7Q_APPCALL uint32_t LoaderWork(uint32_t x) {
  gSeen.loaderFrame = Here();
  gSeen.loaderSp = StackSwitchRecordCurrent()->loaderSp;
  volatile uint8_t big[32 * 1024];  // far more than the application stack holds
  for (uint32_t i = 0; i < sizeof(big); i += 512) big[i] = static_cast<uint8_t>(i);
  return x + big[512];
}

N7Q_APPCALL uint32_t LoaderFast(uint32_t x) {
  gSeen.fastFrame = Here();
  return x * 2;
}

N7Q_APPCALL int AppEntry(void* argument) {
  gSeen.entryFrame = Here();
  gSeen.base = StackSwitchRecordCurrent()->appStackBase;
  gSeen.top = StackSwitchRecordCurrent()->appStackTop;
  uint32_t x = *static_cast<uint32_t*>(argument);
  x = reinterpret_cast<AppFn>(gSeen.stubs[0])(x);
  return static_cast<int>(reinterpret_cast<AppFn>(gSeen.stubs[1])(x));
}

TEST(AppStack, EntryOnTheFibreLoaderFunctionsOnTheLoaderSide) {
  n7q_test::AttachTestThread();
  ThreadLocalAttachMain();
  ASSERT_EQ(0, FibreInit());
  StackSwitchConfigureValues(1, 0);
  StubBlock stubs;
  gSeen = Seen{};
  gSeen.stubs[0] = stubs.Set(0, kBridgeSwitchLockedWord, reinterpret_cast<const void*>(&LoaderWork));
  gSeen.stubs[1] = stubs.Set(1, kBridgeFastLockedWord, reinterpret_cast<const void*>(&LoaderFast));
  uint32_t start = 20;
  uintptr_t here = Here();
  int result = StackSwitchRunOnAppStack(AppEntry, &start, 4096, nullptr);
  EXPECT_EQ((20 + 0) * 2, result);  // big[512] holds 512 & 0xFF = 0
  EXPECT_EQ(4096u, gSeen.top - gSeen.base);
  EXPECT_TRUE(gSeen.entryFrame >= gSeen.base && gSeen.entryFrame < gSeen.top);
  for (uintptr_t loader : {gSeen.loaderFrame, gSeen.fastFrame}) {
    EXPECT_FALSE(loader >= gSeen.base && loader < gSeen.top);
    EXPECT_LT(loader, here);  // below the loader side's frames
    EXPECT_LT(here - loader, 64u * 1024);
  }
  EXPECT_GT(gSeen.loaderSp, gSeen.loaderFrame);
  EXPECT_LT(gSeen.loaderSp - gSeen.loaderFrame, 40u * 1024);  // its 32 KB array included
  StackSwitchRecord* r = StackSwitchRecordCurrent();
  EXPECT_EQ(0u, r->appStackTop);  // the range of the finished stack is dropped
  EXPECT_EQ(0, r->inLoader);
  FibreTerminate();
}

}  // namespace
