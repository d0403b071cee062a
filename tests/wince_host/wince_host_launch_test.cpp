// The launch host: which program starts with which command line, what is refused before the
// screen changes, the orientation given back and fixed again, the main window minimised, and
// the one exit after a launch through the OSExec extension.

#include <gtest/gtest.h>
#include <setjmp.h>

#include <string>
#include <vector>

#include "device/device_state.h"
#include "host/host_exec.h"
#include "host/host_upcalls.h"
#include "host_fixture.h"
#include "memory/memory.h"
#include "module_table.h"
#include "startup/module_rows.h"
#include "wince_api.h"
#include "wince_control.h"
#include "display/wince_display.h"
#include "program/wince_launch.h"
#include "thread/thread_core.h"

using namespace wce;

N7Q_APPCALL int32_t OSExecRun(const char* path, int32_t exitAfter);

namespace {

// What the test saw end, with the layer's log length at the time.
struct Event {
  std::string what;
  int at;
};
std::vector<Event> events;

// The application's end unwinds to the loader, here to the frame of the run below, which
// records the exit with the code the device core kept.
jmp_buf run_frame;
void UnwindToRun() { longjmp(run_frame, 1); }

// OSExecRun as the application calls it: its result, or -1 when it ended the application.
int32_t RunAsApplication(const char* path, int32_t exitAfter) {
  ThreadHooks hooks;
  hooks.unwindToLoader = UnwindToRun;
  ThreadSetHooks(&hooks);
  volatile int32_t result = -1;
  if (setjmp(run_frame) == 0) {
    result = OSExecRun(path, exitAfter);
  } else {
    events.push_back(Event{"exit " + std::to_string(DeviceStateGet()->appExitCode), WinceCallCount()});
  }
  ThreadSetHooks(nullptr);
  return result;
}

uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

class LaunchTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    EventsClear();
    wcscpy(WinceEntryStateGet()->baseName, u"app");
    WinceEntryStateGet()->instanceIdentity = 1;
    ASSERT_EQ(CreateMainWindow(), 0);
    main_ = WinceEntryStateGet()->mainWindow;
    // An application runs (the device core with it) on an upright screen that its
    // configuration fixes in landscape (FixScreenOrientation 2).
    ModuleRowsRegister();
    ASSERT_EQ(LoaderHeapInit(), 0);
    ASSERT_EQ(ModuleStart(kModCallbacks), 0);
    ASSERT_TRUE(DeviceCoreStarted());
    WinceSetScreen(240, 320);
    WinceDisplayStateGet()->fixScreenOrientation = 2;
  }
  void TearDown() override {
    DestroyMainWindow();
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    WinceHostTest::TearDown();
  }
  // The display's orientation changes since the last EventsClear, named by what they do
  // ("restore": back to the system's own mode, "fixed": turned to the fixed landscape), and
  // the application's exits, in order.
  static std::vector<Event> Timeline() {
    std::vector<Event> out;
    size_t next = 0;
    for (int i = log_from_; i < WinceCallCount(); ++i) {
      WinceCall c = WinceCallAt(i);
      for (; next < events.size() && events[next].at <= i; ++next) out.push_back(events[next]);
      if (std::string(c.name) != "ChangeDisplaySettingsEx") continue;
      bool restore = c.args[0] == 0;
      bool fixed = c.args[0] == DM_DISPLAYORIENTATION && c.args[1] == DMDO_270;
      out.push_back(Event{restore ? "restore" : fixed ? "fixed" : "other turn", i});
    }
    for (; next < events.size(); ++next) out.push_back(events[next]);
    return out;
  }
  static std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const Event& e : Timeline()) out.push_back(e.what);
    return out;
  }
  static void EventsClear() {
    events.clear();
    log_from_ = WinceCallCount();
  }
  static inline int log_from_ = 0;
  HWND main_ = nullptr;
};

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST_F(LaunchTest, UrlsGoToTheBrowserAsTheyAreAndPathsStartThemselves) {
  struct Row { const char* path; const char16_t* program; const char16_t* commandLine; } rows[] = {
      {"http://a", u"\\Windows\\IExplore.exe", u"http://a"},
      {"abcd://a", u"\\Windows\\IExplore.exe", u"abcd://a"},
      {"abcde://a b;c", u"\\Windows\\IExplore.exe", u"abcde://a b;c"},
      {"http://a\"b \"c", u"\\Windows\\IExplore.exe", u"http://a\"b \"c"},
      {"abcdef://a", u"abcdef://a", u""},
      {"\\prog.exe", u"\\prog.exe", u""},
      {"\\My Programs\\a b.exe -x", u"\\My Programs\\a b.exe -x", u""},
  };
  for (const Row& r : rows) {
    DestroyMainWindow();
    WinceReset();
    WinceSetRoot(root_.c_str());
    EventsClear();
    wcscpy(WinceEntryStateGet()->baseName, u"app");
    WinceEntryStateGet()->mainWindow = nullptr;
    ASSERT_EQ(CreateMainWindow(), 0);
    EXPECT_EQ(HostExec(r.path, 0), 0) << r.path;
    ASSERT_EQ(WinceProcessCount(), 1) << r.path;
    WinceProcessStart s{};
    ASSERT_TRUE(WinceProcessAt(0, &s));
    EXPECT_EQ(std::u16string(s.program), r.program) << r.path;
    EXPECT_EQ(std::u16string(s.command_line), r.commandLine) << r.path;
    EXPECT_EQ(CallsNamed({"CloseHandle"}).size(), 2u) << "the process and thread handles are given back";
  }
}

