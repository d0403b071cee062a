// The process launcher: every start recorded, answered as scripted, nothing run.

#include <gtest/gtest.h>

#include <string>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using ProcessTest = WinceTest;

TEST_F(ProcessTest, StartsAreRecordedAndAnswerAsScripted) {
  PROCESS_INFORMATION pi{};
  // The command line is a writable array because CreateProcessW takes a non-const pointer for it.
  WCHAR line[] = u"\"http://a\"";
  ASSERT_TRUE(CreateProcessW(u"\\Windows\\IExplore.exe", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_NE(pi.hProcess, nullptr);
  EXPECT_NE(pi.hThread, nullptr);
  // The process and thread handles are separate and the caller closes both; a second close of
  // either one fails.
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_FALSE(CloseHandle(pi.hThread));
  // The refusal is matched by path without regard to case: \PROG.exe here stops \prog.exe below.
  WinceProcessRefuse(u"\\PROG.exe", ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CreateProcessW(u"\\prog.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  WinceFailCall("CreateProcessW", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(CreateProcessW(u"\\other.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(CreateProcessW(u"\\other.exe", nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "Windows CE inherits no handles";
  // Failed starts are recorded as well: one that worked, one refused by path, one failed by script
  // and one with a bad argument make 4, at indexes 0 to 3.
  ASSERT_EQ(WinceProcessCount(), 4);
  WinceProcessStart s{};
  ASSERT_TRUE(WinceProcessAt(0, &s));
  EXPECT_EQ(std::u16string(s.program), u"\\Windows\\IExplore.exe");
  EXPECT_EQ(std::u16string(s.command_line), u"\"http://a\"");
  EXPECT_TRUE(s.started);
  ASSERT_TRUE(WinceProcessAt(1, &s));
  // A null command line is recorded as an empty text, so the pointer can be read without a check.
  EXPECT_EQ(std::u16string(s.command_line), u"");
  EXPECT_FALSE(s.started);
  EXPECT_FALSE(WinceProcessAt(4, &s));
}

}  // namespace
