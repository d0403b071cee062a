// A window's update region: what makes it invalid, what validates it, WM_PAINT coming on every
// fetch until then (after the posted messages, before the timers), the internal paint that
// comes once, UpdateWindow and RedrawWindow painting at once, and a waiting thread woken by
// its window becoming invalid.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "../support/wait_until.h"
#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

std::vector<UINT> heard;  // the messages the painter procedure saw, in order

// Hears WM_PAINT and paints nothing: the window stays invalid.
LRESULT Painter(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    heard.push_back(m);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

class PaintTest : public WinceTest {
 protected:
  void SetUp() override {
    WinceTest::SetUp();
    heard.clear();
    WNDCLASSW c = {};
    c.lpfnWndProc = Painter;
    c.lpszClassName = u"painter";
    ASSERT_NE(RegisterClassW(&c), 0);
    window_ = Make();
    ASSERT_NE(window_, nullptr);
  }
  HWND Make(HWND parent = nullptr) {
    DWORD style = WS_VISIBLE | (parent != nullptr ? DWORD{WS_CHILD} : DWORD{0});
    return CreateWindowExW(0, u"painter", u"", style, 0, 0, 40, 30, parent, nullptr,
                           nullptr, nullptr);
  }
  // The next message for any window of this thread without waiting; WM_NULL when none.
  UINT Next(HWND filter = nullptr, UINT remove = PM_REMOVE) {
    MSG m;
    return PeekMessageW(&m, filter, 0, 0, remove) ? m.message : static_cast<UINT>(WM_NULL);
  }
  // True when WM_PAINT comes on each of three fetches in a row.
  bool PaintsEachTime(HWND filter = nullptr) {
    for (int fetch = 0; fetch < 3; ++fetch) {
      MSG m;
      if (!PeekMessageW(&m, filter, WM_PAINT, WM_PAINT, PM_REMOVE) || m.hwnd != window_) return false;
    }
    return true;
  }
  RECT Bounds() {
    PAINTSTRUCT paint;
    BeginPaint(window_, &paint);
    EndPaint(window_, &paint);
    return paint.rcPaint;
  }
  HWND window_ = nullptr;
};

std::vector<LONG> Sides(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

struct Way {
  const char* name;
  std::function<void(HWND)> run;
};

// Each way of invalidating against each way of validating: WM_PAINT keeps coming until the
// window is validated, then no more.
TEST_F(PaintTest, PaintComesOnEveryFetchUntilTheWindowIsValidated) {
  const Way invalidate[] = {
      {"InvalidateRect of the client area", [](HWND w) { InvalidateRect(w, nullptr, FALSE); }},
      {"InvalidateRect of a rectangle", [](HWND w) { RECT r{1, 1, 5, 5}; InvalidateRect(w, &r, TRUE); }},
      {"RedrawWindow RDW_INVALIDATE", [](HWND w) { RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE); }},
      {"MoveWindow with repaint", [](HWND w) { MoveWindow(w, 0, 0, 40, 30, TRUE); }},
  };
  const Way validate[] = {
      {"BeginPaint and EndPaint", [](HWND w) { PAINTSTRUCT p; BeginPaint(w, &p); EndPaint(w, &p); }},
      {"ValidateRect of the client area", [](HWND w) { ValidateRect(w, nullptr); }},
      {"ValidateRect over everything", [](HWND w) { RECT r{0, 0, 40, 30}; ValidateRect(w, &r); }},
      {"DefWindowProcW's WM_PAINT", [](HWND w) { DefWindowProcW(w, WM_PAINT, 0, 0); }},
      {"RedrawWindow RDW_VALIDATE", [](HWND w) { RedrawWindow(w, nullptr, nullptr, RDW_VALIDATE); }},
  };
  for (const Way& in : invalidate) {
    for (const Way& out : validate) {
      in.run(window_);
      EXPECT_TRUE(PaintsEachTime()) << in.name << ", before " << out.name;
      out.run(window_);
      EXPECT_EQ(Next(), static_cast<UINT>(WM_NULL)) << in.name << ", after " << out.name;
    }
  }
  EXPECT_TRUE(heard.empty()) << "fetching alone sends nothing";
}

TEST_F(PaintTest, WhatLeavesTheWindowValid) {
  const Way rows[] = {
      {"MoveWindow without repaint", [](HWND w) { MoveWindow(w, 2, 2, 40, 30, FALSE); }},
      {"InvalidateRect outside the client area", [](HWND w) { RECT r{50, 50, 60, 60}; InvalidateRect(w, &r, FALSE); }},
      {"InvalidateRect of an empty rectangle", [](HWND w) { RECT r{5, 5, 5, 9}; InvalidateRect(w, &r, FALSE); }},
      {"RedrawWindow RDW_UPDATENOW alone", [](HWND w) { RedrawWindow(w, nullptr, nullptr, RDW_UPDATENOW); }},
      {"UpdateWindow", [](HWND w) { UpdateWindow(w); }},
  };
  for (const Way& row : rows) {
    row.run(window_);
    EXPECT_EQ(Next(), static_cast<UINT>(WM_NULL)) << row.name;
  }
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(ValidateRect(nullptr, nullptr)) << "no window: not supported";
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
}

// Posted messages and WM_QUIT first, then the paint, then a due timer.
TEST_F(PaintTest, PaintComesAfterThePostedMessagesAndBeforeTheTimers) {
  WinceClockHold();
  SetTimer(window_, 7, 10, nullptr);
  WinceClockAdvance(10);
  InvalidateRect(window_, nullptr, FALSE);
  PostMessageW(window_, WM_USER, 0, 0);
  PostQuitMessage(3);
  EXPECT_EQ(Next(), static_cast<UINT>(WM_USER));
  EXPECT_EQ(Next(), static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(Next(), static_cast<UINT>(WM_PAINT));
  ValidateRect(window_, nullptr);
  EXPECT_EQ(Next(), static_cast<UINT>(WM_TIMER));
}

// An internal paint comes once, when fetched with PM_REMOVE, and without any region.
TEST_F(PaintTest, AnInternalPaintComesOnce) {
  RedrawWindow(window_, nullptr, nullptr, RDW_INTERNALPAINT);
  EXPECT_EQ(Next(nullptr, PM_NOREMOVE), static_cast<UINT>(WM_PAINT));
  EXPECT_EQ(Next(nullptr, PM_NOREMOVE), static_cast<UINT>(WM_PAINT)) << "looking does not serve it";
  EXPECT_EQ(Next(), static_cast<UINT>(WM_PAINT));
  EXPECT_EQ(Next(), static_cast<UINT>(WM_NULL));
  RedrawWindow(window_, nullptr, nullptr, RDW_INTERNALPAINT);
  RedrawWindow(window_, nullptr, nullptr, RDW_NOINTERNALPAINT);
  EXPECT_EQ(Next(), static_cast<UINT>(WM_NULL)) << "taken back";
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnceOnlyWhatIsInvalid) {
  UpdateWindow(window_);
  EXPECT_TRUE(heard.empty()) << "valid: nothing to paint";
  InvalidateRect(window_, nullptr, FALSE);
  UpdateWindow(window_);
  EXPECT_EQ(heard, std::vector<UINT>{WM_PAINT}) << "sent before UpdateWindow returned";
  EXPECT_EQ(Next(), static_cast<UINT>(WM_PAINT)) << "the painter did not validate: it is still due";
}

// RDW_UPDATENOW paints the window and, with RDW_ALLCHILDREN, its children before it returns.
TEST_F(PaintTest, RedrawingNowPaintsTheWindowAndItsChildren) {
  HWND child = Make(window_);
  ASSERT_NE(child, nullptr);
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(heard, (std::vector<UINT>{WM_PAINT, WM_PAINT}));
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, child, WM_PAINT, WM_PAINT, PM_REMOVE)) << "the child stays invalid";
  EXPECT_EQ(m.hwnd, child);
  ValidateRect(child, nullptr);
  ValidateRect(window_, nullptr);
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE);
  EXPECT_FALSE(PeekMessageW(&m, child, 0, 0, PM_NOREMOVE)) << "without RDW_ALLCHILDREN the child is left";
  EXPECT_TRUE(PeekMessageW(&m, window_, WM_PAINT, WM_PAINT, PM_NOREMOVE)) << "a filter names the window itself";
}

