// The window record, shared by the window, message and shell files.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "wince_api.h"

namespace wce {

struct WindowClass;
struct Window {
  HWND handle;
  DWORD thread;  // the thread that made it; its procedure runs there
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
};

// Lock held for all of these.
Window* WindowOf(HWND window);  // null when no such window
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

}  // namespace wce
