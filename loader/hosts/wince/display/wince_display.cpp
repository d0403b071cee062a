// The display back ends of loader_wince and the display's orientation.
#include "display/wince_display.h"

#include <string.h>

#include "host/host_surface.h"
#include "host/host_upcalls.h"
#include "host/host_sleep.h"
#include "window/wince_activity.h"
#include "program/wince_entry.h"
#include "window/wince_registry.h"
#include "program/wince_text.h"

namespace {

// Both back ends keep their handles here, and other code reaches the same object through
// WinceDisplayStateGet. It starts zeroed, so backend reads kBackendGdi and every pointer null; the
// release functions put the nulls back, which lets them run on a half-made back end.
WinceDisplayState display;

struct PixelFormatRow {
  uint32_t red, green, blue;
  int bits;
  int32_t type;
};
// A row matches only when all three masks and the depth agree: depth alone cannot tell 5-5-5 from
// 5-6-5, and the second row of each pair is the first with red and blue swapped.
const PixelFormatRow kDisplayPixelFormat[] = {
    {0x7C00, 0x03E0, 0x001F, 16, 0x423},   {0x001F, 0x03E0, 0x7C00, 16, 0x823},
    {0xF800, 0x07E0, 0x001F, 16, 0x422},   {0x001F, 0x07E0, 0xF800, 16, 0x822},
    {0xFF0000, 0xFF00, 0xFF, 24, 0x435},   {0xFF, 0xFF00, 0xFF0000, 24, 0x835},
    {0xFF0000, 0xFF00, 0xFF, 32, 0x445},   {0xFF, 0xFF00, 0xFF0000, 32, 0x845},
};

enum : uint32_t { kRawFrameBufferRecord = 24, kFixedOrientationPumpMs = 20 };
enum : int { kPelsPerMetre = 8192 };

// The DIB section's header: the bitmap header and the three BI_BITFIELDS masks.
struct DibHeader {
  wce::BITMAPINFOHEADER header;
  uint32_t masks[3];
};
static_assert(sizeof(DibHeader) == 52, "the DIB section's header is 52 bytes");
// The record holds a pointer, so its size is checked only where pointers are 4 bytes.
static_assert(sizeof(wce::RawFrameBufferInfo) == kRawFrameBufferRecord || sizeof(void*) != 4);

// The type's second hex digit carries the pixel size: 0x422 >> 4 is 0x42, and & 7 gives 2; 0x435
// gives 3 and 0x445 gives 4. Type 0 gives 0.
int BytesPerPixel(int32_t type) { return (type >> 4) & 7; }

wce::HWND MainWindow() { return WinceEntryStateGet()->mainWindow; }

// The raw frame buffer's address, with the device PixelType it sets; null without one.
uint8_t* RawFrameBufferQuery() {
  wce::HDC dc = wce::GetDC(MainWindow());
  if (!dc) return nullptr;
  wce::RawFrameBufferInfo info = {};
  int answer = wce::ExtEscape(dc, wce::GETRAWFRAMEBUFFER, 0, nullptr, sizeof info, reinterpret_cast<char*>(&info));
  wce::ReleaseDC(MainWindow(), dc);
  if (answer <= 0) return nullptr;
  SurfaceDesc* device = SurfaceDeviceDesc();
  // DirectDrawInit reads the format back from this shared descriptor, and does so only when the
  // returned address is not null.
  if (info.wFormat == wce::FORMAT_565) device->type = PixelRGB565;
  else if (info.wFormat == wce::FORMAT_555) device->type = PixelARGB1555;
  else return nullptr;
  return static_cast<uint8_t*>(info.pFramePointer);
}

// A DIB section of the screen's size, made as the GDI back end needs it, selected into
// memoryDC; its type (0 when no row matches), bits and row bytes. Null when refused.
wce::HBITMAP ScreenDibCreate(wce::HDC windowDC, wce::HDC memoryDC, wce::HGDIOBJ* previous, uint8_t** bits,
                             int32_t* type, int32_t* width, int32_t* height, int32_t* rowBytes) {
  // Made only to learn the screen's size, planes and depth in the driver's own layout. It is never
  // selected or drawn into, and goes before every return.
  wce::HBITMAP compatible = wce::CreateCompatibleBitmap(windowDC, wce::GetSystemMetrics(wce::SM_CXSCREEN),
                                                        wce::GetSystemMetrics(wce::SM_CYSCREEN));
  if (!compatible) return nullptr;
  wce::BITMAP bm = {};
  if (!wce::GetObjectW(compatible, sizeof bm, &bm)) {
    wce::DeleteObject(compatible);
    return nullptr;
  }
  DibHeader h = {};
  h.header.biSize = sizeof h.header;
  h.header.biWidth = bm.bmWidth;
  h.header.biHeight = -bm.bmHeight;  // top-down
  h.header.biPlanes = bm.bmPlanes;
  h.header.biBitCount = bm.bmBitsPixel;
  h.header.biCompression = wce::BI_BITFIELDS;
  h.header.biSizeImage = static_cast<uint32_t>(bm.bmWidthBytes) * static_cast<uint32_t>(bm.bmHeight);
  h.header.biXPelsPerMeter = kPelsPerMetre;
  h.header.biYPelsPerMeter = kPelsPerMetre;
  // The masks are 5-6-5 whatever the depth. At 16 bits the lookup below gives 0x422; at another
  // depth no row has these masks and the type is 0, which GdiSurfaceCreate takes as a failure and
  // DisplayClearScreen as a black fill.
  h.masks[0] = 0xF800, h.masks[1] = 0x07E0, h.masks[2] = 0x001F;
  void* pixels = nullptr;
  wce::HBITMAP dib = wce::CreateDIBSection(windowDC, reinterpret_cast<wce::BITMAPINFO*>(&h), wce::DIB_RGB_COLORS,
                                           &pixels, nullptr, 0);
  wce::DIBSECTION ds = {};
  wce::HGDIOBJ held = dib ? wce::SelectObject(memoryDC, dib) : nullptr;
  if (!held || !wce::GetObjectW(dib, sizeof ds, &ds)) {
    // A bitmap cannot be deleted while a DC holds it, so the old one goes back first. The output
    // parameters are still untouched here, so the caller has nothing to release but its DCs.
    if (held) wce::SelectObject(memoryDC, held);
    if (dib) wce::DeleteObject(dib);
    wce::DeleteObject(compatible);
    return nullptr;
  }
  *previous = held;
  *bits = static_cast<uint8_t*>(pixels);
  *type = DisplayPixelTypeOf(ds.dsBitfields[0], ds.dsBitfields[1], ds.dsBitfields[2], ds.dsBm.bmBitsPixel);
  *width = bm.bmWidth;
  *height = bm.bmHeight;
  // The DIB's own rows (DWORD-aligned); the compatible bitmap's are only even.
  *rowBytes = ds.dsBm.bmWidthBytes;
  wce::DeleteObject(compatible);
  return dib;
}

// Messages pumped for the whole time: a slice may end early when a message comes.
void PumpFor(uint32_t ms) {
  uint32_t start = wce::GetTickCount();
  for (;;) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x00000004
    // it is 20.
    uint32_t passed = wce::GetTickCount() - start;
    if (passed >= ms) return;
    HostSleepSlice(static_cast<int>(ms - passed), start + passed);
  }
}

