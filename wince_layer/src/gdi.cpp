// GDI device contexts (the screen, a window's area, memory DCs), compatible bitmaps and DIB
// sections as plain buffers, and BitBlt between any two of them through the screen's
// orientation.

#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

#include "display_internal.h"
#include "layer_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

struct Bitmap {
  int width, height, bytes, row_bytes;
  bool top_down, dib, stock;
  DWORD masks[3];
  BITMAPINFOHEADER header;  // a DIB section's, as made
  std::vector<uint8_t> memory;
  HDC selected_in;
};

enum class DcKind { Screen, Window, Memory };
struct Dc {
  DcKind kind;
  HWND window;     // Window kind
  Bitmap* bitmap;  // Memory kind: the bitmap it holds
};

struct GdiState {
  std::map<uintptr_t, Dc*> dcs;
  std::map<uintptr_t, Bitmap*> bitmaps;
  uintptr_t next_dc = 0x20000, next_bitmap = 0x30000;
  Bitmap* stock = nullptr;
};
GdiState gdi;

Dc* DcOf(HDC dc) {
  auto it = gdi.dcs.find(reinterpret_cast<uintptr_t>(dc));
  return it == gdi.dcs.end() ? nullptr : it->second;
}
Bitmap* BitmapOf(HGDIOBJ object) {
  auto it = gdi.bitmaps.find(reinterpret_cast<uintptr_t>(object));
  return it == gdi.bitmaps.end() ? nullptr : it->second;
}

// The 1x1 bitmap a fresh memory DC holds; never freed by DeleteObject.
HBITMAP StockBitmap() {
  if (gdi.stock == nullptr) {
    gdi.stock = new Bitmap{1, 1, 2, 2, true, false, true, {0xF800, 0x07E0, 0x001F}, {}, std::vector<uint8_t>(2, 0), nullptr};
    gdi.bitmaps[0x2FFFC] = gdi.stock;
  }
  return reinterpret_cast<HBITMAP>(uintptr_t{0x2FFFC});
}

HDC NewDc(DcKind kind, HWND window) {
  uintptr_t h = gdi.next_dc;
  gdi.next_dc += 4;
  Dc* d = new Dc{kind, window, nullptr};
  if (kind == DcKind::Memory) {
    d->bitmap = BitmapOf(StockBitmap());
  }
  gdi.dcs[h] = d;
  return reinterpret_cast<HDC>(h);
}

HBITMAP NewBitmap(Bitmap* b) {
  uintptr_t h = gdi.next_bitmap;
  gdi.next_bitmap += 4;
  gdi.bitmaps[h] = b;
  return reinterpret_cast<HBITMAP>(h);
}

// One pixel plane of a blit: its size, format and where its pixels lie.
struct Plane {
  int left, top, width, height;  // the area drawn (screen or bitmap coordinates)
  int bytes;
  DWORD masks[3];
  Bitmap* bitmap;  // null: the screen
};

bool PlaneOf(Dc* d, Plane* p) {
  if (d->kind == DcKind::Memory) {
    Bitmap* b = d->bitmap;
    *p = Plane{0, 0, b->width, b->height, b->bytes, {b->masks[0], b->masks[1], b->masks[2]}, b};
    return true;
  }
  PanelFormat f = PanelPixelFormat();
  *p = Plane{0, 0, PanelWidth(), PanelHeight(), f.bytes, {f.masks[0], f.masks[1], f.masks[2]}, nullptr};
  if (d->kind == DcKind::Window) {
    Window* w = WindowOf(d->window);
    if (w == nullptr) return false;
    p->left = w->rect.left;
    p->top = w->rect.top;
    p->width = w->rect.right - w->rect.left;
    p->height = w->rect.bottom - w->rect.top;
  }
  return true;
}

// The plane's pixels that exist, in its own coordinates: its area, and on the screen only
// what lies on the panel. Half-open; empty when left >= right or top >= bottom.
RECT PlaneExtent(const Plane& p) {
  RECT r{0, 0, p.width, p.height};
  if (p.bitmap == nullptr) {
    r.left = std::max<LONG>(r.left, -p.left);
    r.top = std::max<LONG>(r.top, -p.top);
    r.right = std::min<LONG>(r.right, PanelWidth() - p.left);
    r.bottom = std::min<LONG>(r.bottom, PanelHeight() - p.top);
  }
  return r;
}

