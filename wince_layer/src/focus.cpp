// The keyboard focus and window redrawing. The focus follows activation: the window made
// active takes it (WM_KILLFOCUS to the one losing it first, each message naming the other
// window in wParam); SetFocus moves it within or between top-level windows, but not out of
// another thread's window in front. The shell's desktop window, which the tests make, stands
// for the rest of the device.

#include "layer_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

constexpr int kBarHeight = 26;

struct FocusState {
  HWND focus = nullptr;
  HWND desktop = nullptr;
  bool work_area_set = false;
  RECT work_area{};
};
FocusState fs;

LRESULT DesktopProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// Lock held: the focus goes to window (null: nowhere), each side told.
void MoveFocus(HWND window) {
  HWND old = fs.focus;
  if (old == window) return;
  fs.focus = window;
  if (old != nullptr && WindowOf(old) != nullptr) {
    NotifyWindow(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  }
  if (window != nullptr && WindowOf(window) != nullptr) {
    NotifyWindow(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
}

}  // namespace

void FocusFollowActivation(HWND activated) { MoveFocus(activated); }

void FocusWindowGone(HWND window) {
  if (fs.focus == window) fs.focus = nullptr;
  if (fs.desktop == window) fs.desktop = nullptr;
}

HWND GetFocusLocked() { return fs.focus; }

void FocusReset() {
  LayerLock();
  fs = FocusState{};
  LayerUnlock();
}

HWND SetFocus(HWND window) {
  if (CallFails("SetFocus", {Arg(window)})) return nullptr;
  LayerLock();
  HWND old = fs.focus;
  Window* w = WindowOf(window);
  if (window != nullptr && w == nullptr) {
    LayerUnlock();
    return SetLastError(ERROR_INVALID_WINDOW_HANDLE), nullptr;
  }
  HWND top = window;
  while (top != nullptr && WindowOf(top)->parent != nullptr) top = WindowOf(top)->parent;
  // A thread that another thread's window keeps in the background activates nothing: its
  // window neither comes to the front nor takes the focus from the one that is there (only
  // the user, or SetForegroundWindow, brings it back).
  HWND front = GetForegroundWindowLocked();
  Window* f = WindowOf(front);
  if (top != nullptr && top != front && f != nullptr && f->thread != ThisThread()->id) {
    Window* o = WindowOf(old);
    HWND own = o != nullptr && o->thread == ThisThread()->id ? old : nullptr;
    LayerUnlock();
    return own;
  }
  LayerUnlock();
  // Focus in another top-level window activates that one first.
  if (top != nullptr && top != GetForegroundWindow()) SetForegroundWindow(top);
  LayerLock();
  if (window == nullptr || WindowOf(window) != nullptr) MoveFocus(window);
  LayerUnlock();
  return old;
}

HWND GetFocus() {
  LayerLock();
  HWND h = fs.focus;
  LayerUnlock();
  return h;
}

BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags) {
  if (CallFails("RedrawWindow", {Arg(window), Arg(rect), Arg(region), flags})) return FALSE;
  if (window == nullptr) return TRUE;  // the whole screen: the shell repaints it
  LayerLock();
  if (WindowOf(window) == nullptr) {
    LayerUnlock();
    return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  }
  // The window, and with RDW_ALLCHILDREN its descendants; a region stands for the whole
  // client area (its bounds are all the update region keeps).
  std::vector<HWND> affected{window};
  for (size_t i = 0; (flags & RDW_ALLCHILDREN) != 0 && i < affected.size(); ++i) {
    for (HWND child : ChildrenOf(affected[i])) affected.push_back(child);
  }
  const RECT* area = region != nullptr ? nullptr : rect;
  for (size_t i = 0; i < affected.size(); ++i) {
    Window* w = WindowOf(affected[i]);
    if (w == nullptr) continue;
    const RECT* own = i == 0 ? area : nullptr;  // a child's rectangle is its own client area
    if (flags & RDW_INVALIDATE) UpdateInvalidate(w, own, (flags & RDW_ERASE) != 0);
    if (flags & RDW_VALIDATE) UpdateValidate(w, own);
    if (flags & RDW_INTERNALPAINT) UpdateInternalPaint(w, true);
    if (flags & RDW_NOINTERNALPAINT) UpdateInternalPaint(w, false);
  }
  // Painting now: each affected window of this thread with something to paint hears WM_PAINT
  // before the call returns (an internal paint is served by it); another thread's windows
  // paint from that thread's queue.
  for (size_t i = 0; (flags & RDW_UPDATENOW) != 0 && i < affected.size(); ++i) {
    Window* w = WindowOf(affected[i]);
    if (w == nullptr || w->thread != ThisThread()->id || !w->paint_due) continue;
    if (w->internal_paint) UpdateInternalPaint(w, false);
    CallProcedure(affected[i], WM_PAINT, 0, 0);
  }
  LayerUnlock();
  return TRUE;
}

HWND WinceDesktopCreate() {
  LayerLock();
  if (fs.desktop != nullptr && WindowOf(fs.desktop) != nullptr) {
    HWND h = fs.desktop;
    LayerUnlock();
    return h;
  }
  DWORD error = GetLastError();
  WNDCLASSW c{};
  c.lpfnWndProc = DesktopProc;
  c.lpszClassName = u"DesktopExplorerWindow";
  RegisterClassInternal(c);
  HWND h = CreateWindowInternal(0, u"DesktopExplorerWindow", u"Desktop", WS_VISIBLE, 0, 0, ScreenWidth(),
                                ScreenHeight(), nullptr, nullptr, nullptr, nullptr);
  SetLastError(error);
  fs.desktop = h;
  LayerUnlock();
  // Below everything that is there already.
  if (h != nullptr) SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return h;
}

RECT WorkArea() {
  return fs.work_area_set ? fs.work_area : RECT{0, kBarHeight, ScreenWidth(), ScreenHeight() - kBarHeight};
}

void WinceSetWorkArea(const RECT& area) {
  LayerLock();
  fs.work_area = area;
  fs.work_area_set = true;
  LayerUnlock();
}

BOOL SystemParametersInfoW(UINT action, UINT param, void* value, UINT win_ini) {
  if (CallFails("SystemParametersInfoW", {action, param, Arg(value), win_ini})) return FALSE;
  if (action != SPI_GETWORKAREA) return DeviceParametersInfo(action, param, value);
  if (value == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  LayerLock();
  RECT area = WorkArea();
  LayerUnlock();
  *static_cast<RECT*>(value) = area;
  return TRUE;
}

}  // namespace wce