wce::DEVMODEW OrientationMode(uint32_t dmdo) {
  wce::DEVMODEW mode = {};
  mode.dmSize = sizeof mode;
  // dmFields names the orientation alone, so the zeroes in the other fields are not taken as a
  // requested size or depth.
  mode.dmFields = wce::DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = dmdo;
  return mode;
}

// Packs 8-bit channels by a DIB's masks.
uint32_t PackByMasks(const uint32_t masks[3], const uint8_t channels[3]) {
  uint32_t v = 0;
  for (int i = 0; i < 3; ++i) {
    // __builtin_ctz is undefined for 0, so an absent channel is skipped.
    if (masks[i] == 0) continue;
    // Popcount serves as the channel's width, which holds for masks of adjacent bits. For mask
    // 0xF800 the shift is 11 and the width 5: channel 200 becomes 200 >> 3 = 25, and 25 << 11 =
    // 0xC800.
    int shift = __builtin_ctz(masks[i]), width = __builtin_popcount(masks[i]);
    uint32_t c = width >= 8 ? uint32_t{channels[i]} << (width - 8) : uint32_t{channels[i]} >> (8 - width);
    v |= (c << shift) & masks[i];
  }
  return v;
}

}  // namespace

WinceDisplayState* WinceDisplayStateGet() { return &display; }

