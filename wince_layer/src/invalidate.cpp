// InvalidateRect, recorded for the device side. The window's thread gets one WM_PAINT for it
// (none while one already waits in its queue), as the system sends one once the queue is
// otherwise empty; here it comes in its turn among the posted messages.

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
  if (known) {
    invalidations.push_back(WinceInvalidation{window, rect ? *rect : RECT{}, rect == nullptr, erase});
    ThreadRecord* t = ThreadById(WindowThread(window));
    bool waiting = false;
    for (const MSG& m : t ? t->posted : std::deque<MSG>{}) waiting = waiting || (m.hwnd == window && m.message == WM_PAINT);
    if (t != nullptr && !waiting) PostLocked(window, WM_PAINT, 0, 0);
  }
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
