// Application stack memory: the top of a reservation whose room below is never committed on a
// host with reserved address space, guard pages on one with page protection only, a canary
// zone below the stack elsewhere, checked near the stack at every return from application code and whole
// at the end of the run; an overflow is reported once, ends the run as a memory fault does, and
// the damaged block is not freed. Neither guard takes any of the stack's own bytes.
#include "bridge/app_stack.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "debug/debug_module.h"
#include "device/device_state.h"
#include "host/host_memory.h"
#include "host_fake_control.h"
#include "memory/memory.h"
#include "module_table.h"
#include "runtime_hooks.h"

namespace {

std::vector<std::string> shown;
int end_calls;

int Capture(const char* text, int) {
  shown.push_back(text);
  return 0;
}

class AppStackTest : public ::testing::Test {
 protected:
  // The host's kind comes first: the modules' own blocks follow it from their start.
  enum Guard { kCanary, kGuardPages, kReserve };
  void Start(Guard guard) {
    n7q_test::TraitsReset();
    n7q_test::host_traits.guardedMemory = guard != kCanary;
    if (guard != kReserve) n7q_test::host_traits.reserve = nullptr;
    RuntimeHooksInstall();
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModDebug | kModCallbacks | kModConfig | kModMemory | kModThreadCore));
    DebugSetMessageHook(Capture);
    shown.clear();
    end_calls = 0;
    AppStackSetOverflowEnd([] { end_calls++; });
    DeviceStateGet()->crashCode = 0;
    DeviceStateGet()->appExitCode = 0;
    started = true;
  }
  void TearDown() override {
    if (!started) return;
    AppStackSetOverflowEnd(nullptr);
    DebugSetMessageHook(nullptr);
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    n7q_test::TraitsReset();
  }
  bool started = false;
};

constexpr uint32_t kSize = 5 * 4096 + 100;

TEST_F(AppStackTest, CanaryLeavesTheWholeStackUsable) {
  ASSERT_NO_FATAL_FAILURE(Start(kCanary));
  AppStackBlock s;
  ASSERT_EQ(0, AppStackMake(&s, kSize));
  EXPECT_EQ(kSize, s.size);
  EXPECT_EQ(0, s.guarded);
  memset(reinterpret_cast<void*>(s.base), 0x5A, kSize);
  EXPECT_EQ(0, AppStackCheck(&s, true, true));
  EXPECT_EQ(0, AppStackCheck(&s, false, true));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(0, end_calls);
  AppStackRelease(&s);  // freed: LeakSanitizer would name it otherwise
  EXPECT_EQ(nullptr, s.block);
}

TEST_F(AppStackTest, CanaryOverflowIsReportedOnceAndTheBlockKept) {
  ASSERT_NO_FATAL_FAILURE(Start(kCanary));
  struct Row {
    const char* what;
    uint32_t below;   // bytes below the stack's base of the one word written
    bool nearFinds;   // the check at a return from application code sees it
  } rows[] = {
      {"the word right below the stack", 4, true},
      {"the last word of the near part", kAppStackCanaryNearBytes, true},
      {"past the near part (a frame that skipped it)", kAppStackCanaryNearBytes + 4, false},
      {"the lowest word of the zone", kAppStackCanaryBytes, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    shown.clear();
    end_calls = 0;
    DeviceStateGet()->crashCode = 0;
    DeviceStateGet()->appExitCode = 0;
    AppStackBlock s;
    ASSERT_EQ(0, AppStackMake(&s, kSize));
    *reinterpret_cast<uint32_t*>(s.base - r.below) = 0;
    EXPECT_EQ(r.nearFinds ? 1 : 0, AppStackCheck(&s, true, true));
    EXPECT_EQ(r.nearFinds ? 1 : 0, end_calls) << "the run ends where the return found it";
    if (r.nearFinds) {
      EXPECT_EQ(1, AppStackCheck(&s, true, true)) << "found again";
      EXPECT_EQ(1, end_calls) << "found again: neither reported nor ended twice";
    }
    void* block = s.block;
    AppStackRelease(&s);
    ASSERT_EQ(1u, shown.size()) << "one report, whoever found it";
    EXPECT_NE(std::string::npos, shown[0].find("Stack overflow: the application ran past the end of its 20580-byte stack"))
        << shown[0];
    EXPECT_EQ(r.nearFinds ? 1 : 0, end_calls) << "the end of the run only reports";
    EXPECT_EQ(11, DeviceStateGet()->crashCode);
    EXPECT_EQ(1, DeviceStateGet()->appExitCode);
    // Still allocated: the release left it alone (a second free here would be caught).
    HostMemoryFree(block);
  }
}

TEST_F(AppStackTest, GuardPagesAroundTheWholeStack) {
  ASSERT_NO_FATAL_FAILURE(Start(kGuardPages));
  AppStackBlock s;
  ASSERT_EQ(0, AppStackMake(&s, kSize));
  EXPECT_EQ(1, s.guarded);
  EXPECT_EQ(0u, s.base % 4096);
  memset(reinterpret_cast<void*>(s.base), 0x5A, kSize);
  GuardedBlock* below = GuardedFind(s.base - 1);
  ASSERT_NE(nullptr, below);
  EXPECT_STREQ("Stack", below->name);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(s.base) - 4096, below->base) << "the guard page lies right below";
  EXPECT_EQ(0, AppStackCheck(&s, true, true)) << "the guard faults by itself: nothing to check";
  AppStackRelease(&s);
  EXPECT_EQ(nullptr, GuardedFind(s.base - 1));
  EXPECT_TRUE(shown.empty());
}

