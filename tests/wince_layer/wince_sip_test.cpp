// The input panel: its flags, its rectangle and the visible desktop it leaves.

#include <gtest/gtest.h>

#include <string>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using SipTest = WinceTest;

TEST_F(SipTest, TheInputPanelLeavesTheScreenAboveIt) {
  SIPINFO info{};
  EXPECT_FALSE(SipGetInfo(&info)) << "cbSize must be set";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  info.cbSize = sizeof(info);
  ASSERT_TRUE(SipGetInfo(&info));
  EXPECT_EQ(info.fdwFlags, 0u);
  // The hidden panel already has its place, 80 lines high from 214 to 294. Only the visible
  // desktop changes when it is shown.
  EXPECT_EQ(info.rcSipRect.top, 214);
  EXPECT_EQ(info.rcSipRect.bottom, 294);
  EXPECT_EQ(info.rcVisibleDesktop.top, 26);
  EXPECT_EQ(info.rcVisibleDesktop.bottom, 294) << "hidden: down to the menu bar";
  ASSERT_TRUE(SipShowIM(SIPF_ON));
  ASSERT_TRUE(SipGetInfo(&info));
  EXPECT_EQ(info.fdwFlags, DWORD{SIPF_ON});
  EXPECT_EQ(info.rcVisibleDesktop.bottom, 214) << "shown: down to the panel";
  // Without SIPF_ON this call hides the panel, yet it still moves it: the top of 100 is found
  // again below.
  info.fdwFlags = SIPF_DOCKED;
  info.rcSipRect = RECT{0, 100, 240, 200};
  ASSERT_TRUE(SipSetInfo(&info));
  EXPECT_FALSE(WinceSipShown());
  info.fdwFlags = SIPF_ON | SIPF_DOCKED;
  info.rcSipRect = RECT{};
  ASSERT_TRUE(SipSetInfo(&info));
  SIPINFO now{};
  now.cbSize = sizeof(now);
  ASSERT_TRUE(SipGetInfo(&now));
  EXPECT_EQ(now.fdwFlags, DWORD{SIPF_ON | SIPF_DOCKED});
  EXPECT_EQ(now.rcSipRect.top, 100) << "an empty rectangle leaves the panel where it is";
  EXPECT_EQ(now.rcVisibleDesktop.bottom, 100);
  WinceSetScreen(320, 240);
  WinceReset();
  // The reset drops the rectangle set above, and the size is given again after it. The new top is
  // 240 - 26 - 80 = 134, as the default 214 leaves the same 80 lines for the panel and ends at
  // 294.
  WinceSetScreen(320, 240);
  ASSERT_TRUE(SipGetInfo(&now));
  EXPECT_EQ(now.rcSipRect.right, 320) << "after a reset the panel follows the screen";
  EXPECT_EQ(now.rcSipRect.top, 134);
  WinceSetSipRect(RECT{0, 10, 320, 90});
  ASSERT_TRUE(SipGetInfo(&now));
  EXPECT_EQ(now.rcSipRect.top, 10);
  WinceFailCall("SipGetInfo", 1, ERROR_GEN_FAILURE);
  EXPECT_FALSE(SipGetInfo(&now));
}

}  // namespace
