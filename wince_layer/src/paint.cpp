// A window's update region and its paint. The region is kept as its bounding rectangle, in
// client coordinates and clipped to the client area. While it is not empty (or RedrawWindow
// asked for an internal paint) the window's thread gets WM_PAINT from GetMessageW and
// PeekMessageW once no sent, posted or quit message waits, and again on every fetch until the
// window is validated: BeginPaint, ValidateRect, DefWindowProcW's WM_PAINT. PM_REMOVE does not
// take it away; it only serves an internal paint, which comes once. InvalidateRect calls are
// recorded for the device side. A window's paint DC is one of its window DCs, given back by
// EndPaint (what is drawn into it is recorded by whoever draws, as the Imaging factory does).

#include <vector>

#include "display_internal.h"
#include "layer_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

std::vector<WinceInvalidation> invalidations;

RECT ClientRect(const Window* w) { return RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}; }

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Intersection(const RECT& a, const RECT& b) {
  RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
         a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  return Empty(r) ? RECT{0, 0, 0, 0} : r;
}

void Unite(RECT* into, const RECT& r) {
  if (Empty(*into)) {
    *into = r;
    return;
  }
  if (r.left < into->left) into->left = r.left;
  if (r.top < into->top) into->top = r.top;
  if (r.right > into->right) into->right = r.right;
  if (r.bottom > into->bottom) into->bottom = r.bottom;
}

// Keeps the thread's count of due windows and wakes it when one becomes due.
void DueSync(Window* w) {
  bool due = !w->destroying && (!Empty(w->update) || w->internal_paint);
  if (due == w->paint_due) return;
  w->paint_due = due;
  ThreadRecord* t = ThreadById(w->thread);
  if (t == nullptr) return;
  t->paints_due += due ? 1 : -1;
  if (due) LayerWakeThread(t);
}

bool Within(const Window* w, HWND ancestor) {
  for (const Window* p = w; p != nullptr; p = WindowOf(p->parent)) {
    if (p->handle == ancestor) return true;
  }
  return false;
}

}  // namespace

void UpdateInvalidate(Window* w, const RECT* rect, bool erase) {
  RECT area = Intersection(rect != nullptr ? *rect : ClientRect(w), ClientRect(w));
  if (Empty(area)) return;
  Unite(&w->update, area);
  w->update_erase = w->update_erase || erase;
  DueSync(w);
}

void UpdateValidate(Window* w, const RECT* rect) {
  RECT& u = w->update;
  if (rect != nullptr && !Empty(u)) {
    const RECT& v = *rect;
    bool across = v.left <= u.left && v.right >= u.right, down = v.top <= u.top && v.bottom >= u.bottom;
    // The bounds shrink only where a whole band of them goes; otherwise they stay.
    if (across && down) {
      u = RECT{0, 0, 0, 0};
    } else if (across && v.top <= u.top && v.bottom > u.top) {
      u.top = v.bottom;
    } else if (across && v.bottom >= u.bottom && v.top < u.bottom) {
      u.bottom = v.top;
    } else if (down && v.left <= u.left && v.right > u.left) {
      u.left = v.right;
    } else if (down && v.right >= u.right && v.left < u.right) {
      u.right = v.left;
    }
  } else {
    u = RECT{0, 0, 0, 0};
  }
  if (Empty(u)) {
    u = RECT{0, 0, 0, 0};
    w->update_erase = false;
  }
  DueSync(w);
}

void UpdateInternalPaint(Window* w, bool set) {
  w->internal_paint = set;
  DueSync(w);
}

bool UpdateRegionEmpty(const Window* w) { return Empty(w->update); }

HWND PaintDue(ThreadRecord* thread, HWND filter, bool remove) {
  if (thread->paints_due <= 0) return nullptr;
  for (Window* w : WindowList()) {
    if (w == nullptr || !w->paint_due || w->thread != thread->id) continue;
    if (filter != nullptr && !Within(w, filter)) continue;
    if (remove && w->internal_paint) UpdateInternalPaint(w, false);
    return w->handle;
  }
  return nullptr;
}

void UpdateWindowGone(Window* w) {
  w->update = RECT{0, 0, 0, 0};
  w->internal_paint = false;
  bool was = w->paint_due;
  w->paint_due = false;
  if (ThreadRecord* t = was ? ThreadById(w->thread) : nullptr) t->paints_due -= 1;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (CallFails("InvalidateRect", {Arg(window), static_cast<uint32_t>(rect ? rect->left : 0),
                                   static_cast<uint32_t>(rect ? rect->top : 0), static_cast<uint32_t>(erase)})) {
    return FALSE;
  }
  LayerLock();
  Window* w = WindowOf(window);
  if (w != nullptr) {
    invalidations.push_back(WinceInvalidation{window, rect ? *rect : RECT{}, rect == nullptr, erase});
    UpdateInvalidate(w, rect, erase != FALSE);
  }
  LayerUnlock();
  if (w == nullptr) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  if (CallFails("ValidateRect", {Arg(window), Arg(rect)})) return FALSE;
  LayerLock();
  Window* w = WindowOf(window);
  if (w != nullptr) UpdateValidate(w, rect);
  LayerUnlock();
  if (w == nullptr) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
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
  paint->rcPaint = w->update;
  paint->fErase = w->update_erase ? TRUE : FALSE;
  // The whole client area is valid now, and an internal paint is served.
  w->internal_paint = false;
  UpdateValidate(w, nullptr);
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
