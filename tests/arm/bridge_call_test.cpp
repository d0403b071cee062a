// Calls through stubs and every bridge member from ARM and Thumb callers, checked register by
// register: cleared scratch registers, preserved r4-r11 and sp, results, stack arguments, and
// on which stack the loader function ran.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "thread_state_fixture.h"
#include "arm_app_support.h"
#include "bridge/app_lock.h"
#include "bridge/bridge.h"
#include "bridge/dynamic_callback.h"
#include "error_state.h"
#include "os/cache_flush.h"
#include "thread/thread_local_record.h"

namespace {

// Which of r0-r3 a member leaves as the function left them (ip is always cleared).
struct MemberRule {
  BridgeId id;
  bool keepR0, keepR1, keepR2R3;
};
const MemberRule kMembers[] = {
  {kBridgeSwitchVoid, false, false, false},       {kBridgeSwitchWord, true, false, false},
  {kBridgeSwitchLong, true, true, false},         {kBridgeSwitchLockedVoid, false, false, false},
  {kBridgeSwitchLockedWord, true, false, false},  {kBridgeSwitchLockedLong, true, true, false},
  {kBridgeFastVoid, false, false, false},         {kBridgeFastWord, true, false, false},
  {kBridgeFastLong, true, true, false},           {kBridgeFastLockedVoid, false, false, false},
  {kBridgeFastLockedWord, true, false, false},    {kBridgeFastLockedLong, true, true, false},
  {kBridgeDirectVoid, false, false, false},       {kBridgeDirectWord, true, true, false},
  {kBridgeDirectLong, true, true, true},          {kBridgeDirectLockedVoid, false, false, false},
  {kBridgeDirectLockedWord, true, true, false},   {kBridgeDirectLockedLong, true, true, true},
};

// How the application reaches the stub.
struct CallerForm {
  const char* name;
  bool thumbCaller;
  uint32_t stubSize;
  bool thumbPrefix;  // enter the 20-byte form at its Thumb prefix (ARMv4T BL)
};
const CallerForm kCallers[] = {
  {"ARM BL, 16-byte stub", false, 16, false},
  {"Thumb BLX, 16-byte stub", true, 16, false},
  {"ARM BL, 20-byte stub", false, 20, false},
  {"Thumb BLX, 20-byte stub", true, 20, false},
  {"Thumb BL to Thumb prefix, 20-byte stub", true, 20, true},
};

const uint32_t kAppStackSize = 4096;

struct AppStack {
  uint8_t* mapping = nullptr;  // guard page, then the stack
  uintptr_t base = 0, top = 0;
};

AppStack MakeAppStack(uint32_t size) {
  AppStack s;
  s.mapping = static_cast<uint8_t*>(mmap(nullptr, size + 4096, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  mprotect(s.mapping, 4096, PROT_NONE);  // an overflow faults instead of corrupting
  s.base = reinterpret_cast<uintptr_t>(s.mapping) + 4096;
  s.top = s.base + size;
  return s;
}

bool OnStack(uintptr_t sp, const AppStack& s) { return sp >= s.base && sp < s.top; }

class BridgeCall : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::AttachTestThread();
    ThreadLocalAttachMain();
    AppLockCreate();
    AppLockSetEnabled(1);
    app_ = MakeAppStack(kAppStackSize);
    StackSwitchSetAppStack(app_.base, app_.top);
    gTargetSeen = TargetSeen{};
    gTargetExtra = nullptr;
  }
  void TearDown() override {
    AppLockSetEnabled(0);
    StackSwitchSetAppStack(0, 0);
    munmap(app_.mapping, kAppStackSize + 4096);
  }

  // A stub for TargetLeaky through member id; returns the address the caller calls.
  uint32_t Stub(BridgeId id, const CallerForm& form, uintptr_t function) {
    const int kSlot = 300;
    uintptr_t armEntry = stubs_.Set(kSlot, id, reinterpret_cast<const void*>(function), form.stubSize);
    return static_cast<uint32_t>(form.thumbPrefix ? stubs_.ThumbPrefix(kSlot) : armEntry);
  }

  CallProbe Probe(uint32_t target) {
    CallProbe p{};
    p.target = target;
    for (int i = 0; i < 12; ++i) p.args[i] = 0xA0000001u + i;
    for (int i = 0; i < 8; ++i) p.sentinels[i] = 0x44440000u + 0x1111u * i;
    return p;
  }

  StubBlock stubs_;
  AppStack app_;
};

struct ProbeRun {
  CallProbe* probe;
  bool thumb;
};

uint32_t RunProbe(void* arg) {
  ProbeRun* run = static_cast<ProbeRun*>(arg);
  if (run->thumb) ProbeCallThumb(run->probe);
  else ProbeCallArm(run->probe);
  return 0;
}

TEST_F(BridgeCall, EveryMemberFromEveryCallerForm) {
  for (uint8_t stackSwitch = 0; stackSwitch <= 1; ++stackSwitch) {
    StackSwitchConfigureValues(stackSwitch, 0);
    for (const MemberRule& m : kMembers) {
      BridgeGroup group = static_cast<BridgeGroup>(m.id / 6);
      bool locked = (m.id % 6) >= 3;
      // BridgeSelect never picks a Fast member while StackSwitch is off.
      if (!stackSwitch && group == kBridgeGroupFast) continue;
      for (const CallerForm& form : kCallers) {
        SCOPED_TRACE(testing::Message() << BridgeName(m.id) << ", " << form.name
                                        << ", StackSwitch " << int(stackSwitch));
        gTargetSeen = TargetSeen{};
        gTargetResult = 0x1234567887654321ull;
        CallProbe p = Probe(Stub(m.id, form, reinterpret_cast<uintptr_t>(&TargetLeaky)));
        ProbeRun run{&p, form.thumbCaller};
        RunOnStack(RunProbe, &run, app_.top - 64);

        ASSERT_EQ(1u, gTargetSeen.calls);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.args[i], gTargetSeen.regs[i]) << "r" << i;
        if (group == kBridgeGroupSwitch) {
          for (int i = 0; i < 8; ++i) EXPECT_EQ(p.args[4 + i], gTargetSeen.stack[i]) << "arg " << 5 + i;
        }
        for (int i = 0; i < 8; ++i) EXPECT_EQ(p.sentinels[i], p.out[4 + i]) << "r" << 4 + i;
        EXPECT_EQ(p.spBefore, p.spAfter);
        EXPECT_EQ(0u, p.spBefore % 8);
        EXPECT_EQ(0u, gTargetSeen.sp % 8) << "the function was entered with a misaligned stack";
        EXPECT_EQ(m.keepR0 ? 0x87654321u : 0u, p.out[0]) << "r0";
        EXPECT_EQ(m.keepR1 ? 0x12345678u : 0u, p.out[1]) << "r1";
        EXPECT_EQ(m.keepR2R3 ? 0xBAD00002u : 0u, p.out[2]) << "r2";
        EXPECT_EQ(m.keepR2R3 ? 0xBAD00003u : 0u, p.out[3]) << "r3";
        EXPECT_EQ(0u, p.out[12]) << "ip";
        EXPECT_EQ(locked ? 1u : 0u, gTargetSeen.lockWord);
        EXPECT_EQ(0u, gAppLockWord);
        // The thread knows it holds the lock exactly while a locked member runs the function.
        EXPECT_EQ(locked ? 1 : 0, gTargetSeen.lockHeld);
        EXPECT_EQ(0, AppLockHeldByCaller());
        // With StackSwitch on, Switch and Fast members run the function on the loader stack.
        bool onLoader = stackSwitch && group != kBridgeGroupDirect;
        EXPECT_EQ(!onLoader, OnStack(gTargetSeen.sp, app_)) << std::hex << gTargetSeen.sp;
        EXPECT_EQ(0, StackSwitchRecordCurrent()->inLoader);
      }
    }
  }
}

