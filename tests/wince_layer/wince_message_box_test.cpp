// Message boxes: recorded as shown, answered from the queue or with their first button.

#include <gtest/gtest.h>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using MessageBoxTest = WinceTest;

TEST_F(MessageBoxTest, AnsweredInOrderThenWithTheFirstButton) {
  WinceMessageBoxAnswer(IDRETRY);
  WinceMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"one", u"caption", MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION), IDRETRY);
  EXPECT_EQ(MessageBoxW(nullptr, u"two", u"caption", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"three", nullptr, MB_ABORTRETRYIGNORE), IDABORT);
  EXPECT_EQ(MessageBoxW(nullptr, u"four", nullptr, MB_OK), IDOK);
  ASSERT_EQ(WinceMessageBoxCount(), 4);
  WinceMessageBoxShown first = WinceMessageBoxAt(0);
  EXPECT_EQ(std::u16string(first.text), u"one");
  EXPECT_EQ(std::u16string(first.caption), u"caption");
  EXPECT_EQ(first.type, UINT{MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION});
  EXPECT_EQ(WinceMessageBoxAt(4).type, 0u);
}

TEST_F(MessageBoxTest, ABadOwnerOrARefusalShowsNothing) {
  EXPECT_EQ(MessageBoxW(reinterpret_cast<HWND>(uintptr_t{0x1234}), u"x", u"y", MB_OK), 0);
  WinceFailCall("MessageBoxW", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OK), 0);
  EXPECT_EQ(WinceMessageBoxCount(), 0);
}

}  // namespace
