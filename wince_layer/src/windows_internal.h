// The window record, shared by the window, message and shell files.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "wince_api.h"

namespace wce {

struct WindowClass;
struct ThreadRecord;
struct Window {
  HWND handle;
  DWORD thread;  // the thread that made it; its procedure runs there
  ThreadRecord* queue;  // that thread's record (it outlives the window)
  WindowClass* cls;
  HWND parent;   // child windows
  HWND owner;    // owned top-level windows (a menu bar): they go with their owner
  DWORD style, ex_style;
  std::u16string title;
  RECT rect;
  WNDPROC proc;
  LONG user_data, id;
  std::vector<LONG> extra;
  bool visible, destroying;
  HWND menu_bar;
  std::vector<std::pair<UINT, DWORD>> key_overrides;  // a menu bar's SHCMBM_OVERRIDEKEY state
  // Painting (paint.cpp): the update region's bounds (empty: valid), whether it wants its
  // background erased, RedrawWindow's internal paint, and whether its thread counts it due.
  RECT update;
  bool update_erase, internal_paint, paint_due;
};

// Lock held for all of these.
// The windows by serial (null where one was destroyed); a handle is its serial's address.
extern std::vector<Window*>& window_table;
constexpr uintptr_t kFirstWindow = 0x10000;
// Null when no such window (the low bits, a caller's flags, are ignored).
inline Window* WindowOf(HWND window) {
  uintptr_t v = reinterpret_cast<uintptr_t>(window) & ~uintptr_t{3};
  if (v < kFirstWindow) return nullptr;
  size_t serial = (v - kFirstWindow) / 4;
  return serial < window_table.size() ? window_table[serial] : nullptr;
}
ATOM RegisterClassInternal(const WNDCLASSW& window_class);
HWND CreateWindowInternal(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x,
                          int y, int width, int height, HWND parent, HWND owner, HINSTANCE instance,
                          LPVOID create_parameter);
int ScreenWidth();
int ScreenHeight();
void ScreenMetricsSet(int width, int height);  // what GetSystemMetrics answers
RECT WorkArea();                                // what SPI_GETWORKAREA answers
std::vector<HWND> TopLevelWindows();            // from the top of the z-order
// The name its class was registered with ("" for no window).
std::u16string WindowClassName(HWND window);
// The window's children in creation order.
std::vector<HWND> ChildrenOf(HWND parent);
// DefWindowProcW's WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH (the window's title). Lock free.
LRESULT WindowTextMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// ShowWindow's change without its call being logged; false for a bad window or command.
bool ShowInternal(HWND window, int command);
// SetForegroundWindow's change without its call being logged (the window's top-level window).
void ForegroundInternal(HWND window);
HWND GetForegroundWindowLocked();
// The shell hears every key release after the focus window was given it (shell.cpp).
void ShellKeyReleased(UINT vk);
// After DispatchMessageW: a key release from the keyboard reaches the shell now. Lock not held.
void KeyMessageDispatched(const MSG& msg);
// Every window, by serial (null where one was destroyed).
const std::vector<Window*>& WindowList();

// Painting (paint.cpp). A window whose update region is not empty, or that has an internal
// paint, gets WM_PAINT from its thread's GetMessageW / PeekMessageW once nothing else waits,
// on every fetch until it is validated.
// Adds rect (client coordinates, null: the whole client area) to the update region.
void UpdateInvalidate(Window* w, const RECT* rect, bool erase);
// Takes rect (null: everything) off the update region.
void UpdateValidate(Window* w, const RECT* rect);
void UpdateInternalPaint(Window* w, bool set);
bool UpdateRegionEmpty(const Window* w);
// The window of thread (filter: that window or one of its descendants) whose WM_PAINT is
// due, null when none; removing it serves its internal paint.
HWND PaintDue(ThreadRecord* thread, HWND filter, bool remove);
// The window goes: its paint is due no more.
void UpdateWindowGone(Window* w);

}  // namespace wce