int32_t RegistryAngleRead() {
  uint32_t angle = 0;
  if (RegistryReadDword(wce::HKEY_LOCAL_MACHINE, "SYSTEM\\GDI\\ROTATION", "Angle", &angle) != 0) return 0;
  return static_cast<int32_t>(angle);
}

void GdiPresent() {
  wce::RECT r = {};
  if (!display.windowDC || !display.memoryDC || !wce::GetClientRect(MainWindow(), &r)) return;
  // Source and destination use the same coordinates: the DIB section is as large as the screen,
  // and the window shows the part of it that lies under the client rectangle.
  wce::BitBlt(display.windowDC, r.left, r.top, r.right - r.left, r.bottom - r.top, display.memoryDC, r.left, r.top,
              wce::SRCCOPY);
}

int32_t DisplayPixelTypeOf(uint32_t red, uint32_t green, uint32_t blue, int bits) {
  for (const PixelFormatRow& row : kDisplayPixelFormat) {
    if (row.red == red && row.green == green && row.blue == blue && row.bits == bits) return row.type;
  }
  return 0;
}

// The primary surface is locked once to read its address, pitches and format, from which the
// device surface is described. A raw frame buffer, when there is one, replaces the address and the
// type, but the pitches and size still come from the lock.
int DirectDrawInit() {
  uint8_t* raw = RawFrameBufferQuery();
  SurfaceDesc* device = SurfaceDeviceDesc();
  wce::DDSURFACEDESC desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = wce::DDSD_CAPS;
  desc.ddsCaps.dwCaps = wce::DDSCAPS_PRIMARYSURFACE;
  if (wce::DirectDrawCreate(nullptr, &display.directDraw, nullptr) != wce::DD_OK ||
      display.directDraw->SetCooperativeLevel(MainWindow(), 0) != wce::DD_OK ||
      display.directDraw->CreateSurface(&desc, &display.primary, nullptr) != wce::DD_OK) {
    // Whichever of the three calls failed, the release skips what is still null.
    DirectDrawRelease();
    return 0;
  }
  memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  if (display.primary->Lock(nullptr, &desc, wce::DDLOCK_WAITNOTBUSY, nullptr) != wce::DD_OK) {
    DirectDrawRelease();
    return 0;
  }
  int32_t type = raw ? device->type
                     : DisplayPixelTypeOf(desc.ddpfPixelFormat.dwRBitMask, desc.ddpfPixelFormat.dwGBitMask,
                                          desc.ddpfPixelFormat.dwBBitMask, static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount));
  if (type == 0) type = device->type;  // no row matches: the previous type stays
  intptr_t p = desc.lPitch, q = desc.lXPitch;
  // The signs of the two pitches tell how the screen lies over memory: lPitch is the step between
  // screen rows, lXPitch the step between pixels of a row. Both positive is unturned, both
  // negative a half turn, and mixed signs are the quarter turns 1 and 3.
  int o = p > 0 && q > 0 ? 0 : p < 0 && q > 0 ? 1 : p < 0 && q < 0 ? 2 : p > 0 && q < 0 ? 3 : 0;
  if (p == 0 || q == 0) o = 0;
  int32_t sw = static_cast<int32_t>(desc.dwWidth), sh = static_cast<int32_t>(desc.dwHeight);
  bool quarter = o == 1 || o == 3;
  // For a quarter turn the surface is described along memory, not along the screen. With a 320x240
  // screen, p = -2 and q = 480, o is 1: the surface is 240x320 with pitch 480, and its first pixel
  // is surface + 239 * -2, the lowest address.
  SurfaceDesc made = {quarter ? sh : sw, quarter ? sw : sh, 0, type, nullptr};
  made.pitch = static_cast<int32_t>(o == 1 ? q : o == 3 ? -q : p < 0 ? -p : p);
  uint8_t* surface = static_cast<uint8_t*>(desc.lpSurface);
  uint8_t* first = surface;
  if (o == 1) first = surface + (sh - 1) * p;
  if (o == 3) first = surface + (sw - 1) * q;
  // Both pitches negative: the lowest address is the far corner's.
  if (o == 2) first = surface + (sh - 1) * p + (sw - 1) * q;
  if (raw) first = raw;
  made.pixels = first;
  // Only packed rows are accepted: 240 pixels of 2 bytes need 480, so a pitch of 512 is refused.
  // The surface is still locked here, and DirectDrawRelease unlocks it.
  if (static_cast<int64_t>(made.width) * BytesPerPixel(type) < made.pitch) {  // padded rows
    DirectDrawRelease();
    return 0;
  }
  // The turn is recorded in one of two places. With the EGL display held it goes to panelTurn, and
  // deviceRotation 0 keeps DisplayUpdateClientRect from turning the rectangle; otherwise
  // deviceRotation makes that function do the turning.
  if (GLEglDisplayHeld()) {
    display.panelTurn = o;
    display.deviceRotation = 0;
    if (quarter) {
      // The screen's size over the panel's rows: packed rows keep every row inside the
      // panel's memory (the same pitch a later size change gives).
      int32_t w = made.width;
      // The memory covered stays the same: 240x320 with pitch 480 becomes 320x240 with pitch 640,
      // and both span 153600 bytes.
      made.width = made.height;
      made.height = w;
      made.pitch = made.width * BytesPerPixel(type);
    }
  } else {
    display.deviceRotation = o;
  }
  *device = made;
  // Kept apart from device->pixels, which DisplayUpdateClientRect moves to the client area;
  // offsets are always counted from this first pixel.
  display.framePointer = first;
  display.primary->Unlock(nullptr);
  return 1;
}

