// The display panel (one buffer in its natural position; the screen is that panel as turned
// now), the display settings that turn it, the raw frame buffer escape, the cursor, and the
// window's client area.

#include <string.h>

#include <vector>

#include "display_internal.h"
#include "layer_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Keeps one pixel buffer in the panel's natural orientation and works out every screen position
// from the current orientation, so turning the screen moves no pixels. Ensure builds the buffer on
// first use from the screen metrics, and Build replaces it when the size or pixel format changes.
// The other code reads and writes this one state under the layer lock: the panel helpers expect
// the lock held, while the device functions and the API calls take it themselves.
// ChangeDisplaySettingsEx goes through Turn, which sets the metrics first, then refits windows,
// then posts the change.
struct Panel {
  int width = 0, height = 0;  // natural; 0 until first used (then the screen metrics)
  int bytes = 2;
  DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
  // Bytes between natural rows, padding included. On a turned screen the step between screen rows
  // differs; PanelRowStep gives that.
  int row_bytes = 0;
  DWORD orientation = DMDO_0;
  DWORD registry_orientation = DMDO_0;
  // While this is 0, ExtEscape answers 0 to the raw frame buffer escape.
  WORD raw_format = 0;
  // Empty means not built yet, which is the test Ensure makes.
  std::vector<uint8_t> memory;
  uintptr_t cursor = 0;
};
Panel panel;

bool Quarter(DWORD o) { return o == DMDO_90 || o == DMDO_270; }

// Blanks the pixels and goes back to DMDO_0, but keeps the raw format, the registry orientation
// and the cursor. Pointers taken earlier from PanelAt or PanelBase may dangle afterwards. A width
// of 240 at 2 bytes with 16 bytes of padding gives rows of 496 bytes.
void Build(int width, int height, int bytes, const DWORD masks[3], int padding) {
  panel.width = width;
  panel.height = height;
  panel.bytes = bytes;
  for (int i = 0; i < 3; ++i) panel.masks[i] = masks[i];
  panel.row_bytes = width * bytes + padding;
  panel.orientation = DMDO_0;
  panel.memory.assign(static_cast<size_t>(panel.row_bytes) * static_cast<size_t>(height), 0);
  ScreenMetricsSet(width, height);
}

void Ensure() {
  if (!panel.memory.empty()) return;
  static const DWORD k565[3] = {0xF800, 0x07E0, 0x001F};
  // At least 1 by 1: an empty buffer would make Ensure build again on the next call.
  int w = ScreenWidth() > 0 ? ScreenWidth() : 1, h = ScreenHeight() > 0 ? ScreenHeight() : 1;
  Build(w, h, 2, k565, 0);
}

// The shell fits every full-screen top-level window to the turned screen (full screen: its
// left, top and right on or outside the work area's): one that covered the whole screen
// covers it again, one that covered the work area covers the new one. Each is told its new
// size.
void FitFullScreenWindows(int old_width, int old_height, const RECT& old_area) {
  RECT area = WorkArea();
  for (HWND h : TopLevelWindows()) {
    Window* w = WindowOf(h);
    if (w == nullptr) continue;
    const RECT r = w->rect;
    RECT fit;
    // The whole screen is tested before the work area, because a window that covers the screen can
    // pass both tests. On a 240x320 screen turned a quarter, {0,0,240,320} becomes {0,0,320,240}.
    if (r.left <= 0 && r.top <= 0 && r.right >= old_width && r.bottom >= old_height) {
      fit = RECT{0, 0, PanelWidth(), PanelHeight()};
    } else if (r.left <= old_area.left && r.top <= old_area.top && r.right >= old_area.right) {
      fit = area;
    } else {
      continue;
    }
    w->rect = fit;
    LONG width = fit.right - fit.left, height = fit.bottom - fit.top;
    // The new rectangle is already stored, so GetClientRect agrees with this message. Width goes
    // in the low word and height in the high one: 320x240 is sent as 0x00F00140.
    NotifyWindow(h, WM_SIZE, 0, static_cast<LPARAM>((width & 0xFFFF) | (height << 16)));
  }
}

// Turns the screen; a changed orientation swaps the metrics, fits the full-screen windows and
// tells the top-level windows.
void Turn(DWORD orientation) {
  Ensure();
  if (orientation == panel.orientation) return;
  // The old size and work area must be read before the orientation changes, as PanelWidth and
  // PanelHeight follow it at once.
  int old_width = PanelWidth(), old_height = PanelHeight();
  RECT old_area = WorkArea();
  panel.orientation = orientation;
  ScreenMetricsSet(PanelWidth(), PanelHeight());
  FitFullScreenWindows(old_width, old_height, old_area);
  // A second pass, after the fitting is done, that also reaches windows whose size did not change.
  for (HWND w : TopLevelWindows()) PostFromSystem(w, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
}

bool ValidOrientation(DWORD o) { return o == DMDO_0 || o == DMDO_90 || o == DMDO_180 || o == DMDO_270; }

}  // namespace

