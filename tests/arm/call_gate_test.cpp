// The call gate: arguments and results, the stack the callback runs on, nesting of
// callback -> loader -> callback, and the gate entered without a recorded switch.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "thread_state_fixture.h"
#include "arm_app_support.h"
#include "bridge/call_gate.h"
#include "bridge/app_lock.h"
#include "bridge/bridge.h"
#include "debug/debug_module.h"
#include "error_state.h"
#include "n7q_abi.h"
#include "os/cache_flush.h"
#include "thread/thread_local_record.h"

namespace {

struct GateSeen {
  uint32_t regs[4];
  uint32_t stack[3];
  uint32_t saved[8];  // r4-r11 as the callback found them
  uint32_t sp;
};

}  // namespace

extern "C" {
GateSeen gGateSeen;
void GateSeeRegs();
}

// Application callback that records what the gate handed it and returns 0x22:0x11.
asm(".text\n.syntax unified\n.arm\n.balign 4\n"
    ".global GateSeeRegs\n.type GateSeeRegs, %function\n"
    "GateSeeRegs:\n"
    "  push {r4, lr}\n"
    "  ldr lr, 1f\n"
    "0: add lr, pc, lr\n"
    "  stm lr, {r0-r3}\n"
    "  ldr r0, [sp, #8]\n"
    "  ldr r1, [sp, #12]\n"
    "  ldr r2, [sp, #16]\n"
    "  str r0, [lr, #16]\n"
    "  str r1, [lr, #20]\n"
    "  str r2, [lr, #24]\n"
    "  ldr r4, [sp]\n"        // the caller's r4, saved by the push above
    "  str r4, [lr, #28]\n"
    "  add r0, lr, #32\n"
    "  stm r0, {r5-r11}\n"
    "  add r0, sp, #8\n"
    "  str r0, [lr, #60]\n"
    "  mov r0, #0x11\n"
    "  mov r1, #0x22\n"
    "  pop {r4, lr}\n"
    "  bx lr\n"
    "1: .word gGateSeen - (0b + 8)\n"
    ".size GateSeeRegs, . - GateSeeRegs\n");

