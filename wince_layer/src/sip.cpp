// The input panel's rectangle and flags beside its on/off state: the visible desktop is the
// screen less the task bar above and, below, the panel when it is shown or else the menu bar.

#include "layer_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

constexpr int kBarHeight = 26, kPanelHeight = 80;

struct SipState {
  bool rect_set = false;
  RECT rect{};
  DWORD flags = 0;  // SIPF_DOCKED and SIPF_LOCKED; SIPF_ON is the panel's shown state
};
SipState sip;

RECT PanelRect() {  // lock held
  if (sip.rect_set) return sip.rect;
  int w = ScreenWidth(), h = ScreenHeight();
  return RECT{0, h - kBarHeight - kPanelHeight, w, h - kBarHeight};
}

}  // namespace

void SipReset() {
  LayerLock();
  sip = SipState{};
  LayerUnlock();
}

void WinceSetSipRect(const RECT& panel) {
  LayerLock();
  sip.rect = panel;
  sip.rect_set = true;
  LayerUnlock();
}

BOOL SipGetInfo(SIPINFO* info) {
  if (CallFails("SipGetInfo", {Arg(info)})) return FALSE;
  if (info == nullptr || info->cbSize != sizeof(SIPINFO)) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  bool shown = WinceSipShown() != FALSE;
  LayerLock();
  RECT panel = PanelRect();
  info->fdwFlags = sip.flags | (shown ? DWORD{SIPF_ON} : DWORD{0});
  info->rcSipRect = panel;
  info->rcVisibleDesktop = RECT{0, kBarHeight, ScreenWidth(), shown ? panel.top : ScreenHeight() - kBarHeight};
  info->dwImDataSize = 0;
  info->pvImData = nullptr;
  LayerUnlock();
  return TRUE;
}

BOOL SipSetInfo(SIPINFO* info) {
  if (CallFails("SipSetInfo", {Arg(info), info != nullptr ? info->fdwFlags : 0})) return FALSE;
  if (info == nullptr || info->cbSize != sizeof(SIPINFO)) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const RECT& r = info->rcSipRect;
  LayerLock();
  sip.flags = info->fdwFlags & (SIPF_DOCKED | SIPF_LOCKED);
  if (r.right > r.left && r.bottom > r.top) sip.rect = r, sip.rect_set = true;
  LayerUnlock();
  WinceSetSipShown((info->fdwFlags & SIPF_ON) != 0 ? TRUE : FALSE);
  return TRUE;
}

}  // namespace wce