// ---- The panel, lock held ------------------------------------------------------------------
int PanelWidth() { Ensure(); return Quarter(panel.orientation) ? panel.height : panel.width; }
int PanelHeight() { Ensure(); return Quarter(panel.orientation) ? panel.width : panel.height; }

// Maps a screen pixel back to its natural place, without checking bounds. With a 240x320 panel at
// DMDO_90, screen (0,0) is natural (239,0) and screen (319,239) is natural (0,319).
uint8_t* PanelAt(int x, int y) {
  Ensure();
  int px = x, py = y;
  switch (panel.orientation) {
    case DMDO_90: px = panel.width - 1 - y, py = x; break;
    case DMDO_180: px = panel.width - 1 - x, py = panel.height - 1 - y; break;
    case DMDO_270: px = y, py = panel.height - 1 - x; break;
    default: break;
  }
  return panel.memory.data() + static_cast<size_t>(py) * static_cast<size_t>(panel.row_bytes) +
         static_cast<size_t>(px) * static_cast<size_t>(panel.bytes);
}

PanelFormat PanelPixelFormat() {
  Ensure();
  return PanelFormat{panel.bytes, {panel.masks[0], panel.masks[1], panel.masks[2]}};
}
uint8_t* PanelBase() { Ensure(); return panel.memory.data(); }
int PanelRowBytes() { Ensure(); return panel.row_bytes; }
size_t PanelMemoryBytes() { Ensure(); return panel.memory.size(); }
// Negative when the next screen row lies earlier in memory. For an unpadded 240-wide 16-bit panel
// it is 480 at DMDO_0, -2 at DMDO_90, -480 at DMDO_180 and 2 at DMDO_270.
LONG PanelRowStep() { return static_cast<LONG>(PanelAt(0, 1) - PanelAt(0, 0)); }
LONG PanelPixelStep() { return static_cast<LONG>(PanelAt(1, 0) - PanelAt(0, 0)); }
WORD PanelRawFormat() { return panel.raw_format; }

void PanelReshape(int width, int height) {
  static const DWORD k565[3] = {0xF800, 0x07E0, 0x001F};
  if (width > 0 && height > 0) Build(width, height, 2, k565, 0);
}

// The GDI and DirectDraw resets run before the lock is taken here. The fresh Panel has no memory,
// so the next use builds it from the screen metrics of that moment.
void DisplayReset() {
  GdiReset();
  DirectDrawReset();
  LayerLock();
  panel = Panel{};
  LayerUnlock();
}

// ---- The device side -----------------------------------------------------------------------
void WincePanelSet(int width, int height, int bits, DWORD red, DWORD green, DWORD blue,
                   int row_padding) {
  DWORD masks[3] = {red, green, blue};
  LayerLock();
  Build(width, height, bits / 8, masks, row_padding);
  LayerUnlock();
}

void WincePanelRawFormat(WORD format) {
  LayerLock();
  panel.raw_format = format;
  LayerUnlock();
}

void WincePanelOrient(DWORD dmdo) {
  LayerLock();
  // Must come before the orientation is stored: a first build inside PanelWidth would put it back
  // to DMDO_0. Unlike Turn, this function neither refits windows nor posts a message.
  Ensure();
  panel.orientation = dmdo;
  ScreenMetricsSet(PanelWidth(), PanelHeight());
  LayerUnlock();
}

DWORD WincePanelOrientation() {
  LayerLock();
  DWORD o = panel.orientation;
  LayerUnlock();
  return o;
}

// Nothing turns yet; the value is used when ChangeDisplaySettingsEx is called with a null mode.
void WincePanelRegistryOrientation(DWORD dmdo) {
  LayerLock();
  panel.registry_orientation = dmdo;
  LayerUnlock();
}

