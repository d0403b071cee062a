// The input method as the user drives it, and the input panel's state.
#pragma once

namespace wce {

// The input method takes vk: the focus window gets WM_KEYDOWN and WM_KEYUP with
// VK_PROCESSKEY, and ImmGetVirtualKey answers vk.
void WinceImeKey(UINT vk);
// A composition starts (WM_IME_STARTCOMPOSITION to the focus window) or ends.
void WinceImeComposition(BOOL start);
BOOL WinceImeOpen();
BOOL WinceSipShown();
void WinceSetSipShown(BOOL shown);

}  // namespace wce
