// InvalidateRect, recorded for the device side.

#include <vector>

#include "layer_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

std::vector<WinceInvalidation> invalidations;

}  // namespace

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (CallFails("InvalidateRect", {Arg(window), static_cast<uint32_t>(rect ? rect->left : 0),
                                   static_cast<uint32_t>(rect ? rect->top : 0), static_cast<uint32_t>(erase)})) {
    return FALSE;
  }
  LayerLock();
  bool known = WindowOf(window) != nullptr;
  if (known) invalidations.push_back(WinceInvalidation{window, rect ? *rect : RECT{}, rect == nullptr, erase});
  LayerUnlock();
  if (!known) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  return TRUE;
}

void InvalidateReset() {
  LayerLock();
  invalidations.clear();
  LayerUnlock();
}

int WinceInvalidationCount() {
  LayerLock();
  int n = static_cast<int>(invalidations.size());
  LayerUnlock();
  return n;
}

WinceInvalidation WinceInvalidationAt(int index) {
  LayerLock();
  WinceInvalidation w = index >= 0 && index < static_cast<int>(invalidations.size())
                            ? invalidations[static_cast<size_t>(index)] : WinceInvalidation{};
  LayerUnlock();
  return w;
}

}  // namespace wce
