// The least focus, input context and input panel state the dialogs need (replaced with the
// fuller input facility): one focus window, one open/closed context, one shown/hidden panel.

#include "layer_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Keeps a small shared state under the layer lock: the focus window, whether the input context is
// open and whether the panel is shown. SetFocus moves the focus and notifies the windows
// concerned; the Imm and Sip calls work on flags that tests read through the Wince functions.
// Several functions have the same names and signatures as those in ime.cpp, so the two cannot be
// linked into one program.
HIMC const kContext = reinterpret_cast<HIMC>(uintptr_t{0x1C0});

struct InterimState {
  HWND focus = nullptr;
  bool open = false;
  bool sip_shown = false;
};
InterimState is;

}  // namespace

void InputInterimReset() {
  LayerLock();
  is = InterimState{};
  LayerUnlock();
}

// Null is allowed and clears the focus, and setting the same window again notifies nobody. A null
// result means either failure or that no window had the focus before.
HWND SetFocus(HWND window) {
  if (CallFails("SetFocus", {Arg(window)})) return nullptr;
  LayerLock();
  HWND old = is.focus;
  if (window != nullptr && WindowOf(window) == nullptr) {
    LayerUnlock();
    return SetLastError(ERROR_INVALID_WINDOW_HANDLE), nullptr;
  }
  if (old != window) {
    // Stored before the notifications, so a window that calls GetFocus while handling one finds
    // the new focus.
    is.focus = window;
    if (WindowOf(old) != nullptr) NotifyWindow(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (WindowOf(window) != nullptr) NotifyWindow(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  LayerUnlock();
  return old;
}

HWND GetFocus() {
  LayerLock();
  // The stored handle can outlast its window, so it is checked on each read.
  HWND h = WindowOf(is.focus) != nullptr ? is.focus : nullptr;
  LayerUnlock();
  return h;
}

HIMC ImmGetContext(HWND window) {
  if (CallFails("ImmGetContext", {Arg(window)})) return nullptr;
  LayerLock();
  bool ok = WindowOf(window) != nullptr;
  LayerUnlock();
  if (!ok) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), nullptr;
  return kContext;
}

BOOL ImmReleaseContext(HWND window, HIMC context) {
  if (CallFails("ImmReleaseContext", {Arg(window), Arg(context)})) return FALSE;
  return context == kContext ? TRUE : FALSE;
}

BOOL ImmSetOpenStatus(HIMC context, BOOL open) {
  if (CallFails("ImmSetOpenStatus", {Arg(context), static_cast<uint32_t>(open)})) return FALSE;
  if (context != kContext) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  LayerLock();
  is.open = open != FALSE;
  LayerUnlock();
  return TRUE;
}

BOOL ImmGetOpenStatus(HIMC context) {
  LayerLock();
  // A foreign context reads as closed.
  bool open = context == kContext && is.open;
  LayerUnlock();
  return open ? TRUE : FALSE;
}

// No composition is tracked here, so any action on the known context succeeds without effect.
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value) {
  if (CallFails("ImmNotifyIME", {Arg(context), action, index, value})) return FALSE;
  if (context != kContext) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  return TRUE;
}

BOOL SipShowIM(DWORD flags) {
  if (CallFails("SipShowIM", {flags})) return FALSE;
  LayerLock();
  // Flags without SIPF_ON hide the panel, so 0 hides it too.
  is.sip_shown = (flags & SIPF_ON) != 0;
  LayerUnlock();
  return TRUE;
}

BOOL WinceImeOpen() {
  LayerLock();
  bool open = is.open;
  LayerUnlock();
  return open ? TRUE : FALSE;
}

BOOL WinceSipShown() {
  LayerLock();
  bool shown = is.sip_shown;
  LayerUnlock();
  return shown ? TRUE : FALSE;
}

void WinceSetSipShown(BOOL shown) {
  LayerLock();
  is.sip_shown = shown != FALSE;
  LayerUnlock();
}

}  // namespace wce