// Where pixel (x, y) of the plane lies, and the steps to the next pixel along a row and to
// the next row (negative for a bottom-up bitmap or a turned screen). Only for pixels inside
// PlaneExtent.
struct Walk {
  uint8_t* at;
  ptrdiff_t x_step, y_step;
};
Walk WalkFrom(const Plane& p, int x, int y) {
  if (p.bitmap != nullptr) {
    Bitmap* b = p.bitmap;
    ptrdiff_t row = b->row_bytes;
    int r = b->top_down ? y : b->height - 1 - y;
    return Walk{b->memory.data() + r * row + static_cast<ptrdiff_t>(x) * b->bytes, b->bytes, b->top_down ? row : -row};
  }
  return Walk{PanelAt(p.left + x, p.top + y), PanelPixelStep(), PanelRowStep()};
}

uint32_t Load(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
void Store(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int Shift(DWORD mask) { return mask == 0 ? 0 : __builtin_ctz(mask); }
int Width(DWORD mask) { return __builtin_popcount(mask); }

// One plane's pixels in another's layout: each channel moved from one mask to the other and
// scaled by its width, rounded to the nearest value.
struct Conversion {
  bool same;  // the same bytes and masks: pixels are copied as they are
  struct Channel {
    DWORD from, to;
    int from_shift, to_shift;
    uint32_t from_max, to_max;
  } channels[3];
};
Conversion ConversionOf(const Plane& from, const Plane& to) {
  Conversion c{};
  c.same = from.bytes == to.bytes && memcmp(from.masks, to.masks, sizeof from.masks) == 0;
  for (int i = 0; i < 3; ++i) {
    int wf = Width(from.masks[i]), wt = Width(to.masks[i]);
    c.channels[i] = Conversion::Channel{wf && wt ? from.masks[i] : 0, to.masks[i], Shift(from.masks[i]),
                                        Shift(to.masks[i]), wf ? static_cast<uint32_t>((uint64_t{1} << wf) - 1) : 0,
                                        wt ? static_cast<uint32_t>((uint64_t{1} << wt) - 1) : 0};
  }
  return c;
}
uint32_t Convert(uint32_t pixel, const Conversion& c) {
  uint32_t out = 0;
  for (const Conversion::Channel& k : c.channels) {
    if (k.from == 0) continue;
    uint32_t v = (pixel & k.from) >> k.from_shift;
    uint32_t scaled = static_cast<uint32_t>((uint64_t{v} * k.to_max + k.from_max / 2) / k.from_max);
    out |= (scaled << k.to_shift) & k.to;
  }
  return out;
}

// n pixels along a row, each plane walked by its own step. Whole rows of unturned planes of
// one layout are one memmove.
void CopyRow(Walk s, int s_bytes, Walk d, int d_bytes, int n, const Conversion& c) {
  if (c.same && s.x_step == s_bytes && d.x_step == d_bytes) {
    memmove(d.at, s.at, static_cast<size_t>(n) * static_cast<size_t>(d_bytes));
    return;
  }
  const uint8_t* from = s.at;
  uint8_t* to = d.at;
  if (c.same && d_bytes == 2) {
    // A turned screen steps by a whole panel row per pixel: four pixels a step.
    int i = 0;
    for (; i + 4 <= n; i += 4, from += 4 * s.x_step, to += 4 * d.x_step) {
      uint16_t p0, p1, p2, p3;
      memcpy(&p0, from, 2), memcpy(&p1, from + s.x_step, 2);
      memcpy(&p2, from + 2 * s.x_step, 2), memcpy(&p3, from + 3 * s.x_step, 2);
      memcpy(to, &p0, 2), memcpy(to + d.x_step, &p1, 2);
      memcpy(to + 2 * d.x_step, &p2, 2), memcpy(to + 3 * d.x_step, &p3, 2);
    }
    for (; i < n; ++i, from += s.x_step, to += d.x_step) memcpy(to, from, 2);
  } else if (c.same && d_bytes == 4) {
    for (int i = 0; i < n; ++i, from += s.x_step, to += d.x_step) memcpy(to, from, 4);
  } else if (c.same) {
    for (int i = 0; i < n; ++i, from += s.x_step, to += d.x_step) memcpy(to, from, static_cast<size_t>(d_bytes));
  } else {
    for (int i = 0; i < n; ++i, from += s.x_step, to += d.x_step) Store(to, d_bytes, Convert(Load(from, s_bytes), c));
  }
}

// Masks a bitmap header asks for; false when they do not fit its bits.
bool MasksOf(const BITMAPINFO* info, DWORD masks[3]) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount == 24 || (h.biCompression == BI_RGB && h.biBitCount == 32)) {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    return true;
  }
  if (h.biCompression == BI_RGB) {  // 16 bits
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    return true;
  }
  memcpy(masks, reinterpret_cast<const uint8_t*>(info) + h.biSize, 3 * sizeof(DWORD));
  uint64_t limit = uint64_t{1} << h.biBitCount;
  DWORD seen = 0;
  for (int i = 0; i < 3; ++i) {
    if (masks[i] == 0 || masks[i] >= limit || (masks[i] & seen) != 0) return false;
    // One run of bits per channel.
    DWORD m = masks[i] >> Shift(masks[i]);
    if ((m & (m + 1)) != 0) return false;
    seen |= masks[i];
  }
  return true;
}

}  // namespace

