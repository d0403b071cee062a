// The keyboard focus, the input method's default context and the input panel's on/off state,
// in the least form the dialogs need: the fuller facility (focus following activation,
// compositions, the key behind VK_PROCESSKEY) replaces this file with the same declarations.
#pragma once

namespace wce {

// The previous focus window; WM_KILLFOCUS to the window losing it, then WM_SETFOCUS to the
// one gaining it, each naming the other in wParam.
HWND SetFocus(HWND window);
HWND GetFocus();

struct HIMC__; typedef HIMC__* HIMC;
enum : DWORD {
  NI_COMPOSITIONSTR = 0x15, CPS_COMPLETE = 1, CPS_CONVERT = 2, CPS_REVERT = 3, CPS_CANCEL = 4,
};
// The window's input context (the thread's one context here); null for no window.
HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
BOOL ImmGetOpenStatus(HIMC context);
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);

enum : DWORD { SIPF_OFF = 0x0, SIPF_ON = 0x1, SIPF_DOCKED = 0x2, SIPF_LOCKED = 0x4 };
// Shows (SIPF_ON) or hides (SIPF_OFF) the input panel.
BOOL SipShowIM(DWORD flags);

}  // namespace wce
