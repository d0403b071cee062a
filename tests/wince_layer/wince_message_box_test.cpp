// Message boxes: recorded as shown, answered from the queue or with their first button.

#include <gtest/gtest.h>
#include <unistd.h>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using MessageBoxTest = WinceTest;

// Queued answers are used up in the order they were given. Boxes "one" and "two" take IDRETRY and
// IDCANCEL. With the queue empty, each later box returns the first button of its type, so
// MB_ABORTRETRYIGNORE gives IDABORT. Four boxes occupy indexes 0 to 3, and index 4 yields a record
// with type 0.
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
  // Makes the next call fail even though its arguments are valid. Neither failure may leave a
  // record, so the count stays 0.
  WinceFailCall("MessageBoxW", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OK), 0);
  EXPECT_EQ(WinceMessageBoxCount(), 0);
}

TEST_F(MessageBoxTest, EchoedAsThePersonInFrontReadsIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  WinceMessageBoxEcho(fds[1]);
  MessageBoxW(nullptr, u"caf\u00E9 \u20AC", u"Title", MB_OK);
  WinceMessageBoxEcho(-1);
  MessageBoxW(nullptr, u"unseen", u"Title", MB_OK);
  // Closing the write end lets the read return even if nothing was echoed, instead of blocking.
  close(fds[1]);
  char bytes[64] = {};
  ssize_t n = read(fds[0], bytes, sizeof bytes - 1);
  close(fds[0]);
  EXPECT_EQ(std::string(bytes, n > 0 ? static_cast<size_t>(n) : 0), "[Title] caf\xC3\xA9 \xE2\x82\xAC\n");
}

}  // namespace