// Whether a byte can be written: a child process tries, so that a fault ends only it.
bool Writable(uintptr_t address) {
  pid_t child = fork();
  if (child == 0) {
    *reinterpret_cast<volatile uint8_t*>(address) = 1;
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(AppStackTest, ReservationLeavesTheRoomBelowUncommitted) {
  ASSERT_NO_FATAL_FAILURE(Start(kReserve));
  n7q_test::MemoryFakeReset();
  AppStackBlock s;
  ASSERT_EQ(0, AppStackMake(&s, kSize));
  EXPECT_EQ(1, s.guarded);
  EXPECT_EQ(1, s.reserved);
  EXPECT_EQ(0u, s.base % 4096);
  EXPECT_EQ(1, n7q_test::memory_calls.reserves.load());
  EXPECT_EQ(0, n7q_test::memory_calls.alignedAllocs.load()) << "no guard pages in heap memory";
  memset(reinterpret_cast<void*>(s.base), 0x5A, kSize);  // the whole stack is there to use
  struct Row {
    const char* what;
    uintptr_t address;
    bool writable;
  } rows[] = {
      {"the stack's lowest byte", s.base, true},
      {"the byte right below the stack", s.base - 1, false},
      {"just past the canary's reach", s.base - kAppStackCanaryBytes - 512, false},
      {"the lowest byte of the room", s.base - kAppStackReserveRoom, false},
      {"the page above the stack", (s.base + kSize + 4095) / 4096 * 4096, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.writable, Writable(r.address));
    GuardedBlock* found = GuardedFind(r.address);
    ASSERT_NE(nullptr, found) << "the crash report names the whole reservation";
    EXPECT_STREQ("Stack", found->name);
  }
  EXPECT_EQ(0, AppStackCheck(&s, true, true)) << "it faults by itself: nothing to check";
  AppStackRelease(&s);
  EXPECT_EQ(1, n7q_test::memory_calls.releases.load());
  EXPECT_EQ(nullptr, GuardedFind(s.base - 1));
  EXPECT_TRUE(shown.empty());
}

TEST_F(AppStackTest, ReservationRefusedIsOutOfMemory) {
  ASSERT_NO_FATAL_FAILURE(Start(kReserve));
  n7q_test::MemoryFakeReset();
  n7q_test::memory_refuse.store([](n7q_test::FakeMemoryRole role, uint32_t) { return role == n7q_test::kFakeMemoryReserve ? 1 : 0; });
  MemoryOutOfMemoryFlagClear();
  AppStackBlock s;
  EXPECT_EQ(1, AppStackMake(&s, kSize));
  EXPECT_EQ(nullptr, s.block);
  EXPECT_EQ(1, MemoryOutOfMemoryFlag());
  ASSERT_EQ(1u, shown.size());
  EXPECT_NE(std::string::npos, shown[0].find("Out of memory in n7qMallocOSReserved allocating 20580 bytes")) << shown[0];
  n7q_test::MemoryFakeReset();
}

}  // namespace