void DirectDrawRelease() {
  if (display.primary) {
    // Some failures in DirectDrawInit arrive here with the lock still held. The surface is
    // released before the object that created it, and the nulls make a second call do nothing.
    display.primary->Unlock(nullptr);
    display.primary->Release();
    display.primary = nullptr;
  }
  if (display.directDraw) {
    display.directDraw->Release();
    display.directDraw = nullptr;
  }
  display.framePointer = nullptr;
}

int GdiSurfaceCreate() {
  wce::SetCursor(nullptr);
  display.windowDC = wce::GetDC(MainWindow());
  display.memoryDC = display.windowDC ? wce::CreateCompatibleDC(display.windowDC) : nullptr;
  int32_t type = 0, width = 0, height = 0, rowBytes = 0;
  if (display.memoryDC) {
    display.dibSection = ScreenDibCreate(display.windowDC, display.memoryDC, &display.previousBitmap, &display.dibBits,
                                         &type, &width, &height, &rowBytes);
  }
  // A DIB section whose masks match no row is refused too, though it was created, and the release
  // then frees it.
  if (!display.dibSection || type == 0) {
    GdiSurfaceRelease();
    return 0;
  }
  // The full size and layout are remembered because the descriptor may later be narrowed to the
  // client area; GdiSurfaceTakeBack refills it from these.
  display.dibWidth = width, display.dibHeight = height, display.dibRowBytes = rowBytes, display.dibType = type;
  *SurfaceDeviceDesc() = SurfaceDesc{width, height, rowBytes, type, display.dibBits};
  display.deviceRotation = 0;
  return 1;
}

int GdiSurfaceTakeBack() {
  if (!display.dibKept) return 0;
  // Cleared on both outcomes, so that DisplayRecreate does not retire a section that was taken
  // back.
  display.dibKept = 0;
  // A screen turned from 240x320 to 320x240 no longer fits the section, so a new one is needed.
  if (display.dibWidth != wce::GetSystemMetrics(wce::SM_CXSCREEN) ||
      display.dibHeight != wce::GetSystemMetrics(wce::SM_CYSCREEN)) {
    GdiSurfaceRetire();
    return 0;
  }
  *SurfaceDeviceDesc() = SurfaceDesc{display.dibWidth, display.dibHeight, display.dibRowBytes, display.dibType, display.dibBits};
  display.deviceRotation = 0;
  return 1;
}

void GdiRetiredRelease() {
  // The order matters: the DC lets go of the bitmap, then the bitmap is deleted, then the DC.
  if (display.retiredMemoryDC && display.retiredPreviousBitmap) {
    wce::SelectObject(display.retiredMemoryDC, display.retiredPreviousBitmap);
  }
  if (display.retiredDibSection) wce::DeleteObject(display.retiredDibSection);
  if (display.retiredMemoryDC) wce::DeleteDC(display.retiredMemoryDC);
  display.retiredMemoryDC = nullptr;
  display.retiredPreviousBitmap = nullptr;
  display.retiredDibSection = nullptr;
}