namespace {

const uint32_t kAppStackSize = 16384;

class CallGate : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::AttachTestThread();
    ThreadLocalAttachMain();
    AppLockCreate();
    AppLockSetEnabled(1);
    StackSwitchConfigureValues(1, 0);
    DebugSetMessageHook([](const char*, int) { return static_cast<int>(kErrorContinue); });
    stack_ = static_cast<uint8_t*>(mmap(nullptr, kAppStackSize, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    base_ = reinterpret_cast<uintptr_t>(stack_);
    top_ = base_ + kAppStackSize;
    StackSwitchSetAppStack(base_, top_);
    gGateSeen = GateSeen{};
  }
  void TearDown() override {
    DebugSetMessageHook(nullptr);
    AppLockSetEnabled(0);
    StackSwitchSetAppStack(0, 0);
    munmap(stack_, kAppStackSize);
  }
  // Stub number slot for function through member id (16-byte form); returns its address.
  uintptr_t Stub(int slot, BridgeId id, const void* function) { return stubs_.Set(slot, id, function); }
  bool OnApp(uintptr_t p) const { return p >= base_ && p < top_; }

  StubBlock stubs_;
  uint8_t* stack_ = nullptr;
  uintptr_t base_ = 0, top_ = 0;
};

uintptr_t Here() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

// --- callback -> loader -> callback --------------------------------------------------------
typedef N7Q_APPCALL uint32_t (*AppFn1)(uint32_t);
struct Nest {
  uintptr_t app[3];     // frames of the application levels
  uintptr_t loader[2];  // frames of the loader levels
  uintptr_t stub1, stub2;
  uint32_t lockInCallback;
} gNest;

N7Q_APPCALL uint32_t AppCallback2(uint32_t x) {
  gNest.app[2] = Here();
  gNest.lockInCallback = gAppLockWord;
  return x * 10 + 3;
}

N7Q_APPCALL uint32_t LoaderLevel2(uint32_t x) {
  gNest.loader[1] = Here();
  CallbackEnter();
  uint32_t r = static_cast<uint32_t>(
      AppCallGate(reinterpret_cast<const void*>(&AppCallback2), x * 10 + 2, 0, 0, 0, 0, 0, 0));
  CallbackLeave();
  return r;
}

N7Q_APPCALL uint32_t AppCallback1(uint32_t x) {
  gNest.app[1] = Here();
  return reinterpret_cast<AppFn1>(gNest.stub2)(x * 10 + 1) + 1000000;
}

N7Q_APPCALL uint32_t LoaderLevel1(uint32_t x) {
  gNest.loader[0] = Here();
  CallbackEnter();
  uint32_t r = static_cast<uint32_t>(
      AppCallGate(reinterpret_cast<const void*>(&AppCallback1), x * 10 + 9, 0, 0, 0, 0, 0, 0));
  CallbackLeave();
  return r;
}

uint32_t AppMain(void* arg) {
  gNest.app[0] = Here();
  return reinterpret_cast<AppFn1>(gNest.stub1)(*static_cast<uint32_t*>(arg));
}

// Through a fast bridge the inner loader level keeps no record, so its callback cannot go
// back to the application stack: it runs below the loader frame instead (reported).
TEST_F(CallGate, CallbackCallsLoaderCallsCallback) {
  struct Row { BridgeId inner; bool innerCallbackOnApp; };
  for (Row row : {Row{kBridgeSwitchLockedWord, true}, Row{kBridgeFastLockedWord, false}}) {
    BridgeId inner = row.inner;
    SCOPED_TRACE(BridgeName(inner));
    gNest = Nest{};
    gNest.stub1 = Stub(0, kBridgeSwitchLockedWord, reinterpret_cast<const void*>(&LoaderLevel1));
    gNest.stub2 = Stub(1, inner, reinterpret_cast<const void*>(&LoaderLevel2));
    uint32_t start = 4;
    uint32_t result = RunOnStack(AppMain, &start, top_ - 64);
    // 4 -> 49 -> 491 -> 4912 -> 49123 (+1000000 on the way back through AppCallback1).
    EXPECT_EQ(1049123u, result);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(OnApp(gNest.app[i])) << "app level " << i;
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(OnApp(gNest.loader[i])) << "loader level " << i;
    EXPECT_GT(gNest.app[0], gNest.app[1]);
    if (row.innerCallbackOnApp) {
      EXPECT_TRUE(OnApp(gNest.app[2]));
      EXPECT_GT(gNest.app[1], gNest.app[2]);
    } else {
      EXPECT_GT(gNest.loader[1], gNest.app[2]);
      EXPECT_LT(gNest.loader[1] - gNest.app[2], 1024u);
    }
    EXPECT_GT(gNest.loader[0], gNest.loader[1]);
    EXPECT_EQ(0u, gNest.lockInCallback);  // released for the callback's duration
    StackSwitchRecord* r = StackSwitchRecordCurrent();
    EXPECT_EQ(0, r->inLoader);
    EXPECT_EQ(0u, gAppLockWord);
  }
}

// --- arguments, results and registers -------------------------------------------------------
N7Q_APPCALL uint64_t LoaderCallsGate(uint32_t) {
  return AppCallGate(reinterpret_cast<const void*>(&GateSeeRegs), 1, 2, 3, 4, 5, 6, 7);
}

uint64_t gGateResult;
uint32_t AppCallsLoader(void* stub) {
  gGateResult = reinterpret_cast<N7Q_APPCALL uint64_t (*)(uint32_t)>(stub)(0);
  return 0;
}

TEST_F(CallGate, SevenArgumentsClearedRegistersOnTheApplicationStack) {
  uintptr_t stub = Stub(0, kBridgeSwitchLong, reinterpret_cast<const void*>(&LoaderCallsGate));
  RunOnStack(AppCallsLoader, reinterpret_cast<void*>(stub), top_ - 64);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(i + 1, gGateSeen.regs[i]);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(i + 5, gGateSeen.stack[i]);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(0u, gGateSeen.saved[i]) << "r" << 4 + i;
  EXPECT_TRUE(OnApp(gGateSeen.sp));
  EXPECT_EQ(0u, gGateSeen.sp % 8);
  EXPECT_EQ(0x0000002200000011ull, gGateResult);
}

TEST_F(CallGate, StackSwitchOffCallsInPlace) {
  StackSwitchConfigureValues(0, 0);
  uintptr_t here = Here();
  uint64_t r = AppCallGate(reinterpret_cast<const void*>(&GateSeeRegs), 1, 2, 3, 4, 5, 6, 7);
  EXPECT_EQ(0x0000002200000011ull, r);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(i + 5, gGateSeen.stack[i]);
  EXPECT_LT(here - gGateSeen.sp, 512u);
}

// Entered without a switch on record (inLoader 0, as after a fast bridge), the gate reports
// and calls the callback where it is; the stale appSp (here an inaccessible page) is not used.
TEST_F(CallGate, NoRecordedSwitchCallsOnTheCurrentStack) {
  uint8_t* trap = static_cast<uint8_t*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  StackSwitchRecord* rec = StackSwitchRecordCurrent();
  rec->inLoader = 0;
  rec->appSp = reinterpret_cast<uintptr_t>(trap) + 2048;
  uintptr_t loaderSpBefore = rec->loaderSp;
  uintptr_t here = Here();
  uint64_t r = AppCallGate(reinterpret_cast<const void*>(&GateSeeRegs), 1, 2, 3, 4, 5, 6, 7);
  EXPECT_EQ(0x0000002200000011ull, r);
  EXPECT_STREQ("stack switch error", DebugReportText());
  EXPECT_LT(here - gGateSeen.sp, 512u);
  EXPECT_EQ(0, rec->inLoader);
  EXPECT_EQ(loaderSpBefore, rec->loaderSp);
  munmap(trap, 4096);
}

// After a fault (the crash report's end, entered from the fault rather than a bridge) the
// gate calls where it is without a report, and the mark stays for the next callback; a fault
// inside a switched runtime call keeps that call's application stack position.
TEST_F(CallGate, AfterAFaultCallsOnTheCurrentStackWithoutAReport) {
  uint8_t* trap = static_cast<uint8_t*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  StackSwitchRecord* rec = StackSwitchRecordCurrent();
  rec->inLoader = kInApp;
  rec->appSp = reinterpret_cast<uintptr_t>(trap) + 2048;
  static int reports;
  reports = 0;
  DebugSetMessageHook([](const char*, int) {
    reports++;
    return static_cast<int>(kErrorContinue);
  });
  StackSwitchEnterFromFault();
  uintptr_t here = Here();
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(0x0000002200000011ull, AppCallGate(reinterpret_cast<const void*>(&GateSeeRegs), 1, 2, 3, 4, 5, 6, 7));
    EXPECT_LT(here - gGateSeen.sp, 512u);
    EXPECT_EQ(kInLoaderByFault, rec->inLoader);
  }
  EXPECT_EQ(0, reports);
  munmap(trap, 4096);

  rec->inLoader = kInLoaderSwitched;
  rec->appSp = top_ - 256;
  StackSwitchEnterFromFault();
  EXPECT_EQ(kInLoaderSwitched, rec->inLoader);
  AppCallGate(reinterpret_cast<const void*>(&GateSeeRegs), 1, 2, 3, 4, 5, 6, 7);
  EXPECT_TRUE(OnApp(gGateSeen.sp));
  EXPECT_EQ(0, reports);
}

}  // namespace