// One application thread: the locked members leave the lock word alone.
TEST_F(BridgeCall, DisabledLockWordUntouched) {
  StackSwitchConfigureValues(1, 0);
  AppLockSetEnabled(0);
  for (BridgeId id : {kBridgeSwitchLockedWord, kBridgeFastLockedWord, kBridgeDirectLockedWord}) {
    SCOPED_TRACE(BridgeName(id));
    gTargetSeen = TargetSeen{};
    gAppLockWord = 0x5A;  // an exchange would overwrite it
    CallProbe p = Probe(Stub(id, kCallers[0], reinterpret_cast<uintptr_t>(&TargetLeaky)));
    ProbeRun run{&p, false};
    RunOnStack(RunProbe, &run, app_.top - 64);
    EXPECT_EQ(1u, gTargetSeen.calls);
    EXPECT_EQ(0x5Au, gTargetSeen.lockWord);
    EXPECT_EQ(0x5Au, gAppLockWord);
    EXPECT_EQ(0, gTargetSeen.lockHeld);
  }
  gAppLockWord = 0;
}

// The switching path keeps the API bookkeeping: inLoader and appSp while the function runs,
// the current runtime function; the fast path keeps none.
TEST_F(BridgeCall, SwitchingBookkeepingAndFastPathWithout) {
  StackSwitchConfigureValues(1, 0);
  static uint8_t seenInLoader;
  static uintptr_t seenAppSp;
  static uint32_t seenFunction;
  gTargetExtra = [] {
    seenInLoader = StackSwitchRecordCurrent()->inLoader;
    seenAppSp = StackSwitchRecordCurrent()->appSp;
    seenFunction = ThreadRuntimeStateGet()->currentApiFunction;
  };
  struct Row { BridgeId id; uint8_t inLoader; bool function; };
  const Row rows[] = {{kBridgeSwitchLockedWord, 1, true}, {kBridgeSwitchVoid, 1, true},
                      {kBridgeFastLockedWord, 0, false}, {kBridgeFastVoid, 0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(BridgeName(row.id));
    uintptr_t previousAppSp = StackSwitchRecordCurrent()->appSp;
    CallProbe p = Probe(Stub(row.id, kCallers[0], reinterpret_cast<uintptr_t>(&TargetLeaky)));
    ProbeRun run{&p, false};
    RunOnStack(RunProbe, &run, app_.top - 64);
    EXPECT_EQ(row.inLoader, seenInLoader);
    if (row.inLoader) {
      // e: the caller's stack pointer less the member's and the core's saved registers.
      EXPECT_EQ(p.spBefore - 40, seenAppSp);
    }
    EXPECT_EQ(row.function ? reinterpret_cast<uintptr_t>(&TargetLeaky) : 0u, seenFunction);
    EXPECT_EQ(0u, ThreadRuntimeStateGet()->currentApiFunction);
    EXPECT_EQ(previousAppSp, StackSwitchRecordCurrent()->appSp);
  }
}

// A loader function that needs far more stack than the application has (4096 bytes, with a
// guard page below) runs safely, because it runs on the loader stack.
TEST_F(BridgeCall, StackHungryFunctionFromSmallApplicationStack) {
  StackSwitchConfigureValues(1, 0);
  gTargetExtra = [] {
    volatile uint8_t big[64 * 1024];
    for (uint32_t i = 0; i < sizeof(big); i += 256) big[i] = static_cast<uint8_t>(i);
    gTargetSeen.stack[0] = big[256];
  };
  for (BridgeId id : {kBridgeSwitchLockedWord, kBridgeFastLockedWord, kBridgeSwitchVoid}) {
    SCOPED_TRACE(BridgeName(id));
    gTargetSeen = TargetSeen{};
    CallProbe p = Probe(Stub(id, kCallers[1], reinterpret_cast<uintptr_t>(&TargetLeaky)));
    ProbeRun run{&p, true};
    RunOnStack(RunProbe, &run, app_.top - 64);
    EXPECT_EQ(1u, gTargetSeen.calls);
    EXPECT_FALSE(OnStack(gTargetSeen.sp, app_));
  }
}

// A fast bridge called from outside the application stack (loader code calling a thunk) does
// not jump to loaderSp, which lies above its live frames: it goes the switching way, which
// stays in place.
TEST_F(BridgeCall, FastBridgeOffTheApplicationStackStaysInPlace) {
  StackSwitchConfigureValues(1, 0);
  CallProbe p = Probe(Stub(kBridgeFastWord, kCallers[0], reinterpret_cast<uintptr_t>(&TargetLeaky)));
  gTargetResult = 77;
  uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  TestSetLoaderSp(app_.top - 64);  // a loaderSp that would be wrong to use from here
  ProbeCallArm(&p);
  EXPECT_EQ(77u, p.out[0]);
  EXPECT_LT(here - gTargetSeen.sp, 4096u);  // ran just below this frame
}

// A dynamic-callback thunk is code too: called from either state it enters its bridge with
// ip holding the function.
TEST_F(BridgeCall, ThunksEnterTheirBridge) {
  StackSwitchConfigureValues(1, 0);
  void* table = mmap(nullptr, kDynamicCallbackTableSize, PROT_READ | PROT_WRITE | PROT_EXEC,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  DynamicCallbackTableInit(table);
  void* thunk = DynamicCallbackGet(reinterpret_cast<const void*>(&TargetLeaky), 4, 1, 0);
  ASSERT_NE(nullptr, thunk);
  for (bool thumb : {false, true}) {
    SCOPED_TRACE(thumb ? "Thumb caller" : "ARM caller");
    gTargetSeen = TargetSeen{};
    gTargetResult = 0x0000000500000007ull;
    CallProbe p = Probe(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(thunk)));
    ProbeRun run{&p, thumb};
    RunOnStack(RunProbe, &run, app_.top - 64);
    ASSERT_EQ(1u, gTargetSeen.calls);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.args[i], gTargetSeen.regs[i]);
    EXPECT_EQ(7u, p.out[0]);
    for (int r : {1, 2, 3, 12}) EXPECT_EQ(0u, p.out[r]) << "r" << r;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p.sentinels[i], p.out[4 + i]);
    EXPECT_EQ(1u, gTargetSeen.lockWord);
    EXPECT_FALSE(OnStack(gTargetSeen.sp, app_));
  }
  DynamicCallbackTableInit(nullptr);
  munmap(table, kDynamicCallbackTableSize);
}

}  // namespace