uint32_t WinceScreenPixel(int x, int y) {
  LayerLock();
  uint32_t v = 0;
  if (x >= 0 && y >= 0 && x < PanelWidth() && y < PanelHeight()) {
    const uint8_t* p = PanelAt(x, y);
    // Reads from the last byte down, so the first byte in memory ends up lowest: bytes 00 F8 give
    // 0xF800. A point off the screen gives 0.
    for (int i = panel.bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  }
  LayerUnlock();
  return v;
}

// Natural layout whatever the orientation. The pointer holds until the panel is next built or
// reset.
uint8_t* WincePanelMemory(int* row_bytes) {
  LayerLock();
  uint8_t* base = PanelBase();
  if (row_bytes != nullptr) *row_bytes = panel.row_bytes;
  LayerUnlock();
  return base;
}

uintptr_t WinceCursorShown() {
  LayerLock();
  uintptr_t c = panel.cursor;
  LayerUnlock();
  return c;
}

// ---- The API ---------------------------------------------------------------------------------
LONG ChangeDisplaySettingsEx(LPCWSTR device, DEVMODEW* mode, HWND window, DWORD flags,
                             LPVOID parameter) {
  DWORD fields = mode != nullptr ? mode->dmFields : 0;
  DWORD wanted = mode != nullptr ? mode->dmDisplayOrientation : 0;
  if (CallFails("ChangeDisplaySettingsEx", {fields, wanted, flags})) return DISP_CHANGE_FAILED;
  if (device != nullptr || window != nullptr || parameter != nullptr) return DISP_CHANGE_BADPARAM;
  LayerLock();
  LONG result = DISP_CHANGE_SUCCESSFUL;
  if (mode == nullptr) {
    if (flags != 0) result = DISP_CHANGE_BADPARAM;
    else Turn(panel.registry_orientation);  // back to the mode the registry holds
  } else if (mode->dmSize != 0 && mode->dmSize < sizeof(DEVMODEW)) {
    // A dmSize of 0 is let through; a nonzero size smaller than the structure is refused.
    result = DISP_CHANGE_BADPARAM;
  } else if ((fields & ~DWORD{DM_DISPLAYORIENTATION}) != 0) {
    result = DISP_CHANGE_BADMODE;
  } else if ((flags & CDS_TEST) != 0) {
    // A test changes nothing on the screen. With the orientation field set it works as a query,
    // writing the current orientation over the one passed in.
    Ensure();
    if ((fields & DM_DISPLAYORIENTATION) != 0) mode->dmDisplayOrientation = panel.orientation;
  } else if ((flags & ~DWORD{CDS_RESET}) != 0) {
    result = DISP_CHANGE_BADFLAGS;
  } else if ((fields & DM_DISPLAYORIENTATION) != 0) {
    if (!ValidOrientation(wanted)) result = DISP_CHANGE_BADMODE;
    else Turn(wanted);
  }
  LayerUnlock();
  return result;
}

int ExtEscape(HDC dc, int escape, int input_size, const char* input, int output_size,
              char* output) {
  (void)input_size;
  (void)input;
  if (CallFails("ExtEscape", {Arg(dc), static_cast<uint32_t>(escape), static_cast<uint32_t>(output_size)})) return -1;
  LayerLock();
  // 0 stays the answer for an escape that is not served; -1 marks an error.
  int result = 0;
  if (!DcValid(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    result = -1;
  } else if (escape == GETRAWFRAMEBUFFER && panel.raw_format != 0) {
    if (output == nullptr || output_size < static_cast<int>(sizeof(RawFrameBufferInfo))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      result = -1;
    } else {
      RawFrameBufferInfo info{};
      info.wFormat = panel.raw_format;
      info.wBPP = static_cast<WORD>(panel.bytes * 8);
      info.pFramePointer = PanelBase();
      info.cxStride = PanelPixelStep();
      info.cyStride = PanelRowStep();
      info.cxPixels = PanelWidth();
      info.cyPixels = PanelHeight();
      // Copied bytewise because a char buffer need not be aligned for the structure.
      memcpy(output, &info, sizeof info);
      result = 1;
    }
  }
  LayerUnlock();
  return result;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  // The predefined names are small integers carried in a pointer, and the same integer serves as
  // the cursor handle.
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  if (CallFails("LoadCursorW", {Arg(instance), static_cast<uint32_t>(id)})) return nullptr;
  if (instance != nullptr || (name != IDC_ARROW && name != IDC_WAIT)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
  // The answer is dropped, so the cursor is set whatever CallFails returns.
  CallFails("SetCursor", {Arg(cursor)});
  LayerLock();
  HCURSOR previous = reinterpret_cast<HCURSOR>(panel.cursor);
  panel.cursor = reinterpret_cast<uintptr_t>(cursor);
  LayerUnlock();
  return previous;
}

// The client area is the whole window rectangle moved to the origin: {10,20,110,70} gives
// {0,0,100,50}.
BOOL GetClientRect(HWND window, RECT* rect) {
  if (CallFails("GetClientRect", {Arg(window)})) return FALSE;
  LayerLock();
  Window* w = WindowOf(window);
  if (w != nullptr && rect != nullptr) {
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  }
  LayerUnlock();
  if (w == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  else if (rect == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
  return w != nullptr && rect != nullptr;
}

}  // namespace wce
