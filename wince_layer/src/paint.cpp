// InvalidateRect, recorded for the device side, and BeginPaint / EndPaint. The window's thread
// gets one WM_PAINT for an invalidation (none while one already waits in its queue), as the
// system sends one once the queue is otherwise empty; here it comes in its turn among the
// posted messages. A window's paint DC is one of its window DCs, given back by EndPaint (what
// is drawn into it is recorded by whoever draws, as the Imaging factory does).

#include <vector>

#include "display_internal.h"
#include "layer_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

struct Update {
  HWND window;
  RECT bounds;
  BOOL erase;
};
std::vector<WinceInvalidation> invalidations;
std::vector<Update> updates;  // windows with a non-empty update region

Update* UpdateOf(HWND window) {
  for (Update& u : updates) {
    if (u.window == window) return &u;
  }
  return nullptr;
}

RECT ClientRect(const Window* w) { return RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}; }

void Unite(RECT* into, const RECT& r) {
  if (r.left < into->left) into->left = r.left;
  if (r.top < into->top) into->top = r.top;
  if (r.right > into->right) into->right = r.right;
  if (r.bottom > into->bottom) into->bottom = r.bottom;
}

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
    RECT area = rect ? *rect : ClientRect(WindowOf(window));
    if (Update* u = UpdateOf(window)) {
      Unite(&u->bounds, area);
      u->erase = u->erase || erase;
    } else {
      updates.push_back(Update{window, area, erase});
    }
    ThreadRecord* t = ThreadById(WindowThread(window));
    bool waiting = false;
    for (const MSG& m : t ? t->posted : std::deque<MSG>{}) waiting = waiting || (m.hwnd == window && m.message == WM_PAINT);
    if (t != nullptr && !waiting) PostLocked(window, WM_PAINT, 0, 0);
  }
  LayerUnlock();
  if (!known) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (CallFails("BeginPaint", {Arg(window)})) return nullptr;
  LayerLock();
  Window* w = WindowOf(window);
  if (w == nullptr || paint == nullptr) {
    LayerUnlock();
    SetLastError(w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *paint = PAINTSTRUCT{};
  paint->hdc = WindowDcNewLocked(window);
  for (size_t i = 0; i < updates.size(); ++i) {
    if (updates[i].window != window) continue;
    paint->rcPaint = updates[i].bounds;
    paint->fErase = updates[i].erase;
    updates.erase(updates.begin() + static_cast<long>(i));
    break;
  }
  // Validated: a WM_PAINT still waiting for it has nothing left to paint.
  if (ThreadRecord* t = ThreadById(w->thread)) {
    for (size_t i = t->posted.size(); i-- > 0;) {
      if (t->posted[i].hwnd == window && t->posted[i].message == WM_PAINT) {
        t->posted.erase(t->posted.begin() + static_cast<long>(i));
      }
    }
  }
  LayerUnlock();
  return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  CallFails("EndPaint", {Arg(window)});
  if (paint == nullptr) return FALSE;
  ReleaseDC(window, paint->hdc);
  return TRUE;
}

void PaintReset() {
  LayerLock();
  invalidations.clear();
  updates.clear();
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