TEST_F(LaunchTest, WhatCannotBePassedWholeIsRefusedBeforeTheScreenChanges) {
  std::string path255 = "\\" + std::string(254, 'p');
  std::string url255 = "http://" + std::string(248, 'u');
  const std::string refused[] = {"\\" + std::string(255, 'p'), url255 + "u"};
  for (const std::string& path : refused) {
    EventsClear();
    EXPECT_EQ(HostExec(path.c_str(), 0), 1) << path;
    EXPECT_TRUE(Events().empty()) << path;
  }
  EXPECT_EQ(WinceProcessCount(), 0) << "nothing was started, nothing cut";
  EXPECT_EQ(HostExec(path255.c_str(), 0), 0);
  EXPECT_EQ(HostExec(url255.c_str(), 0), 0);
  ASSERT_EQ(WinceProcessCount(), 2);
  WinceProcessStart s{};
  ASSERT_TRUE(WinceProcessAt(0, &s));
  EXPECT_EQ(std::u16string(s.program), Wide(path255));
  ASSERT_TRUE(WinceProcessAt(1, &s));
  EXPECT_EQ(std::u16string(s.command_line), Wide(url255));
  EXPECT_EQ(ProcessStart(path255.c_str(), ("x" + path255).c_str()), 0) << "an argument over 255 characters";
}

TEST_F(LaunchTest, AStartedProgramIsSeenOverTheMinimisedWindow) {
  EXPECT_EQ(HostExec("\\prog.exe", 0), 0);
  std::vector<Event> timeline = Timeline();
  ASSERT_EQ(timeline.size(), 1u);
  EXPECT_EQ(timeline[0].what, "restore");
  std::vector<LoggedCall> calls = CallsNamed({"CreateProcessW", "ShowWindow"});
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].name, "CreateProcessW");
  EXPECT_EQ(calls.back(), (LoggedCall{"ShowWindow", {Word(main_), SW_MINIMIZE}}));
  EXPECT_FALSE(IsWindowVisible(main_));
  // The orientation was given back before the start.
  int create = -1;
  for (int i = 0; i < WinceCallCount(); ++i) {
    if (std::string(WinceCallAt(i).name) == "CreateProcessW") create = i;
  }
  EXPECT_LT(timeline[0].at, create);
}

TEST_F(LaunchTest, AFailedStartFixesTheOrientationAgain) {
  WinceProcessRefuse(u"\\missing.exe", ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(HostExec("\\missing.exe", 0), 1);
  EXPECT_EQ(Events(), (std::vector<std::string>{"restore", "fixed"}));
  EXPECT_TRUE(IsWindowVisible(main_)) << "nothing was started: the window stays";
  EventsClear();
  WinceFailCall("CreateProcessW", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(OSExecRun("http://a", 0), 1);
  EXPECT_EQ(Events(), (std::vector<std::string>{"restore", "fixed"}));
  EXPECT_TRUE(CallsNamed({"CloseHandle"}).empty());
}

TEST_F(LaunchTest, ExitAfterEndsTheApplicationOnceThroughTheExtension) {
  EXPECT_EQ(RunAsApplication("\\prog.exe", 1), -1) << "the application ends";
  EXPECT_EQ(Events(), (std::vector<std::string>{"restore", "exit 0"}));
  EXPECT_TRUE(IsWindowVisible(main_)) << "an application that ends is not minimised first";
  for (const LoggedCall& c : CallsNamed({"ShowWindow"})) EXPECT_NE(c.args[1], uint32_t{SW_MINIMIZE});
  EventsClear();
  EXPECT_EQ(RunAsApplication("\\prog.exe", 0), 0);
  EXPECT_EQ(Events(), (std::vector<std::string>{"restore"})) << "without the flag nothing ends";
  EXPECT_FALSE(IsWindowVisible(main_));
  EventsClear();
  WinceProcessRefuse(u"\\gone.exe", ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RunAsApplication("\\gone.exe", 1), -1);
  EXPECT_EQ(Events(), (std::vector<std::string>{"restore", "fixed", "exit 0"})) << "a failed start still ends it";
  EventsClear();
  EXPECT_EQ(RunAsApplication("", 1), 1);
  EXPECT_TRUE(Events().empty()) << "an empty path reaches neither the host nor the exit";
}

}  // namespace