void GdiSurfaceRetire() {
  display.dibKept = 0;
  if (!display.dibSection) return;
  // Frees the section retired before this one, so at most one retired section exists at a time.
  GdiRetiredRelease();
  display.retiredMemoryDC = display.memoryDC;
  display.retiredPreviousBitmap = display.previousBitmap;
  display.retiredDibSection = display.dibSection;
  // The handles now belong to the retired fields. Were they left here, the GdiSurfaceRelease below
  // would delete the section that is meant to outlive it.
  display.memoryDC = nullptr;
  display.previousBitmap = nullptr;
  display.dibSection = nullptr;
  GdiSurfaceRelease();  // the window DC
}

void GdiSurfaceRelease() {
  if (display.memoryDC && display.previousBitmap) wce::SelectObject(display.memoryDC, display.previousBitmap);
  if (display.dibSection) wce::DeleteObject(display.dibSection);
  if (display.memoryDC) wce::DeleteDC(display.memoryDC);
  if (display.windowDC) wce::ReleaseDC(MainWindow(), display.windowDC);
  display.windowDC = nullptr;
  display.memoryDC = nullptr;
  display.previousBitmap = nullptr;
  display.dibSection = nullptr;
  display.dibBits = nullptr;
}

int DisplayUpdateClientRect() {
  wce::RECT c = {};
  if (!wce::GetClientRect(MainWindow(), &c)) return 0;
  SurfaceDesc* device = SurfaceDeviceDesc();
  uint8_t* base = display.backend == kBackendDirectDraw ? display.framePointer : display.dibBits;
  if (!base) return 0;
  // The descriptor must hold the whole device's size on entry, because the width and height read
  // here are overwritten below.
  int32_t W = device->width, H = device->height;
  wce::RECT d = c;
  // Turns the client rectangle into device coordinates. For rotation 1 on a 240x320 device, a
  // client area of (0, 26, 320, 240) becomes (26, 0, 240, 320): 214 wide and 320 high.
  switch (display.deviceRotation) {
    case 1: d = wce::RECT{c.top, H - c.right, c.bottom, H - c.left}; break;
    case 2: d = wce::RECT{W - c.right, H - c.bottom, W - c.left, H - c.top}; break;
    case 3: d = wce::RECT{W - c.bottom, c.left, W - c.top, c.right}; break;
    default: break;
  }
  // Comes before any write, so an empty rectangle or one reaching past the device leaves the
  // descriptor as it was.
  if (d.left < 0 || d.top < 0 || d.right > W || d.bottom > H || d.left >= d.right || d.top >= d.bottom) return 0;
  device->width = d.right - d.left;
  device->height = d.bottom - d.top;
  // The pitch stays that of the whole device, so each row of the smaller surface still steps over
  // the pixels beside it.
  device->pixels = base + static_cast<intptr_t>(d.top) * device->pitch + static_cast<intptr_t>(d.left) * BytesPerPixel(device->type);
  return 1;
}

// The GDI back end keeps its DIB section across the rebuild: an application that drew into
// the device pixels before it (or read the pointer while it was away) draws into the ones shown
// after it, and pixels it was given are never freed under it.
void DisplayRecreate() {
  if (display.backend == kBackendGdi && display.dibSection) {
    // Must be set before SurfaceConfigure, since GdiSurfaceTakeBack does nothing without it. That
    // call clears the flag whether or not the section still fits, so a flag left set afterwards
    // means it was never asked.
    display.dibKept = 1;
  } else {
    HostSurfaceTerminate();
  }
  SurfaceConfigure();
  if (display.dibKept) GdiSurfaceRetire();  // the configuration did not take it back
}

void GdiRepaint() {
  // While a rebuild is pending the old frame is not shown again.
  if (WinceEntryStateGet()->activity == kActivityBackground && display.backend == kBackendGdi &&
      !display.resetupPending) {
    GdiPresent();
  }
}

