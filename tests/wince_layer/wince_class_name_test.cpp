// GetClassNameW: the class a window was made with, as registered, cut to fit the buffer.

#include <gtest/gtest.h>

#include <string>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

LRESULT Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

class ClassNameTest : public WinceTest {
 protected:
  // Registers a class under the name and makes a window of it. A failed registration is recorded
  // but doesn't stop the test, and the window may be null, so a caller that depends on it checks.
  HWND Make(LPCWSTR class_name) {
    WNDCLASSW c{};
    c.lpfnWndProc = Plain;
    c.lpszClassName = class_name;
    EXPECT_NE(RegisterClassW(&c), 0);
    return CreateWindowExW(0, class_name, u"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }
};

TEST_F(ClassNameTest, GivesTheRegisteredNameCutToTheBuffer) {
  HWND w = Make(u"n7qMainWndClass");
  ASSERT_NE(w, nullptr);
  struct Row {
    int n;
    int expected;
    std::u16string text;
  };
  // The buffer size counts the terminator and the result doesn't: n = 15 leaves room for 14
  // characters, and n = 1 for the terminator alone.
  const Row rows[] = {
      {32, 15, u"n7qMainWndClass"},
      {16, 15, u"n7qMainWndClass"},  // exactly the name and its terminator
      {15, 14, u"n7qMainWndClas"},   // one short: cut, still terminated
      {1, 0, u""},
  };
  for (const Row& row : rows) {
    WCHAR name[40];
    // The fill is a marker: name[n] must still hold it after the call. The array is longer than
    // the largest n, 32, so that read stays inside it.
    for (WCHAR& u : name) u = 0x7777;
    EXPECT_EQ(GetClassNameW(w, name, row.n), row.expected) << row.n;
    EXPECT_EQ(std::u16string(name), row.text) << row.n;
    EXPECT_EQ(name[row.n], 0x7777) << "nothing past the buffer, n " << row.n;
  }
}

TEST_F(ClassNameTest, KeepsTheCaseItWasRegisteredWith) {
  HWND w = Make(u"MixedCase");
  WCHAR name[16];
  ASSERT_EQ(GetClassNameW(w, name, 16), 9);
  EXPECT_EQ(std::u16string(name), u"MixedCase");
}

TEST_F(ClassNameTest, RefusesAWindowThatIsGoneAndAnEmptyBuffer) {
  HWND w = Make(u"Gone");
  ASSERT_TRUE(DestroyWindow(w));
  // Known text in the buffer shows that a refused call writes nothing, not even a terminator.
  WCHAR name[16] = u"untouched";
  EXPECT_EQ(GetClassNameW(w, name, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(std::u16string(name), u"untouched");
  HWND other = Make(u"Other");
  EXPECT_EQ(GetClassNameW(other, name, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetClassNameW(other, nullptr, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