// The bounds grow with each invalidation, clipped to the client area; a validation takes off
// what it covers as a whole band, and a hole in the middle leaves them.
TEST_F(PaintTest, TheUpdateBounds) {
  RECT a{5, 5, 10, 10}, b{20, 2, 60, 8};
  InvalidateRect(window_, &a, FALSE);
  InvalidateRect(window_, &b, FALSE);
  EXPECT_EQ(Sides(Bounds()), (std::vector<LONG>{5, 2, 40, 10}));
  struct Row {
    const char* name;
    RECT validated;
    std::vector<LONG> left;
  };
  const Row rows[] = {
      {"the top band", {0, 0, 40, 12}, {0, 12, 40, 30}},
      {"the bottom band", {0, 20, 40, 30}, {0, 0, 40, 20}},
      {"the left band", {0, 0, 15, 30}, {15, 0, 40, 30}},
      {"the right band", {25, 0, 40, 30}, {0, 0, 25, 30}},
      {"a hole", {10, 10, 20, 20}, {0, 0, 40, 30}},
  };
  for (const Row& row : rows) {
    InvalidateRect(window_, nullptr, FALSE);
    ValidateRect(window_, &row.validated);
    EXPECT_EQ(Sides(Bounds()), row.left) << row.name;
  }
  EXPECT_EQ(Sides(Bounds()), (std::vector<LONG>{0, 0, 0, 0})) << "BeginPaint validated it all";
}

TEST_F(PaintTest, AGoneWindowPaintsNoMore) {
  HWND other = Make();
  InvalidateRect(other, nullptr, FALSE);
  DestroyWindow(other);
  EXPECT_EQ(Next(), static_cast<UINT>(WM_NULL));
}

// A thread waiting in GetMessageW wakes when its window becomes invalid from another thread.
TEST_F(PaintTest, AWaitingThreadWakesForItsPaint) {
  std::atomic<HWND> made{nullptr};
  std::atomic<UINT> got{0};
  std::thread owner([&] {
    HWND w = Make();
    SetTimer(w, 1, 600000, nullptr);  // its wait is then a timed one, which the clock counts
    made.store(w);
    MSG m;
    if (GetMessageW(&m, nullptr, 0, 0) > 0) got.store(m.message);
    ValidateRect(w, nullptr);
    KillTimer(w, 1);
  });
  WaitUntil("the owner to wait in GetMessageW", [&] { return made.load() != nullptr && WinceClockWaiters() != 0; });
  EXPECT_EQ(WinceClockWaiters(), 1) << "the owner never waited in GetMessageW";
  InvalidateRect(made.load(), nullptr, FALSE);
  WaitUntil("the owner's GetMessageW to return", [&] { return got.load() != 0; });
  EXPECT_EQ(got.load(), static_cast<UINT>(WM_PAINT)) << "the owner's GetMessageW did not wake for the paint";
  if (got.load() == 0) PostMessageW(made.load(), WM_USER, 0, 0);  // lets it go
  owner.join();
}

}  // namespace
