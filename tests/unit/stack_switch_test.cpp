// StackSwitchNeeded's cases and the per-thread records.
#include <gtest/gtest.h>

#include <thread>

#include "thread_state_fixture.h"
#include "bridge/stack_switch.h"
#include "config/config.h"
#include "thread/thread_local_record.h"

namespace {

class StackSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    ThreadLocalSet(&local_);
    ASSERT_NE(nullptr, StackSwitchRecordCreate());
    StackSwitchConfigureValues(1, 0);
  }
  void TearDown() override {
    StackSwitchSetForeignMark(nullptr);
    StackSwitchRecordFree();
    ThreadLocalSet(nullptr);
  }
  ThreadLocalRecord local_{};
};

TEST_F(StackSwitch, NeededCases) {
  const uintptr_t kBase = 0x40000000, kTop = 0x40010000;
  StackSwitchSetLoaderSp(0x7F000000);
  StackSwitchSetAppStack(kBase, kTop);
  struct Row { uint8_t stackSwitch; uintptr_t mark; uintptr_t sp; int expected; };
  const Row rows[] = {
    {1, 0, kTop - 16, 0},                 // on the application stack
    {1, 0, kBase, 0},                     // its lowest word
    {1, 0, kTop, 2},                      // one past its end: not the application's
    {1, 0, kBase - 4, 2},
    {0, 0, kTop - 16, 1},                 // StackSwitch off
    {1, kTop - 16, kTop - 16, 2},         // at the foreign mark
    {1, kTop - 16, kTop - 16 - 4095, 2},  // 4095 bytes below it
    {1, kTop - 16, kTop - 16 - 4096, 0},  // 4096 below: beyond the mark's reach
    {0, kTop - 16, kTop - 100, 2},        // the mark wins over StackSwitch off
    {1, kTop - 16, kTop, 2},              // above the mark: wraps, not within 4 KB below
  };
  for (const Row& r : rows) {
    StackSwitchConfigureValues(r.stackSwitch, 0);
    StackSwitchSetForeignMark(reinterpret_cast<const void*>(r.mark));
    EXPECT_EQ(r.expected, StackSwitchNeededAt(r.sp))
        << "StackSwitch " << int(r.stackSwitch) << " mark " << std::hex << r.mark << " sp " << r.sp;
  }
}

TEST_F(StackSwitch, WithoutLoaderStackOrRecordTheThreadIsForeign) {
  EXPECT_EQ(2, StackSwitchNeededAt(0x1000));  // no loaderSp yet
  StackSwitchSetLoaderSp(0x2000);
  EXPECT_EQ(0, StackSwitchNeededAt(0x1000));  // no application range known: switch
  std::thread other([] { EXPECT_EQ(2, StackSwitchNeededAt(0x1000)); });  // no record at all
  other.join();
}

TEST_F(StackSwitch, RecordAccessors) {
  StackSwitchRecord* r = StackSwitchRecordCurrent();
  ASSERT_EQ(local_.stackSwitch, r);
  StackSwitchEnterLoader();
  EXPECT_EQ(1, r->inLoader);
  StackSwitchLeaveLoader();
  EXPECT_EQ(0, r->inLoader);
  StackSwitchSaveAppSp(0x1230);
  EXPECT_EQ(0x1230u, StackSwitchGetAppSp());
  StackSwitchSetLoaderSp(0x4560);
  EXPECT_EQ(0x4560u, StackSwitchGetLoaderSp());
  StackSwitchEnterFromApp();
  EXPECT_EQ(1, r->inLoader);
  StackSwitchCheckInLoader();  // inLoader 1: no report, cleared
  EXPECT_EQ(0, r->inLoader);
  StackSwitchModuleStop();
  EXPECT_EQ(0, StackSwitchEnabled());
  EXPECT_EQ(0, StackSwitchModuleInit());
}

TEST_F(StackSwitch, FreeForgetsTheRecord) {
  StackSwitchRecordFree();
  EXPECT_EQ(nullptr, StackSwitchRecordCurrent());
  EXPECT_EQ(nullptr, local_.stackSwitch);
  StackSwitchSetLoaderSp(0x10);  // no record: nothing happens
  EXPECT_EQ(0u, StackSwitchGetLoaderSp());
  ASSERT_NE(nullptr, StackSwitchRecordCreate());
}

