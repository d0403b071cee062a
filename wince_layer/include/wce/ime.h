// The input method (contexts, open state, the real key behind VK_PROCESSKEY, composition
// notices) and the input panel.
#pragma once

#include "wce/guid.h"

namespace wce {

struct HIMC__; typedef HIMC__* HIMC;
enum : UINT {
  WM_IME_STARTCOMPOSITION = 0x010D, WM_IME_ENDCOMPOSITION = 0x010E,
  WM_IME_COMPOSITION = 0x010F, WM_IME_REQUEST = 0x0288,
  IMR_ISIMEAWARE = 0x1000,  // WM_IME_REQUEST: does the window know input methods
};
enum : DWORD {
  NI_COMPOSITIONSTR = 0x15, CPS_COMPLETE = 1, CPS_CONVERT = 2, CPS_REVERT = 3, CPS_CANCEL = 4,
};
// The window's input context (the thread's one context here); null for no window.
HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
BOOL ImmGetOpenStatus(HIMC context);
// NI_COMPOSITIONSTR with CPS_CANCEL ends a composition in progress (WM_IME_ENDCOMPOSITION).
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
// An input-method-specific request (escapes from 0x800 are the input method's own); what
// the request answers, 0 when it failed. Every escape to a known context answers 1 here.
struct HKL__; typedef HKL__* HKL;
enum : UINT { IME_ESC_PRIVATE_FIRST = 0x0800 };
LRESULT ImmEscape(HKL layout, HIMC context, UINT escape, LPVOID data);
// The virtual key the input method took as VK_PROCESSKEY for the window, 0 when none.
UINT ImmGetVirtualKey(HWND window);

enum : DWORD { SIPF_OFF = 0x0, SIPF_ON = 0x1, SIPF_DOCKED = 0x2, SIPF_LOCKED = 0x4 };
// Shows (SIPF_ON) or hides (SIPF_OFF) the input panel.
BOOL SipShowIM(DWORD flags);
BOOL SipGetCurrentIM(CLSID* clsid);

}  // namespace wce
