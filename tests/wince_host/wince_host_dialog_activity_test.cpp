// The text-input dialog inside a running application: the application goes to the
// background when the dialog comes up, the dialog alone comes back after another program was
// in front, and once the dialog has ended the application itself is in front and running.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_device.h"
#include "host/host_upcalls.h"
#include "running_window.h"
#include "window/wince_activity.h"
#include "wince_api.h"
#include "wince_control.h"
#include "program/wince_resources.h"
#include "extensions/wince_text_input.h"

using namespace wce;

namespace {

class DialogActivityTest : public RunningWindowTest {
 protected:
  void SetUp() override {
    RunningWindowTest::SetUp();
    ProgramResourcesRegister();
  }
};

// The Device events the application heard, and the run state at each.
std::vector<int64_t> Notices() {
  std::vector<int64_t> kinds;
  for (const AppEvent& e : AppEventsOf(kErrDevice)) kinds.push_back(e.event);
  return kinds;
}
std::vector<int> RunStates() {
  std::vector<int> states;
  for (const AppEvent& e : AppEventsOf(kErrDevice)) states.push_back(e.runState);
  return states;
}

struct Moment {
  int32_t activity;
  uint8_t dialogActive;
  bool dialogVisible;
};
void Note(HWND dialog, void* c) {
  static_cast<std::vector<Moment>*>(c)->push_back(Moment{WinceEntryStateGet()->activity,
                                                         WinceActivityStateGet()->hostDialogActive,
                                                         WinceDialogSee(dialog).visible != FALSE});
}

TEST_F(DialogActivityTest, TheApplicationIsInFrontAndRunningOnceTheDialogEnded) {
  std::vector<Moment> moments;
  WinceUserLook(Note, &moments);
  WinceUserDeactivate();
  WinceUserLook(Note, &moments);
  WinceUserActivate(window_);
  WinceUserLook(Note, &moments);
  WinceUserType(u"ja");
  WinceUserPress(IDOK);
  EXPECT_STREQ(OSReadStringUTF8("?", 0), "ja");
  ASSERT_EQ(moments.size(), 3u);
  EXPECT_EQ(moments[0].activity, kActivityBackground) << "the dialog in front pauses the application";
  EXPECT_TRUE(moments[0].dialogVisible);
  EXPECT_FALSE(moments[1].dialogVisible);
  EXPECT_EQ(moments[2].activity, kActivityBackground) << "only the dialog came back";
  EXPECT_EQ(moments[2].dialogActive, 1);
  EXPECT_TRUE(moments[2].dialogVisible);
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityForeground);
  EXPECT_EQ(Notices(), (std::vector<int64_t>{kNotifyPause, kNotifyUnpause}));
  EXPECT_EQ(RunStates(), (std::vector<int>{kRunPaused, kRunRunning}));
  EXPECT_EQ(DeviceRunStateGet(), kRunRunning);
  EXPECT_EQ(GetForegroundWindow(), window_);
  EXPECT_EQ(WinceActivityStateGet()->hostDialogWindow, nullptr);
  EXPECT_EQ(WinceActivityStateGet()->hostDialogActive, 0);
}

TEST_F(DialogActivityTest, CancelBringsTheApplicationBackToo) {
  WinceUserPress(IDCANCEL);
  EXPECT_STREQ(OSReadStringUTF8("?", 0), "");
  EXPECT_EQ(WinceEntryStateGet()->activity, kActivityForeground);
  EXPECT_EQ(Notices(), (std::vector<int64_t>{kNotifyPause, kNotifyUnpause}));
  EXPECT_EQ(DeviceRunStateGet(), kRunRunning);
}

}  // namespace