bool DcValid(HDC dc) { return DcOf(dc) != nullptr; }

HDC WindowDcNewLocked(HWND window) { return NewDc(DcKind::Window, window); }

void GdiReset() {
  LayerLock();
  for (auto& d : gdi.dcs) delete d.second;
  for (auto& b : gdi.bitmaps) delete b.second;
  gdi = GdiState{};
  LayerUnlock();
}

int WinceGdiObjects() {
  LayerLock();
  int n = static_cast<int>(gdi.dcs.size() + gdi.bitmaps.size()) - (gdi.stock != nullptr ? 1 : 0);
  LayerUnlock();
  return n;
}

namespace {

// What GetDC and GetWindowDC make alike: the screen's DC for no window, else a DC of that
// window.
HDC WindowOrScreenDc(const char* call, HWND window) {
  if (CallFails(call, {Arg(window)})) return nullptr;
  LayerLock();
  HDC dc = nullptr;
  if (window == nullptr) dc = NewDc(DcKind::Screen, nullptr);
  else if (WindowOf(window) != nullptr) dc = NewDc(DcKind::Window, window);
  else SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  LayerUnlock();
  return dc;
}

}  // namespace

HDC GetDC(HWND window) { return WindowOrScreenDc("GetDC", window); }
HDC GetWindowDC(HWND window) { return WindowOrScreenDc("GetWindowDC", window); }

int ReleaseDC(HWND window, HDC dc) {
  if (CallFails("ReleaseDC", {Arg(window), Arg(dc)})) return 0;
  LayerLock();
  Dc* d = DcOf(dc);
  int ok = d != nullptr && d->kind != DcKind::Memory && d->window == window;
  if (ok) {
    gdi.dcs.erase(reinterpret_cast<uintptr_t>(dc));
    delete d;
  }
  LayerUnlock();
  return ok;
}

HDC CreateCompatibleDC(HDC dc) {
  if (CallFails("CreateCompatibleDC", {Arg(dc)})) return nullptr;
  LayerLock();
  HDC made = nullptr;
  if (dc == nullptr || DcOf(dc) != nullptr) made = NewDc(DcKind::Memory, nullptr);
  else SetLastError(ERROR_INVALID_HANDLE);
  LayerUnlock();
  return made;
}