TEST(StackSwitchNoLocal, CreateNeedsALocalRecord) {
  ThreadLocalSet(nullptr);
  EXPECT_EQ(nullptr, StackSwitchRecordCreate());
}

}  // namespace

namespace {

// StackSwitchConfigure reads both settings from the main section, with their defaults.
TEST(StackSwitchConfigure, SettingsAndDefaults) {
  n7q_test::AttachTestThread();
  ASSERT_EQ(0, ConfigInit());
  struct Row { const char* stackSwitch; const char* disableFast; uint8_t enabled, fastOff; };
  const Row rows[] = {{nullptr, nullptr, 1, 0}, {"0", nullptr, 0, 0}, {"1", "1", 1, 1}, {"0", "0", 0, 0}};
  for (const Row& r : rows) {
    ConfigTerminate();
    ASSERT_EQ(0, ConfigInit());
    if (r.stackSwitch) ConfigSet(N7Q_CONFIG_MAIN_SECTION, "StackSwitch", r.stackSwitch, 1);
    if (r.disableFast) ConfigSet(N7Q_CONFIG_MAIN_SECTION, "StackSwitchDisableFast", r.disableFast, 1);
    StackSwitchConfigureValues(7, 7);
    StackSwitchConfigure();
    EXPECT_EQ(r.enabled, StackSwitchEnabled()) << (r.stackSwitch ? r.stackSwitch : "-");
    EXPECT_EQ(r.fastOff, StackSwitchFastDisabled()) << (r.disableFast ? r.disableFast : "-");
  }
  ConfigTerminate();
  StackSwitchConfigureValues(1, 0);
}

#if !defined(N7Q_ARM)
// Without fibres (host build) the entry runs in place; the thread core's end-of-run hooks
// run once, the fibre finish only for a thread other than the main one.
struct HookLog {
  int exitCallbacks = 0;
  int finished = 0;
  int finishedWith = 0;
  int isMain = 1;
} gHooks;

N7Q_APPCALL int EntryTimesTwo(void* argument) { return 2 * *static_cast<int*>(argument); }

// A run that ended inside a runtime call (an unwind to the loader) leaves no open switch for
// the next run's gate to go back to.
N7Q_APPCALL int EntrySeesNoOpenSwitch(void* argument) {
  StackSwitchRecord* r = StackSwitchRecordCurrent();
  *static_cast<int*>(argument) = r->inLoader == 0 && r->appSp == 0;
  r->inLoader = 1;  // as if it left from inside a switching call
  r->appSp = 0x1234;
  return 0;
}

TEST_F(StackSwitch, RunStartsAndEndsWithoutAnOpenSwitch) {
  StackSwitchRecord* r = StackSwitchRecordCurrent();
  r->inLoader = 1;
  r->appSp = 0x5678;
  int clean = 0;
  StackSwitchRunOnAppStack(EntrySeesNoOpenSwitch, &clean, 8192, nullptr);
  EXPECT_EQ(1, clean);
  EXPECT_EQ(0, r->inLoader);
  EXPECT_EQ(0u, r->appSp);
}

TEST(StackSwitchRun, EntryResultAndThreadHooks) {
  StackSwitchThreadHooks hooks = {
    .isMainThread = [] { return gHooks.isMain; },
    .runExitCallback = [] { gHooks.exitCallbacks++; },
    .finishFibre = [](int result) { gHooks.finished++; gHooks.finishedWith = result; },
  };
  StackSwitchSetThreadHooks(&hooks);
  int value = 21;
  EXPECT_EQ(42, StackSwitchRunOnAppStack(EntryTimesTwo, &value, 8192, nullptr));
  EXPECT_EQ(1, gHooks.exitCallbacks);
  EXPECT_EQ(0, gHooks.finished);
  gHooks.isMain = 0;
  EXPECT_EQ(42, StackSwitchRunOnAppStack(EntryTimesTwo, &value, 8192, nullptr));
  EXPECT_EQ(2, gHooks.exitCallbacks);
  EXPECT_EQ(1, gHooks.finished);
  EXPECT_EQ(42, gHooks.finishedWith);
  StackSwitchSetThreadHooks(nullptr);
}
#endif

}  // namespace