void DisplayClearScreen(int argument) {
  if (argument != 0 && display.backend == kBackendDirectDraw) return;
  wce::HWND window = MainWindow();
  wce::HDC windowDC = wce::GetDC(window);
  if (!windowDC) return;
  // Works with a DC and DIB section of its own, so it serves under either back end and leaves the
  // application's pixels as they are.
  wce::HDC memoryDC = wce::CreateCompatibleDC(windowDC);
  wce::HGDIOBJ previous = nullptr;
  uint8_t* bits = nullptr;
  int32_t type = 0, width = 0, height = 0, rowBytes = 0;
  wce::HBITMAP dib = memoryDC ? ScreenDibCreate(windowDC, memoryDC, &previous, &bits, &type, &width, &height, &rowBytes)
                              : nullptr;
  if (dib) {
    // The colour packed in the DIB's own type; each pixel is that type's bytes wide.
    uint32_t value = 0;
    int bytes = type ? BytesPerPixel(type) : 0;
    // clearColour only decides between black and a colour; the colour itself is packed from the
    // three channel bytes by the masks the section really has.
    if (display.clearColour != 0 && type) {
      wce::DIBSECTION ds = {};
      wce::GetObjectW(dib, sizeof ds, &ds);
      const uint8_t channels[3] = {display.clearRed, display.clearGreen, display.clearBlue};
      value = PackByMasks(ds.dsBitfields, channels);
    }
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = bits + static_cast<intptr_t>(y) * rowBytes;
      if (bytes == 0) {
        memset(row, 0, static_cast<size_t>(rowBytes));
        continue;
      }
      // Copies the low bytes of value, which is the whole pixel on a little-endian processor: two
      // bytes for 0x422.
      for (int32_t x = 0; x < width; ++x) memcpy(row + x * bytes, &value, static_cast<size_t>(bytes));
    }
    wce::RECT r = {};
    if (wce::GetClientRect(window, &r)) {
      wce::BitBlt(windowDC, r.left, r.top, r.right - r.left, r.bottom - r.top, memoryDC, r.left, r.top, wce::SRCCOPY);
    }
    wce::SelectObject(memoryDC, previous);
    wce::DeleteObject(dib);
  }
  if (memoryDC) wce::DeleteDC(memoryDC);
  wce::ReleaseDC(window, windowDC);
}

int DisplaySetFixedOrientation() {
  if (!DeviceCoreStarted() || display.fixScreenOrientation == 0 || display.orientationRestored) return 0;
  int w = wce::GetSystemMetrics(wce::SM_CXSCREEN), h = wce::GetSystemMetrics(wce::SM_CYSCREEN);
  uint32_t orientation;
  // Acts only when the screen's shape disagrees with the setting: 1 on a 320x240 screen asks for
  // DMDO_0, 2 on a 240x320 screen for DMDO_270. A square screen or one already in shape returns 0.
  if (display.fixScreenOrientation == 1 && w > h) orientation = wce::DMDO_0;
  else if (display.fixScreenOrientation == 2 && h > w) orientation = wce::DMDO_270;
  else return 0;
  // A host dialog pumps its own messages.
  if (!WinceActivityStateGet()->hostDialogActive) PumpFor(kFixedOrientationPumpMs);
  wce::DEVMODEW mode = OrientationMode(orientation);
  // CDS_RESET applies the mode even when it equals the current one. The call's result is not
  // looked at, so 1 means the change was requested.
  wce::ChangeDisplaySettingsEx(nullptr, &mode, nullptr, wce::CDS_RESET, nullptr);
  return 1;
}

int DisplayPanelTurn() { return WinceDisplayStateGet()->panelTurn; }

int DisplayRestoreOrientation() {
  // orientationRestored is read but not set here, so a second call repeats the change unless the
  // flag is set in between.
  if (display.fixScreenOrientation == 0 || display.orientationRestored) return 0;
  if (display.restoreRegistryOrientation) {
    int32_t angle = display.savedRegistryAngle;
    // Angles other than 180 and 270 give DMDO_0, as does an Angle that RegistryAngleRead could not
    // read and returned as 0.
    wce::DEVMODEW mode = OrientationMode(angle == 180 ? wce::DMDO_180 : angle == 270 ? wce::DMDO_270 : wce::DMDO_0);
    wce::ChangeDisplaySettingsEx(nullptr, &mode, nullptr, wce::CDS_RESET, nullptr);
  } else {
    // With no mode and no flags the system goes back to the display settings stored in the
    // registry.
    wce::ChangeDisplaySettingsEx(nullptr, nullptr, nullptr, 0, nullptr);
  }
  return 1;
}

void WindowCaptionFromConfig() {
  char caption[256];
  if (ConfigGetString("app_caption", caption) != 0) return;
  wce::WCHAR text[256];
  // The limit of 255 units keeps the last element of text free for the terminator written below.
  int n = Utf8ToUtf16(caption, static_cast<int>(strlen(caption)), text, 255);
  if (n < 0) return;
  text[n] = 0;
  wce::SetWindowTextW(MainWindow(), text);
}