BOOL DeleteDC(HDC dc) {
  if (CallFails("DeleteDC", {Arg(dc)})) return FALSE;
  LayerLock();
  Dc* d = DcOf(dc);
  bool ok = d != nullptr && d->kind == DcKind::Memory;  // GetDC's go back through ReleaseDC
  if (ok) {
    d->bitmap->selected_in = nullptr;
    gdi.dcs.erase(reinterpret_cast<uintptr_t>(dc));
    delete d;
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
  }
  LayerUnlock();
  return ok;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (CallFails("CreateCompatibleBitmap", {Arg(dc), static_cast<uint32_t>(width), static_cast<uint32_t>(height)})) return nullptr;
  LayerLock();
  HBITMAP made = nullptr;
  if (DcOf(dc) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
  } else if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
    SetLastError(ERROR_INVALID_PARAMETER);
  } else {
    PanelFormat f = PanelPixelFormat();
    int row = (width * f.bytes + 1) & ~1;
    Bitmap* b = new Bitmap{width, height, f.bytes, row, true, false, false, {f.masks[0], f.masks[1], f.masks[2]}, {},
                           std::vector<uint8_t>(static_cast<size_t>(row) * static_cast<size_t>(height), 0), nullptr};
    made = NewBitmap(b);
  }
  LayerUnlock();
  return made;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE section, DWORD offset) {
  const BITMAPINFOHEADER* h = info != nullptr ? &info->bmiHeader : nullptr;
  if (CallFails("CreateDIBSection", {Arg(dc), h != nullptr ? h->biBitCount : 0u, h != nullptr ? h->biCompression : 0u,
                                     h != nullptr ? static_cast<uint32_t>(h->biWidth) : 0u})) {
    return nullptr;
  }
  if (bits != nullptr) *bits = nullptr;
  DWORD masks[3];
  if (h == nullptr || h->biSize < sizeof(BITMAPINFOHEADER) || h->biWidth <= 0 || h->biWidth > 8192 ||
      h->biHeight == 0 || h->biHeight > 8192 || h->biHeight < -8192 || h->biPlanes != 1 ||
      (h->biBitCount != 16 && h->biBitCount != 24 && h->biBitCount != 32) ||
      (h->biCompression != BI_RGB && h->biCompression != BI_BITFIELDS) || usage != DIB_RGB_COLORS ||
      section != nullptr || offset != 0 || !MasksOf(info, masks)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LayerLock();
  HBITMAP made = nullptr;
  if (dc != nullptr && DcOf(dc) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
  } else {
    int height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    int row = ((h->biWidth * h->biBitCount + 31) / 32) * 4;
    Bitmap* b = new Bitmap{h->biWidth, height, h->biBitCount / 8, row, h->biHeight < 0, true, false,
                           {masks[0], masks[1], masks[2]}, *h,
                           std::vector<uint8_t>(static_cast<size_t>(row) * static_cast<size_t>(height), 0), nullptr};
    made = NewBitmap(b);
    if (bits != nullptr) *bits = b->memory.data();
  }
  LayerUnlock();
  return made;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (CallFails("SelectObject", {Arg(dc), Arg(object)})) return nullptr;
  LayerLock();
  HGDIOBJ previous = nullptr;
  Dc* d = DcOf(dc);
  Bitmap* b = BitmapOf(object);
  if (d == nullptr || b == nullptr || d->kind != DcKind::Memory ||
      (b->selected_in != nullptr && b->selected_in != dc && !b->stock)) {
    SetLastError(ERROR_INVALID_PARAMETER);
  } else {
    for (auto& e : gdi.bitmaps) {
      if (e.second == d->bitmap) previous = reinterpret_cast<HGDIOBJ>(e.first);
    }
    if (!d->bitmap->stock) d->bitmap->selected_in = nullptr;
    d->bitmap = b;
    if (!b->stock) b->selected_in = dc;
  }
  LayerUnlock();
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (CallFails("DeleteObject", {Arg(object)})) return FALSE;
  LayerLock();
  Bitmap* b = BitmapOf(object);
  bool ok = b != nullptr && b->selected_in == nullptr;
  if (ok && !b->stock) {
    gdi.bitmaps.erase(reinterpret_cast<uintptr_t>(object));
    delete b;
  }
  LayerUnlock();
  if (!ok) SetLastError(ERROR_INVALID_HANDLE);
  return ok;
}

int GetObjectW(HGDIOBJ object, int size, void* buffer) {
  if (CallFails("GetObjectW", {Arg(object), static_cast<uint32_t>(size)})) return 0;
  LayerLock();
  int written = 0;
  Bitmap* b = BitmapOf(object);
  if (b != nullptr && buffer != nullptr && size >= static_cast<int>(sizeof(BITMAP))) {
    BITMAP bm{0, b->width, b->height, b->row_bytes, 1, static_cast<WORD>(b->bytes * 8),
              b->dib ? b->memory.data() : nullptr};
    if (b->dib && size >= static_cast<int>(sizeof(DIBSECTION))) {
      DIBSECTION ds{bm, b->header, {b->masks[0], b->masks[1], b->masks[2]}, nullptr, 0};
      memcpy(buffer, &ds, sizeof ds);
      written = sizeof ds;
    } else {
      memcpy(buffer, &bm, sizeof bm);
      written = sizeof bm;
    }
  }
  LayerUnlock();
  if (written == 0) SetLastError(ERROR_INVALID_PARAMETER);
  return written;
}

BOOL BitBlt(HDC to, int x, int y, int width, int height, HDC from, int from_x, int from_y,
            DWORD rop) {
  if (CallFails("BitBlt", {Arg(to), Arg(from), static_cast<uint32_t>(width), static_cast<uint32_t>(height)})) return FALSE;
  LayerLock();
  Dc* d = DcOf(to);
  Dc* s = DcOf(from);
  Plane dp{}, sp{};
  bool ok = d != nullptr && s != nullptr && rop == SRCCOPY && PlaneOf(d, &dp) && PlaneOf(s, &sp);
  if (!ok) {
    LayerUnlock();
    SetLastError(rop != SRCCOPY ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Offsets (i, j) into the rectangle whose source and destination pixels both exist; the
  // others are left alone.
  RECT se = PlaneExtent(sp), de = PlaneExtent(dp);
  int64_t i0 = std::max<int64_t>({0, int64_t{se.left} - from_x, int64_t{de.left} - x});
  int64_t j0 = std::max<int64_t>({0, int64_t{se.top} - from_y, int64_t{de.top} - y});
  int64_t i1 = std::min<int64_t>({width, int64_t{se.right} - from_x, int64_t{de.right} - x});
  int64_t j1 = std::min<int64_t>({height, int64_t{se.bottom} - from_y, int64_t{de.bottom} - y});
  if (i0 < i1 && j0 < j1) {
    int n = static_cast<int>(i1 - i0), rows = static_cast<int>(j1 - j0);
    int sx = static_cast<int>(from_x + i0), sy = static_cast<int>(from_y + j0);
    int dx = static_cast<int>(x + i0), dy = static_cast<int>(y + j0);
    Conversion c = ConversionOf(sp, dp);
    Walk s0 = WalkFrom(sp, sx, sy), d0 = WalkFrom(dp, dx, dy);
    ptrdiff_t row = static_cast<ptrdiff_t>(n) * dp.bytes;
    if (c.same && s0.x_step == sp.bytes && d0.x_step == dp.bytes && s0.y_step == row && d0.y_step == row) {
      // Whole rows one after the other on both sides (the full screen upright): one move.
      memmove(d0.at, s0.at, static_cast<size_t>(row) * static_cast<size_t>(rows));
    } else if (sp.bitmap == dp.bitmap) {
      // One plane: everything is read before anything is written, so overlaps come out right.
      std::vector<uint8_t> staged(static_cast<size_t>(n) * static_cast<size_t>(rows) * static_cast<size_t>(dp.bytes));
      Walk t{staged.data(), dp.bytes, static_cast<ptrdiff_t>(n) * dp.bytes};
      const Conversion kept = ConversionOf(dp, dp);
      for (int j = 0; j < rows; ++j) {
        CopyRow(Walk{s0.at + j * s0.y_step, s0.x_step, 0}, sp.bytes, Walk{t.at + j * t.y_step, t.x_step, 0}, dp.bytes,
                n, c);
      }
      for (int j = 0; j < rows; ++j) {
        CopyRow(Walk{t.at + j * t.y_step, t.x_step, 0}, dp.bytes, Walk{d0.at + j * d0.y_step, d0.x_step, 0}, dp.bytes,
                n, kept);
      }
    } else {
      for (int j = 0; j < rows; ++j) {
        CopyRow(Walk{s0.at + j * s0.y_step, s0.x_step, 0}, sp.bytes, Walk{d0.at + j * d0.y_step, d0.x_step, 0}, dp.bytes,
                n, c);
      }
    }
  }
  LayerUnlock();
  return TRUE;
}

}  // namespace wce
