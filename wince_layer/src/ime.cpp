// The input method and the input panel. There is one input context for the device here; it
// is open or closed, may hold a composition, and remembers the key it took as VK_PROCESSKEY.

#include "layer_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Simulates an input method and the on-screen panel with one shared state, guarded by the layer
// lock. Programs reach it through the Imm and Sip calls, while tests play the input method by
// posting key and composition messages to the focus window. The context handle is a fixed value
// that is compared and not dereferenced, so valid windows all get the same one, and an open status
// set through one window shows in the others.
HIMC const kContext = reinterpret_cast<HIMC>(uintptr_t{0x1C0});

struct ImeState {
  bool open = false;
  bool composing = false;
  HWND composing_window = nullptr;
  UINT process_key = 0;
  bool sip_shown = false;
};
ImeState ims;

bool KnownContext(HIMC context) { return context == kContext; }

}  // namespace

void ImeReset() {
  LayerLock();
  ims = ImeState{};
  LayerUnlock();
}

HIMC ImmGetContext(HWND window) {
  if (CallFails("ImmGetContext", {Arg(window)})) return nullptr;
  LayerLock();
  bool ok = WindowOf(window) != nullptr;
  LayerUnlock();
  if (!ok) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), nullptr;
  return kContext;
}

// Only checks the context: ImmGetContext counts nothing, so there is nothing to undo, and the
// window is not looked up.
BOOL ImmReleaseContext(HWND window, HIMC context) {
  if (CallFails("ImmReleaseContext", {Arg(window), Arg(context)})) return FALSE;
  return KnownContext(context) ? TRUE : FALSE;
}

BOOL ImmSetOpenStatus(HIMC context, BOOL open) {
  if (CallFails("ImmSetOpenStatus", {Arg(context), static_cast<uint32_t>(open)})) return FALSE;
  if (!KnownContext(context)) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  LayerLock();
  ims.open = open != FALSE;
  LayerUnlock();
  return TRUE;
}

// An unknown context reads as closed, and no last error is set here.
BOOL ImmGetOpenStatus(HIMC context) {
  if (!KnownContext(context)) return FALSE;
  LayerLock();
  bool open = ims.open;
  LayerUnlock();
  return open ? TRUE : FALSE;
}

BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value) {
  if (CallFails("ImmNotifyIME", {Arg(context), action, index, value})) return FALSE;
  if (!KnownContext(context)) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  LayerLock();
  // Other actions, and a cancel with no composition running, succeed without effect. The window
  // may have gone since the composition began, hence the check before posting.
  if (action == NI_COMPOSITIONSTR && index == CPS_CANCEL && ims.composing) {
    ims.composing = false;
    if (WindowOf(ims.composing_window) != nullptr) NotifyPost(ims.composing_window, WM_IME_ENDCOMPOSITION, 0, 0);
  }
  LayerUnlock();
  return TRUE;
}

// Answers 1 for any escape on the known context without acting on it.
LRESULT ImmEscape(HKL layout, HIMC context, UINT escape, LPVOID data) {
  if (CallFails("ImmEscape", {Arg(layout), Arg(context), escape, Arg(data)})) return 0;
  if (!KnownContext(context)) return SetLastError(ERROR_INVALID_HANDLE), 0;
  return 1;
}

// Reading does not clear the key: it stays until the next WinceImeKey or a reset. An unknown
// window gets 0.
UINT ImmGetVirtualKey(HWND window) {
  if (CallFails("ImmGetVirtualKey", {Arg(window)})) return 0;
  LayerLock();
  UINT vk = WindowOf(window) != nullptr ? ims.process_key : 0;
  LayerUnlock();
  return vk;
}

BOOL SipShowIM(DWORD flags) {
  if (CallFails("SipShowIM", {flags})) return FALSE;
  LayerLock();
  ims.sip_shown = (flags & SIPF_ON) != 0;
  LayerUnlock();
  return TRUE;
}

BOOL SipGetCurrentIM(CLSID* clsid) {
  if (CallFails("SipGetCurrentIM", {Arg(clsid)})) return FALSE;
  if (clsid == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  // The device's one input method: the keyboard panel.
  *clsid = CLSID{0x42429667, 0xAE04, 0x11D0, {0xA4, 0xF8, 0x00, 0xAA, 0x00, 0xA7, 0x49, 0xB9}};
  return TRUE;
}

// The messages carry VK_PROCESSKEY instead of the real key, so the window has to ask
// ImmGetVirtualKey for it. With no focus window the key is stored and nothing is posted.
void WinceImeKey(UINT vk) {
  LayerLock();
  HWND focus = GetFocusLocked();
  ims.process_key = vk;
  if (focus != nullptr) {
    NotifyPost(focus, WM_KEYDOWN, VK_PROCESSKEY, 1);
    NotifyPost(focus, WM_KEYUP, VK_PROCESSKEY, static_cast<LPARAM>(0xC0000001u));
  }
  LayerUnlock();
}

void WinceImeComposition(BOOL start) {
  LayerLock();
  HWND focus = GetFocusLocked();
  ims.composing = start != FALSE;
  // Kept because a later cancel through ImmNotifyIME notifies this window, even if the focus has
  // moved since.
  ims.composing_window = focus;
  if (focus != nullptr) NotifyPost(focus, start ? WM_IME_STARTCOMPOSITION : WM_IME_ENDCOMPOSITION, 0, 0);
  LayerUnlock();
}

BOOL WinceImeOpen() {
  LayerLock();
  bool open = ims.open;
  LayerUnlock();
  return open ? TRUE : FALSE;
}

BOOL WinceSipShown() {
  LayerLock();
  bool shown = ims.sip_shown;
  LayerUnlock();
  return shown ? TRUE : FALSE;
}

void WinceSetSipShown(BOOL shown) {
  LayerLock();
  ims.sip_shown = shown != FALSE;
  LayerUnlock();
}

}  // namespace wce
