// The screen: DirectDraw's primary surface and the raw frame buffer over one panel in each
// orientation (a pattern written through the pitches reads back upright), GDI DCs, bitmaps,
// DIB sections and BitBlt, the display settings, the cursor and the window's area and text.

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using DisplayTest = WinceTest;

// The products stay below 65536 on both screen shapes (at most 319 * 131 + 239 * 7 + 1 = 43463),
// so the cast drops nothing. The + 1 keeps the value from being 0, which lets tests tell a drawn
// pixel from cleared panel memory. Swapped coordinates show up as well: (1, 0) gives 132 and (0,
// 1) gives 8. Distant pixels may share a value, as (7, 0) and (0, 131) do.
uint16_t Pattern(int x, int y) { return static_cast<uint16_t>(x * 131 + y * 7 + 1); }

// Registers the class on each call and ignores the result, so a test may call this repeatedly and
// still depend only on the window that comes back. Position and size are in screen coordinates as
// currently turned. Callers that count GDI objects or setting messages have to mind how many of
// these windows are alive.
HWND MakeWindow(int x, int y, int w, int h) {
  WNDCLASSW c{};
  c.lpfnWndProc = DefWindowProcW;
  c.lpszClassName = u"screen_test";
  RegisterClassW(&c);
  return CreateWindowExW(0, u"screen_test", u"", WS_VISIBLE, x, y, w, h, nullptr, nullptr,
                         nullptr, nullptr);
}

// Owns one reference to each interface. Either pointer may still be null when OpenPrimary stopped
// early, hence the checks, and the surface goes before the object that created it. Hand it on by
// pointer: a copy would release the same two references again.
struct Primary {
  IDirectDraw* dd = nullptr;
  IDirectDrawSurface* surface = nullptr;
  ~Primary() {
    if (surface != nullptr) surface->Release();
    if (dd != nullptr) dd->Release();
  }
};

// Runs the three steps in the order DirectDraw needs: object, cooperative level, surface. It
// returns the first failure at once and leaves whatever was already created in p, whose destructor
// cleans up.
HRESULT OpenPrimary(Primary* p, HWND window) {
  HRESULT r = DirectDrawCreate(nullptr, &p->dd, nullptr);
  if (r != DD_OK) return r;
  r = p->dd->SetCooperativeLevel(window, DDSCL_NORMAL);
  if (r != DD_OK) return r;
  DDSURFACEDESC d{};
  // The size has to be exact; SurfacesNeedACooperativeLevelAndTheirOwnDescriptionSize shows a
  // wrong one being refused.
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  return p->dd->CreateSurface(&d, &p->surface, nullptr);
}

struct OrientationRow {
  DWORD dmdo;
  int row_sign, pixel_sign;  // of lPitch and lXPitch
  int width, height;         // of the screen as turned (natural 240x320)
};
// The signs follow from where the screen's corner lies in natural memory. With DMDO_90, screen (x,
// y) is natural (239 - y, x): a step right moves one natural row forward (+480 bytes) and a step
// down moves one pixel back (-2 bytes), so lXPitch is positive and lPitch negative. DMDO_270
// reverses both steps, and DMDO_180 walks the memory backwards in both directions.
const OrientationRow kOrientations[] = {
    {DMDO_0, 1, 1, 240, 320},
    {DMDO_90, -1, 1, 320, 240},
    {DMDO_180, -1, -1, 240, 320},
    {DMDO_270, 1, -1, 320, 240},
};

TEST_F(DisplayTest, PrimarySurfaceShowsThePanelUprightInEveryOrientation) {
  WincePanelSet(240, 320, 16, 0xF800, 0x07E0, 0x001F, 0);
  WincePanelRawFormat(FORMAT_565);
  HWND window = MakeWindow(0, 0, 240, 320);
  for (const OrientationRow& row : kOrientations) {
    SCOPED_TRACE(row.dmdo);
    WincePanelOrient(row.dmdo);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), row.width);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), row.height);
    // Declared inside the loop so that its destructor gives up the primary before the next turn.
    // Only one primary may exist at a time, so a longer-lived one would make the next OpenPrimary
    // fail.
    Primary p;
    ASSERT_EQ(OpenPrimary(&p, window), DD_OK);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(p.surface->Lock(nullptr, &d, DDLOCK_WAITNOTBUSY, nullptr), DD_OK);
    EXPECT_EQ(d.dwWidth, DWORD(row.width));
    EXPECT_EQ(d.dwHeight, DWORD(row.height));
    // Only the signs are compared with the table, because the magnitudes trade places: a row step
    // is 480 bytes on the upright panel but 2 bytes after a quarter turn.
    EXPECT_EQ(d.lPitch > 0 ? 1 : -1, row.row_sign);
    EXPECT_EQ(d.lXPitch > 0 ? 1 : -1, row.pixel_sign);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, 0xF800u);
    EXPECT_EQ(d.ddpfPixelFormat.dwBBitMask, 0x001Fu);
    uint8_t* first = static_cast<uint8_t*>(d.lpSurface);
    uint8_t* lowest = first;
    for (int y = 0; y < row.height; ++y) {
      for (int x = 0; x < row.width; ++x) {
        // Both pitches are signed, so the address may run downwards from lpSurface. With DMDO_180
        // the first pixel sits at 319 * 480 + 239 * 2 = 153598 bytes above the panel's start, and
        // the last pixel drawn is the one at the start.
        uint8_t* at = first + y * d.lPitch + x * d.lXPitch;
        if (at < lowest) lowest = at;
        uint16_t v = Pattern(x, y);
        memcpy(at, &v, 2);
      }
    }
    int row_bytes = 0;
    uint8_t* base = WincePanelMemory(&row_bytes);
    EXPECT_EQ(lowest, base) << "the surface covers the panel memory from its lowest address";
    EXPECT_EQ(row_bytes, 480);
    // A coarse grid keeps the read-back quick. Its steps miss the last column and row for both
    // screen shapes (23 * 13 = 299 and 37 * 8 = 296 on the longer side), so the far corner is
    // checked separately below.
    for (int y = 0; y < row.height; y += 37) {
      for (int x = 0; x < row.width; x += 23) {
        ASSERT_EQ(WinceScreenPixel(x, y), Pattern(x, y)) << x << "," << y;
      }
    }
    EXPECT_EQ(WinceScreenPixel(row.width - 1, row.height - 1), Pattern(row.width - 1, row.height - 1));
    // The raw frame buffer names the same memory by its lowest address and the same steps.
    HDC dc = GetDC(window);
    RawFrameBufferInfo info{};
    ASSERT_EQ(ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof info, reinterpret_cast<char*>(&info)), 1);
    EXPECT_EQ(info.wFormat, FORMAT_565);
    EXPECT_EQ(info.wBPP, 16);
    // This is compared with base and not with lpSurface: the two agree only while both steps are
    // positive. A caller of the escape has to work out the address of screen (0, 0) from the signs
    // of the strides.
    EXPECT_EQ(info.pFramePointer, base);
    EXPECT_EQ(info.cxStride, d.lXPitch);
    EXPECT_EQ(info.cyStride, d.lPitch);
    EXPECT_EQ(info.cxPixels, row.width);
    EXPECT_EQ(info.cyPixels, row.height);
    ReleaseDC(window, dc);
    EXPECT_EQ(p.surface->Unlock(nullptr), DD_OK);
  }
}

// Covers the lock's states in order: locked once, refused while held, unlocked, refused to unlock
// again, then locked anew at the same address.
TEST_F(DisplayTest, LocksHandOutOnePointerAndRefuseASecondLock) {
  HWND window = MakeWindow(0, 0, 240, 320);
  Primary p;
  ASSERT_EQ(OpenPrimary(&p, window), DD_OK);
  DDSURFACEDESC a{}, b{};
  a.dwSize = b.dwSize = sizeof a;
  ASSERT_EQ(p.surface->Lock(nullptr, &a, DDLOCK_WAITNOTBUSY, nullptr), DD_OK);
  EXPECT_EQ(p.surface->Lock(nullptr, &b, DDLOCK_WAITNOTBUSY, nullptr), DDERR_SURFACEBUSY);
  ASSERT_EQ(p.surface->Unlock(nullptr), DD_OK);
  EXPECT_EQ(p.surface->Unlock(nullptr), DDERR_NOTLOCKED);
  ASSERT_EQ(p.surface->Lock(nullptr, &b, DDLOCK_WAITNOTBUSY, nullptr), DD_OK);
  EXPECT_EQ(a.lpSurface, b.lpSurface);
  p.surface->Unlock(nullptr);
  // The surface is unlocked by now, so the refusal is due to the rectangle and not to a lock still
  // being held.
  RECT part{0, 0, 10, 10};
  EXPECT_EQ(p.surface->Lock(&part, &b, DDLOCK_WAITNOTBUSY, nullptr), DDERR_INVALIDPARAMS);
  // One primary at a time.
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  // Starts null and must stay null, so a caller that releases any non-null pointer after a failure
  // does no harm. The surface in p is still alive here, which is what makes this second request
  // fail.
  IDirectDrawSurface* second = nullptr;
  EXPECT_EQ(p.dd->CreateSurface(&d, &second, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);
  EXPECT_EQ(second, nullptr);
}

TEST_F(DisplayTest, PaddedRowsShowInThePitch) {
  WincePanelSet(240, 320, 16, 0xF800, 0x07E0, 0x001F, 32);
  HWND window = MakeWindow(0, 0, 240, 320);
  Primary p;
  ASSERT_EQ(OpenPrimary(&p, window), DD_OK);
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  ASSERT_EQ(p.surface->Lock(nullptr, &d, DDLOCK_WAITNOTBUSY, nullptr), DD_OK);
  // 240 pixels of 2 bytes plus 32 bytes of padding make 512. The step between pixels is unaffected
  // by the padding.
  EXPECT_EQ(d.lPitch, 512);
  EXPECT_EQ(d.lXPitch, 2);
  p.surface->Unlock(nullptr);
}

// Arms one step per pass, so the steps before it succeed and Primary is destroyed in each of its
// partly filled states.
TEST_F(DisplayTest, EveryDirectDrawStepCanFail) {
  HWND window = MakeWindow(0, 0, 240, 320);
  const char* kSteps[] = {"DirectDrawCreate", "IDirectDraw::SetCooperativeLevel", "IDirectDraw::CreateSurface"};
  for (const char* step : kSteps) {
    SCOPED_TRACE(step);
    WinceFailCall(step, 1, ERROR_GEN_FAILURE);
    Primary p;
    EXPECT_NE(OpenPrimary(&p, window), DD_OK);
    EXPECT_EQ(p.surface, nullptr);
  }
  // Succeeds only if the armed failures are used up and no failed pass left a primary surface
  // behind.
  Primary p;
  ASSERT_EQ(OpenPrimary(&p, window), DD_OK);
  WinceFailCall("IDirectDrawSurface::Lock", 1, ERROR_GEN_FAILURE);
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  EXPECT_NE(p.surface->Lock(nullptr, &d, DDLOCK_WAITNOTBUSY, nullptr), DD_OK);
  EXPECT_EQ(p.surface->Lock(nullptr, &d, DDLOCK_WAITNOTBUSY, nullptr), DD_OK) << "a failed lock leaves it unlocked";
  p.surface->Unlock(nullptr);
}

TEST_F(DisplayTest, SurfacesNeedACooperativeLevelAndTheirOwnDescriptionSize) {
  IDirectDraw* dd = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* s = nullptr;
  // No cooperative level has been set yet, which is the one thing wrong with this request.
  EXPECT_NE(dd->CreateSurface(&d, &s, nullptr), DD_OK);
  // A null window is accepted with DDSCL_NORMAL. Setting the level first means the next refusal
  // can come only from the description's size.
  ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  d.dwSize = 100;
  EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_INVALIDPARAMS);
  // A count of 0 shows that the refused CreateSurface calls kept no reference to the object.
  EXPECT_EQ(dd->Release(), 0u);
  EXPECT_EQ(WinceDirectDrawObjects(), 0);
}

// The escape has three kinds of answer: 0 when the driver does not know the request, -1 when it
// knows it but fails, and 1 when the record was filled in. Callers must test for a positive
// result, since -1 is also non-zero.
TEST_F(DisplayTest, RawFrameBufferEscapeAnswersOnlyWhenTheDriverHasIt) {
  HWND window = MakeWindow(0, 0, 240, 320);
  HDC dc = GetDC(window);
  RawFrameBufferInfo info{};
  char* out = reinterpret_cast<char*>(&info);
  EXPECT_EQ(ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof info, out), 0) << "not offered";
  // Setting a raw format is what makes the driver offer the escape; the same call returned 0 just
  // before.
  WincePanelRawFormat(FORMAT_555);
  EXPECT_EQ(ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, 20, out), -1) << "record too short";
  EXPECT_EQ(ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof info, out), 1);
  EXPECT_EQ(info.wFormat, FORMAT_555);
  EXPECT_EQ(ExtEscape(dc, 0x1234, 0, nullptr, sizeof info, out), 0) << "another escape";
  WinceFailCall("ExtEscape", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof info, out), -1);
  ReleaseDC(window, dc);
  EXPECT_EQ(ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof info, out), -1) << "a released DC";
}

// ---- Display settings ----------------------------------------------------------------------
DEVMODEW OrientationMode(DWORD dmdo) {
  DEVMODEW m{};
  m.dmSize = sizeof m;
  // dmFields tells the call which members to look at, so the orientation counts only with this bit
  // set.
  m.dmFields = DM_DISPLAYORIENTATION;
  m.dmDisplayOrientation = dmdo;
  return m;
}

int SettingChanges() {
  // Empties the thread's whole queue, dropping the messages it does not count, so each call
  // reports only what arrived since the last one. Messages are removed without being dispatched,
  // and the window procedures do not see them. One is queued per top-level window, so a single
  // turn with four windows counts as 4.
  int n = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_SETTINGCHANGE && msg.wParam == SETTINGCHANGE_RESET) ++n;
  }
  return n;
}

TEST_F(DisplayTest, TurningTheScreenSwapsTheMetricsAndTellsTheWindows) {
  WinceSetScreen(240, 320);
  MakeWindow(0, 0, 240, 320);
  DEVMODEW m = OrientationMode(DMDO_270);
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &m, nullptr, CDS_RESET, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(WincePanelOrientation(), DWORD{DMDO_270});
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
  EXPECT_EQ(SettingChanges(), 1);
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &m, nullptr, CDS_RESET, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(SettingChanges(), 0) << "no change, no message";
  // Asks with CDS_TEST, which writes the current orientation into the structure and leaves the
  // screen alone. The member starts at 0, which is DMDO_0, so reading DMDO_270 proves that the
  // call filled it in.
  DEVMODEW read{};
  read.dmSize = sizeof read;
  read.dmFields = DM_DISPLAYORIENTATION;
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &read, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(read.dmDisplayOrientation, DWORD{DMDO_270});
  // No mode: back to the registry's orientation.
  WincePanelRegistryOrientation(DMDO_180);
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, nullptr, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(WincePanelOrientation(), DWORD{DMDO_180});
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(SettingChanges(), 1);
}

// Shared between SizeRecorder, which can reach no local state of a test, and the test that reads
// it. It outlives the test, so it has to be cleared before the step being measured.
std::vector<std::pair<HWND, LPARAM>> sizes;  // WM_SIZE as the windows got it
LRESULT SizeRecorder(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SIZE) sizes.emplace_back(window, lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(DisplayTest, TheShellFitsFullScreenWindowsToTheTurn) {
  WinceSetScreen(240, 320);
  WNDCLASSW c{};
  c.lpfnWndProc = SizeRecorder;
  c.lpszClassName = u"sized";
  ASSERT_NE(RegisterClassW(&c), 0);
  auto make = [](int x, int y, int w, int h) {
    return CreateWindowExW(0, u"sized", u"", WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
  };
  RECT area{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
  HWND screen = make(0, 0, 240, 320);
  HWND work = make(area.left, area.top, area.right - area.left, area.bottom - area.top);
  HWND small = make(10, 30, 100, 50);
  // Spans the screen's width but starts one row below the work area's top, so it matches neither
  // full-screen shape and must keep its rectangle through the turn.
  HWND below = make(0, area.top + 1, 240, 100);  // its top is inside the work area
  // Drops any sizes recorded while the windows were created, leaving just those caused by the
  // turn.
  sizes.clear();
  DEVMODEW m = OrientationMode(DMDO_90);
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &m, nullptr, CDS_RESET, nullptr), DISP_CHANGE_SUCCESSFUL);
  RECT turned{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &turned, 0));
  EXPECT_EQ(turned.right, 320);
  struct Expected {
    HWND window;
    RECT rect;
  };
  // The screen-sized window takes the new screen, 320 by 240, and the one that filled the work
  // area takes the new work area. The other two keep their edges: 10 + 100 = 110 and 30 + 50 = 80
  // for the small one.
  for (const Expected& e : {Expected{screen, {0, 0, 320, 240}}, Expected{work, turned},
                            Expected{small, {10, 30, 110, 80}}, Expected{below, {0, area.top + 1, 240, area.top + 101}}}) {
    RECT r{};
    ASSERT_TRUE(GetWindowRect(e.window, &r));
    EXPECT_EQ(r.left, e.rect.left);
    EXPECT_EQ(r.top, e.rect.top);
    EXPECT_EQ(r.right, e.rect.right);
    EXPECT_EQ(r.bottom, e.rect.bottom);
  }
  // WM_SIZE packs the client width into the low word and the height into the high word.
  LPARAM workSize = (turned.right - turned.left) | ((turned.bottom - turned.top) << 16);
  std::vector<std::pair<HWND, LPARAM>> told = {{screen, 320 | (240 << 16)}, {work, workSize}};
  // The order in which windows are told is not part of the contract, so both lists are sorted
  // before comparing. Duplicates survive sorting, so a window told twice would still fail the
  // comparison.
  std::sort(told.begin(), told.end());
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, told) << "only the fitted windows are told, each once";
  EXPECT_EQ(SettingChanges(), 4) << "every top-level window hears of the turn";
}

TEST_F(DisplayTest, DisplaySettingsRefuseWhatTheyDoNotOffer) {
  struct Row {
    DWORD fields, orientation, flags;
    LONG expected;
  };
  // Each row spoils one thing. Windows CE gives the orientations the values 0, 1, 2 and 4, so 3
  // names none of them. The second row adds a field bit to a valid orientation and the whole
  // request is refused, not just the extra field. The third is valid but for its flag.
  const Row kRows[] = {
      {DM_DISPLAYORIENTATION, 3, CDS_RESET, DISP_CHANGE_BADMODE},
      {DM_DISPLAYORIENTATION | 0x40000, DMDO_90, CDS_RESET, DISP_CHANGE_BADMODE},
      {DM_DISPLAYORIENTATION, DMDO_90, 0x4, DISP_CHANGE_BADFLAGS},
  };
  for (const Row& row : kRows) {
    DEVMODEW m = OrientationMode(row.orientation);
    m.dmFields = row.fields;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &m, nullptr, row.flags, nullptr), row.expected);
    // A refusal must leave the panel as it was, which also means each row starts from the same
    // orientation.
    EXPECT_EQ(WincePanelOrientation(), DWORD{DMDO_0});
  }
  DEVMODEW m = OrientationMode(DMDO_90);
  // The mode itself is valid here, so it is the device name that is refused; the calls that
  // succeed pass null.
  EXPECT_EQ(ChangeDisplaySettingsEx(u"DISPLAY", &m, nullptr, CDS_RESET, nullptr), DISP_CHANGE_BADPARAM);
  WinceFailCall("ChangeDisplaySettingsEx", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &m, nullptr, CDS_RESET, nullptr), DISP_CHANGE_FAILED);
  EXPECT_EQ(WincePanelOrientation(), DWORD{DMDO_0});
}

// ---- GDI -----------------------------------------------------------------------------------
struct Dib {
  BITMAPINFOHEADER header;
  DWORD masks[3];
};
// 40 bytes of header and 3 * 4 of masks: any padding between them would shift the masks away from
// where the cast expects them.
static_assert(sizeof(Dib) == 52);

// A negative height makes a top-down bitmap, whose first row in memory is the top one; a positive
// height makes a bottom-up one. The compression is BI_BITFIELDS whatever the depth, so a test that
// needs another value sets it afterwards.
Dib DibHeader(int width, int height, int bits, DWORD r, DWORD g, DWORD b) {
  Dib d{};
  d.header.biSize = sizeof d.header;
  d.header.biWidth = width;
  d.header.biHeight = height;
  d.header.biPlanes = 1;
  d.header.biBitCount = static_cast<WORD>(bits);
  d.header.biCompression = BI_BITFIELDS;
  d.masks[0] = r, d.masks[1] = g, d.masks[2] = b;
  return d;
}

TEST_F(DisplayTest, DibBlitToAWindowReadsBackUprightInEveryOrientation) {
  WincePanelSet(240, 320, 16, 0xF800, 0x07E0, 0x001F, 0);
  for (const OrientationRow& row : kOrientations) {
    SCOPED_TRACE(row.dmdo);
    WincePanelOrient(row.dmdo);
    // Covers screen x 10 to 69 and y 20 to 69, which fits on the screen in either shape. The
    // checks below probe the first and last of these pixels and the neighbours just outside.
    HWND window = MakeWindow(10, 20, 60, 50);
    HDC wdc = GetDC(window);
    HDC mdc = CreateCompatibleDC(wdc);
    Dib info = DibHeader(60, -50, 16, 0xF800, 0x07E0, 0x001F);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(wdc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    for (int y = 0; y < 50; ++y) {
      // Indexing by y * 60 works because a row is 60 * 2 = 120 bytes, already a multiple of 4, so
      // there is no padding between rows.
      for (int x = 0; x < 60; ++x) static_cast<uint16_t*>(bits)[y * 60 + x] = Pattern(x, y);
    }
    // The previous object has to be kept: a bitmap cannot be deleted while selected, and selecting
    // the old one back is what frees it.
    HGDIOBJ previous = SelectObject(mdc, dib);
    ASSERT_NE(previous, nullptr);
    // Wider than the window: the window's area clips.
    ASSERT_TRUE(BitBlt(wdc, 0, 0, 100, 100, mdc, 0, 0, SRCCOPY));
    EXPECT_EQ(WinceScreenPixel(10, 20), Pattern(0, 0));
    EXPECT_EQ(WinceScreenPixel(69, 69), Pattern(59, 49));
    EXPECT_EQ(WinceScreenPixel(40, 33), Pattern(30, 13));
    // Expecting 0 relies on the panel being blank before each pass, which the clearing at the end
    // of the loop takes care of.
    EXPECT_EQ(WinceScreenPixel(70, 20), 0u) << "outside the window";
    EXPECT_EQ(WinceScreenPixel(9, 20), 0u);
    EXPECT_FALSE(DeleteObject(dib)) << "still selected";
    EXPECT_EQ(SelectObject(mdc, previous), dib);
    EXPECT_TRUE(DeleteObject(dib));
    EXPECT_TRUE(DeleteDC(mdc));
    EXPECT_EQ(ReleaseDC(window, wdc), 1);
    EXPECT_EQ(WinceGdiObjects(), 0);
    DestroyWindow(window);
    // Clear the panel for the next orientation.
    int rb = 0;
    uint8_t* panel = WincePanelMemory(&rb);
    // The memory keeps its natural layout whichever way the screen is turned, so its size is the
    // row length times 320 rows even when the screen is 240 high.
    memset(panel, 0, static_cast<size_t>(rb) * 320);
  }
}

TEST_F(DisplayTest, BlitsConvertBetweenLayouts) {
  WincePanelSet(240, 320, 16, 0xF800, 0x07E0, 0x001F, 0);
  HDC screen = GetDC(nullptr);
  HDC mdc = CreateCompatibleDC(screen);
  // 24 bits: the masks asked for do not count; rows are blue, green, red bytes.
  Dib info = DibHeader(2, -1, 24, 0xF800, 0x07E0, 0x001F);
  uint8_t* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                 reinterpret_cast<void**>(&bits), nullptr, 0);
  ASSERT_NE(dib, nullptr);
  DIBSECTION ds{};
  // Asking with the size of a DIBSECTION gets the full record for a DIB section;
  // CompatibleBitmapsTakeTheScreensFormat shows the shorter answer for other bitmaps.
  ASSERT_EQ(GetObjectW(dib, sizeof ds, &ds), int(sizeof ds));
  EXPECT_EQ(ds.dsBitfields[0], 0xFF0000u);
  EXPECT_EQ(ds.dsBitfields[2], 0xFFu);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
  // Two pixels of 24 bits take 6 bytes, rounded up to 8.
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 8) << "DWORD-aligned rows";
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  const uint8_t kPixels[] = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};  // red, blue
  memcpy(bits, kPixels, sizeof kPixels);
  SelectObject(mdc, dib);
  ASSERT_TRUE(BitBlt(screen, 5, 6, 2, 1, mdc, 0, 0, SRCCOPY));
  EXPECT_EQ(WinceScreenPixel(5, 6), 0xF800u);
  EXPECT_EQ(WinceScreenPixel(6, 6), 0x001Fu);
  // Back from the screen into a 32-bit DIB.
  Dib info32 = DibHeader(2, 1, 32, 0xFF0000, 0xFF00, 0xFF);
  uint32_t* bits32 = nullptr;
  HBITMAP dib32 = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info32), DIB_RGB_COLORS,
                                   reinterpret_cast<void**>(&bits32), nullptr, 0);
  ASSERT_NE(dib32, nullptr);
  HDC mdc2 = CreateCompatibleDC(screen);
  SelectObject(mdc2, dib32);
  ASSERT_TRUE(BitBlt(mdc2, 0, 0, 2, 1, screen, 5, 6, SRCCOPY));
  // Red 31 of 31 widens to exactly 255, so a fully lit channel survives the trip through 5-6-5,
  // and the unused top byte reads as 0.
  EXPECT_EQ(bits32[0], 0xFF0000u);
  EXPECT_EQ(bits32[1], 0x0000FFu);
  EXPECT_FALSE(BitBlt(mdc2, 0, 0, 2, 1, screen, 5, 6, 0x00EE0086)) << "SRCCOPY only";
  WinceFailCall("BitBlt", 1, ERROR_GEN_FAILURE);
  EXPECT_FALSE(BitBlt(mdc2, 0, 0, 2, 1, screen, 5, 6, SRCCOPY));
  // The DCs go first, since both bitmaps are still selected into them. Deleting a DC frees its
  // bitmap, and only then can DeleteObject succeed.
  DeleteDC(mdc);
  DeleteDC(mdc2);
  EXPECT_TRUE(DeleteObject(dib));
  EXPECT_TRUE(DeleteObject(dib32));
  EXPECT_FALSE(DeleteDC(screen)) << "GetDC's DC goes back through ReleaseDC";
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(WinceGdiObjects(), 0);
}

// BitBlt against a pixel-by-pixel model of it: every pixel whose source and destination both
// exist is copied (read before anything is written), every other one is left alone; the
// screen is seen through the panel as turned, bitmaps through their own row order.
struct BlitPlane {
  // kSameDib makes the destination the very bitmap the source uses, which is how a row sets up an
  // overlapping copy. It is meaningful only for the destination, after a kDib source.
  enum Kind { kDib, kSameDib, kWindow, kScreen } kind;
  int width, height;  // a DIB's (height < 0: top-down), a window's size
  int bits;           // a DIB's: 16 (565) or 32 (8-8-8)
  int left, top;      // a window's place on the screen
};
// x, y, w and h are the destination rectangle in the destination's own coordinates; from_x and
// from_y are the source corner in the source's.
struct BlitRow {
  const char* name;
  DWORD dmdo;
  BlitPlane from, to;
  int x, y, w, h, from_x, from_y;
};

// A plane's pixels in its own coordinates, -1 where it has none.
struct Picture {
  int width = 0, height = 0;
  // Wider than any pixel, so that a 32-bit pixel with all its bits set cannot be mistaken for -1.
  std::vector<int64_t> pixels;
  int64_t At(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? -1 : pixels[static_cast<size_t>(y * width + x)];
  }
};

// One side of a blit once opened. window stays null for the whole screen and for DIBs, while dib,
// previous and bits are set only for DIBs; the clean-up at the end of the test relies on this to
// choose between DeleteDC and ReleaseDC.
struct OpenPlane {
  BlitPlane spec;
  HWND window = nullptr;
  HDC dc = nullptr;
  HBITMAP dib = nullptr;
  HGDIOBJ previous = nullptr;
  uint8_t* bits = nullptr;
  // Rounds a row up to whole DWORDs: 60 pixels of 16 bits are 960 bits, or 30 DWORDs, which makes
  // 120 bytes.
  int RowBytes() const { return ((spec.width * spec.bits + 31) / 32) * 4; }
  // Finds pixel (x, y) counted from the top left, whichever way the rows are stored. In a
  // bottom-up 60x50 bitmap of 16 bits, (0, 0) is in row 49 and so at offset 49 * 120 = 5880.
  uint8_t* DibPixel(int x, int y) const {
    int h = spec.height < 0 ? -spec.height : spec.height;
    int row = spec.height < 0 ? y : h - 1 - y;
    return bits + row * RowBytes() + x * (spec.bits / 8);
  }
  // Copies the pixels row by row into a Picture that later drawing cannot change. DIBs are read
  // from their own memory and windows from the screen, where a window pixel that falls off the
  // screen is recorded as -1.
  Picture Snap() const {
    Picture p;
    bool dib = spec.kind == BlitPlane::kDib || spec.kind == BlitPlane::kSameDib;
    p.width = spec.kind == BlitPlane::kScreen ? GetSystemMetrics(SM_CXSCREEN) : spec.width;
    p.height = spec.kind == BlitPlane::kScreen ? GetSystemMetrics(SM_CYSCREEN)
                                               : (spec.height < 0 ? -spec.height : spec.height);
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        int64_t v = -1;
        if (dib) {
          // Cleared first because a 16-bit pixel fills just two of its four bytes; the rest must
          // be 0 for the values to compare equal.
          uint32_t word = 0;
          memcpy(&word, DibPixel(x, y), static_cast<size_t>(spec.bits / 8));
          v = word;
        } else {
          int sx = x + spec.left, sy = y + spec.top;
          if (sx >= 0 && sy >= 0 && sx < GetSystemMetrics(SM_CXSCREEN) && sy < GetSystemMetrics(SM_CYSCREEN)) {
            v = WinceScreenPixel(sx, sy);
          }
        }
        p.pixels.push_back(v);
      }
    }
    return p;
  }
};

// 8-8-8 onto 5-6-5, each channel rounded to the nearest value.
int64_t To565(int64_t v) {
  // Adding 127 before dividing by 255 rounds to the nearest step. For 5 bits, 128 becomes (128 *
  // 31 + 127) / 255 = 16, and 255 becomes 31.
  auto channel = [](int64_t c, int bits) { return (c * ((1 << bits) - 1) + 127) / 255; };
  return channel(v >> 16 & 0xFF, 5) << 11 | channel(v >> 8 & 0xFF, 6) << 5 | channel(v & 0xFF, 5);
}

TEST_F(DisplayTest, BlitsCopyWhatBothSidesHaveAndLeaveTheRest) {
  using P = BlitPlane;
  const P kDib60x50{P::kDib, 60, -50, 16, 0, 0};
  // Rows that reach past an edge test clipping. The window at (290, 220) has only 30 by 20 pixels
  // on the 320x240 screen. A source corner of (-3, -2) leaves the first three columns and two rows
  // alone, and destination (3, 2) receives source (0, 0). The rows within one DIB or the screen
  // overlap in both directions, so a copy made in the wrong order would read pixels it had already
  // overwritten.
  const BlitRow kRows[] = {
      {"onto a window past the screen's corner", DMDO_90, kDib60x50, {P::kWindow, 60, 50, 0, 290, 220}, 0, 0, 60, 50, 0, 0},
      {"from before the source's corner", DMDO_0, kDib60x50, {P::kWindow, 60, 50, 0, 10, 20}, 0, 0, 20, 10, -3, -2},
      {"onto a window above and left of the screen", DMDO_0, kDib60x50, {P::kWindow, 60, 50, 0, -10, -5}, 2, 1, 50, 40, 0, 0},
      {"from a bottom-up DIB", DMDO_270, {P::kDib, 60, 50, 16, 0, 0}, {P::kWindow, 70, 60, 0, 3, 4}, 1, 2, 60, 50, 0, 0},
      {"within one DIB, down and right", DMDO_0, kDib60x50, {P::kSameDib, 60, -50, 16, 0, 0}, 2, 1, 20, 15, 0, 0},
      {"within one DIB, up and left", DMDO_0, kDib60x50, {P::kSameDib, 60, -50, 16, 0, 0}, 0, 0, 20, 15, 2, 1},
      {"within one DIB, whole rows down", DMDO_0, kDib60x50, {P::kSameDib, 60, -50, 16, 0, 0}, 0, 1, 60, 49, 0, 0},
      {"within one DIB, whole rows up", DMDO_0, kDib60x50, {P::kSameDib, 60, -50, 16, 0, 0}, 0, 0, 60, 49, 0, 1},
      {"within the turned screen", DMDO_180, {P::kScreen, 0, 0, 0, 0, 0}, {P::kScreen, 0, 0, 0, 0, 0}, 5, 4, 50, 40, 0, 0},
      {"from the screen into a window", DMDO_90, {P::kScreen, 0, 0, 0, 0, 0}, {P::kWindow, 40, 30, 0, 7, 9}, 0, 0, 40, 30, 0, 0},
      {"whole rows onto the upright screen", DMDO_0, {P::kDib, 240, -30, 16, 0, 0}, {P::kScreen, 0, 0, 0, 0, 0}, 0, 7, 240, 30, 0, 0},
      {"8-8-8 onto the turned screen", DMDO_90, {P::kDib, 30, -20, 32, 0, 0}, {P::kWindow, 30, 20, 0, 100, 100}, 0, 0, 30, 20, 0, 0},
      {"nothing for an empty size", DMDO_0, kDib60x50, {P::kWindow, 60, 50, 0, 10, 20}, 0, 0, 0, -5, 0, 0},
  };
  // A fixed seed makes each run use the same bytes, so a failure can be repeated.
  uint32_t rng = 7;
  // Unsigned arithmetic wraps at 32 bits by definition. Callers take the bits from 16 upwards,
  // because the low bits of such a generator repeat after short cycles.
  auto next = [&rng] { return rng = rng * 1103515245u + 12345u; };
  for (const BlitRow& row : kRows) {
    SCOPED_TRACE(row.name);
    WincePanelSet(240, 320, 16, 0xF800, 0x07E0, 0x001F, 0);
    int panel_row = 0;
    uint8_t* panel = WincePanelMemory(&panel_row);
    // Fills the panel with noise, not zeros, so that a pixel written outside the rectangle, or one
    // wrongly skipped, is very likely to show.
    for (int i = 0; i < panel_row * 320; ++i) panel[i] = static_cast<uint8_t>(next() >> 16);
    WincePanelOrient(row.dmdo);
    // Index 0 is the source and index 1 the destination. The source has to be opened first, since
    // a kSameDib destination copies its handles.
    OpenPlane planes[2] = {{row.from}, {row.to}};
    for (OpenPlane& p : planes) {
      if (p.spec.kind == P::kSameDib) {
        p = planes[0];
        // Restores the destination's own kind after the copy; without it the clean-up would take
        // this plane for a second owner and free the same objects twice.
        p.spec = row.to;
        continue;
      }
      if (p.spec.kind == P::kWindow) {
        p.window = MakeWindow(p.spec.left, p.spec.top, p.spec.width, p.spec.height);
        p.dc = GetDC(p.window);
      } else if (p.spec.kind == P::kScreen) {
        p.dc = GetDC(nullptr);
      } else {
        p.dc = CreateCompatibleDC(nullptr);
        Dib info = p.spec.bits == 16 ? DibHeader(p.spec.width, p.spec.height, 16, 0xF800, 0x07E0, 0x001F)
                                     : DibHeader(p.spec.width, p.spec.height, 32, 0xFF0000, 0xFF00, 0xFF);
        void* bits = nullptr;
        p.dib = CreateDIBSection(p.dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(p.dib, nullptr);
        p.bits = static_cast<uint8_t*>(bits);
        int h = p.spec.height < 0 ? -p.spec.height : p.spec.height;
        for (int i = 0; i < p.RowBytes() * h; ++i) p.bits[i] = static_cast<uint8_t>(next() >> 16);
        p.previous = SelectObject(p.dc, p.dib);
      }
      ASSERT_NE(p.dc, nullptr);
    }
    // Both pictures are taken before the blit. Since source never changes while expected is being
    // edited, the model gives the right answer for overlapping copies in any direction.
    Picture source = planes[0].Snap(), expected = planes[1].Snap();
    for (int j = 0; j < row.h; ++j) {
      for (int i = 0; i < row.w; ++i) {
        int64_t v = source.At(row.from_x + i, row.from_y + j);
        int dx = row.x + i, dy = row.y + j;
        // Skips a pixel missing on either side, so expected keeps the value from before the blit
        // there. An empty size never gets this far, as the loops do not run for w = 0 or h = -5.
        if (v < 0 || expected.At(dx, dy) < 0) continue;
        // The destinations in the table are all 5-6-5, so only a 32-bit source needs converting;
        // 16-bit values are copied bit for bit.
        expected.pixels[static_cast<size_t>(dy * expected.width + dx)] = row.from.bits == 32 ? To565(v) : v;
      }
    }
    // Success is required of every row, even the empty one and those partly clipped.
    ASSERT_TRUE(BitBlt(planes[1].dc, row.x, row.y, row.w, row.h, planes[0].dc, row.from_x, row.from_y, SRCCOPY));
    Picture shown = planes[1].Snap();
    // Compares the whole destination and not just the rectangle, which is how stray writes are
    // caught. Pixels off the screen are -1 in both pictures.
    for (size_t k = 0; k < shown.pixels.size(); ++k) {
      ASSERT_EQ(shown.pixels[k], expected.pixels[k]) << "pixel (" << k % static_cast<size_t>(shown.width) << ", "
                                                     << k / static_cast<size_t>(shown.width) << ")";
    }
    for (OpenPlane& p : planes) {
      // This plane only borrows the source's DC and bitmap, which are freed with planes[0].
      if (p.spec.kind == P::kSameDib) continue;
      if (p.dib != nullptr) {
        SelectObject(p.dc, p.previous);
        DeleteObject(p.dib);
        DeleteDC(p.dc);
      } else {
        ReleaseDC(p.window, p.dc);
      }
      if (p.window != nullptr) DestroyWindow(p.window);
    }
    EXPECT_EQ(WinceGdiObjects(), 0);
  }
}

TEST_F(DisplayTest, CompatibleBitmapsTakeTheScreensFormat) {
  WincePanelSet(320, 240, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  HDC screen = GetDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(screen, 33, 7);
  ASSERT_NE(b, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(b, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 33);
  EXPECT_EQ(bm.bmHeight, 7);
  // 33 pixels of 4 bytes. The odd width would need padding at 16 bits but not at 32.
  EXPECT_EQ(bm.bmWidthBytes, 132);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmPlanes, 1);
  DIBSECTION ds{};
  // The return value is the number of bytes filled in, so callers can tell a DIB section from a
  // plain bitmap by it, even with a buffer big enough for both.
  EXPECT_EQ(GetObjectW(b, sizeof ds, &ds), int(sizeof(BITMAP))) << "not a DIB section";
  EXPECT_EQ(CreateCompatibleBitmap(screen, 0, 7), nullptr);
  WinceFailCall("CreateCompatibleBitmap", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(CreateCompatibleBitmap(screen, 33, 7), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_ENOUGH_MEMORY});
  DeleteObject(b);
  ReleaseDC(nullptr, screen);
}

TEST_F(DisplayTest, DibSectionsRefuseBadHeaders) {
  struct Row {
    int width, height, bits;
    DWORD compression, r, g, b;
  };
  // The masks must fit the pixel, be contiguous, not overlap and not be empty. 0x1F800 reaches bit
  // 16, one too far for a 16-bit pixel; 0xFC00 and 0x07E0 share bit 10; 0xFF00FF has a gap, and
  // the blue mask beside it is 0.
  const Row kRows[] = {
      {0, 10, 16, BI_BITFIELDS, 0xF800, 0x07E0, 0x001F},
      {10, 0, 16, BI_BITFIELDS, 0xF800, 0x07E0, 0x001F},
      {10, 10, 8, BI_RGB, 0, 0, 0},
      {10, 10, 16, 2, 0xF800, 0x07E0, 0x001F},
      {10, 10, 16, BI_BITFIELDS, 0x1F800, 0x07E0, 0x001F},  // beyond 16 bits
      {10, 10, 16, BI_BITFIELDS, 0xFC00, 0x07E0, 0x001F},   // overlapping
      {10, 10, 32, BI_BITFIELDS, 0xFF00FF, 0xFF00, 0},      // split and empty
  };
  for (const Row& row : kRows) {
    Dib d = DibHeader(row.width, row.height, row.bits, row.r, row.g, row.b);
    d.header.biCompression = row.compression;
    // A value that is not null, so that finding null afterwards proves the failing call cleared
    // the pointer itself.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&d), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
        << row.width << "x" << row.height << " " << row.bits;
    EXPECT_EQ(bits, nullptr);
  }
  Dib ok = DibHeader(10, 10, 16, 0xF800, 0x07E0, 0x001F);
  // The header is valid, so the first call fails only because it was told to, and the same call
  // then succeeds.
  WinceFailCall("CreateDIBSection", 1, ERROR_NOT_ENOUGH_MEMORY);
  void* bits = nullptr;
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&ok), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&ok), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  DeleteObject(dib);
  EXPECT_EQ(WinceGdiObjects(), 0);
}

TEST_F(DisplayTest, TheWaitCursorShowsUntilHidden) {
  EXPECT_EQ(WinceCursorShown(), 0u);
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  ASSERT_NE(wait, nullptr);
  // SetCursor returns the cursor it replaces: null here as none was shown, and the wait cursor
  // when it is hidden again.
  EXPECT_EQ(SetCursor(wait), nullptr);
  // 32514 is the resource number behind IDC_WAIT.
  EXPECT_EQ(WinceCursorShown(), 32514u);
  EXPECT_EQ(SetCursor(nullptr), wait);
  EXPECT_EQ(WinceCursorShown(), 0u);
  EXPECT_EQ(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(uintptr_t{32600})), nullptr);
  WinceFailCall("LoadCursorW", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), nullptr);
}

TEST_F(DisplayTest, ClientAreaAndText) {
  HWND window = MakeWindow(10, 20, 60, 50);
  // Filled with ones so that the zeros expected for left and top must have been written by the
  // call. The client rectangle starts at (0, 0) wherever the window is, and here it is as large as
  // the window.
  RECT r{1, 1, 1, 1};
  ASSERT_TRUE(GetClientRect(window, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 60);
  EXPECT_EQ(r.bottom, 50);
  ASSERT_TRUE(SetWindowTextW(window, u"Caption"));
  WCHAR text[5];
  // The length passed counts the terminator, so a buffer of 5 holds four characters, and the
  // result counts the characters without it.
  EXPECT_EQ(GetWindowTextW(window, text, 5), 4);
  EXPECT_EQ(std::u16string(text), u"Capt");
  DestroyWindow(window);
  EXPECT_FALSE(GetClientRect(window, &r));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
  EXPECT_FALSE(SetWindowTextW(window, u"x"));
}

// The screen read from outside: the natural panel's pixel (px, py) is seen where the turn puts
// it, in 8-bit RGB widened from the panel's channels.
TEST_F(DisplayTest, TheScreenReadsTurnedAndWidenedToEightBits) {
  WincePanelSet(4, 2, 16, 0xF800, 0x07E0, 0x001F, 0);
  int row_bytes = 0;
  uint8_t* memory = WincePanelMemory(&row_bytes);
  // Natural (3, 0) holds red 31, green 0, blue 16; every other pixel is black.
  uint16_t value = static_cast<uint16_t>(31 << 11 | 16);
  // Pixel 3 of the first row, at 2 bytes a pixel.
  memcpy(memory + 3 * 2, &value, 2);
  struct Row {
    DWORD dmdo;
    int width, height, x, y;  // the screen's size and where natural (3, 0) shows
  };
  // A quarter turn shows natural (nx, ny) at (ny, 3 - nx), which takes (3, 0) to (0, 0). DMDO_180
  // shows it at (3 - nx, 1 - ny) = (0, 1), and DMDO_270 at (1 - ny, nx) = (1, 3).
  for (const Row& row : {Row{DMDO_0, 4, 2, 3, 0}, Row{DMDO_90, 2, 4, 0, 0}, Row{DMDO_180, 4, 2, 0, 1},
                         Row{DMDO_270, 2, 4, 1, 3}}) {
    WincePanelOrient(row.dmdo);
    int w = 0, h = 0;
    // With no buffer the read fails but still reports the size, so a caller can ask first and
    // allocate w * h * 3 bytes after.
    EXPECT_FALSE(WinceScreenRead(nullptr, 0, &w, &h));
    EXPECT_EQ(w, row.width) << row.dmdo;
    EXPECT_EQ(h, row.height) << row.dmdo;
    // One byte more than the 24 needed, holding a marker that must survive the read.
    std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3) + 1, 0xEE);
    ASSERT_FALSE(WinceScreenRead(rgb.data(), static_cast<size_t>(w * h * 3) - 1, &w, &h)) << "one byte short";
    ASSERT_TRUE(WinceScreenRead(rgb.data(), rgb.size() - 1, &w, &h));
    EXPECT_EQ(rgb.back(), 0xEE) << "nothing past the pixels";
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = rgb.data() + (y * w + x) * 3;
        bool lit = x == row.x && y == row.y;
        EXPECT_EQ(p[0], lit ? 255 : 0) << row.dmdo << " at " << x << "," << y;
        EXPECT_EQ(p[1], 0);
        // The blue channel is rounded to the nearest value: 16 * 255 / 31 is 131.6.
        EXPECT_EQ(p[2], lit ? 132 : 0) << "16 of 31 widens to 132";
      }
    }
  }
}

// Panels of each size of pixel, with padded rows and the channels in either order: every
// pixel reads back as its own colour, turned a quarter.
TEST_F(DisplayTest, TheScreenReadsEveryPanelFormat) {
  struct Format {
    int bits;
    DWORD red, green, blue;
    int padding;
  };
  for (const Format& f : {Format{16, 0x7C00, 0x03E0, 0x001F, 2}, Format{24, 0xFF0000, 0xFF00, 0xFF, 1},
                          Format{32, 0xFF, 0xFF00, 0xFF0000, 4}}) {
    const int kW = 3, kH = 2, bytes = f.bits / 8;
    WincePanelSet(kW, kH, f.bits, f.red, f.green, f.blue, f.padding);
    int row_bytes = 0;
    uint8_t* memory = WincePanelMemory(&row_bytes);
    // 8, 10 and 16 bytes for the three formats. With 10, the second row of 24-bit pixels starts
    // off a DWORD boundary, so the reader cannot assume aligned rows.
    ASSERT_EQ(row_bytes, kW * bytes + f.padding);
    // Natural (x, y) holds red 8x + 1, green 16y + 2, blue 3 in 8-bit terms, each channel
    // narrowed to the panel's own width (the top bits kept).
    auto pack = [&](DWORD mask, uint32_t value) {
      // The mask must be non-zero and contiguous for these to give its lowest bit and its width.
      // Mask 0x7C00 gives a shift of 10 and a width of 5, so red 17 is stored as (17 >> 3) << 10,
      // or 2 in the channel.
      int shift = __builtin_ctz(mask), top_bits = __builtin_popcount(mask);
      return (value >> (8 - top_bits)) << shift;
    };
    auto narrow = [&](DWORD mask, uint32_t value) { return value >> (8 - __builtin_popcount(mask)); };
    // Works out what the read should return after the loss in pack, not the value put in. On 5
    // bits, 17 narrows to 2 and widens to (2 * 255 + 15) / 31 = 16; on 8 bits it stays 17.
    auto widen = [&](DWORD mask, uint32_t value) {
      uint32_t top = (1u << __builtin_popcount(mask)) - 1, v = narrow(mask, value);
      return static_cast<int>((v * 255 + top / 2) / top);
    };
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        uint32_t v = pack(f.red, 8 * x + 1) | pack(f.green, 16 * y + 2) | pack(f.blue, 3);
        // Copies just the pixel's own bytes, the low ones of v on a little-endian machine, so a
        // 24-bit pixel does not overwrite the first byte of its neighbour.
        memcpy(memory + y * row_bytes + x * bytes, &v, static_cast<size_t>(bytes));
      }
    }
    WincePanelOrient(DMDO_90);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb(kW * kH * 3);
    ASSERT_TRUE(WinceScreenRead(rgb.data(), rgb.size(), &w, &h)) << f.bits;
    ASSERT_EQ(w, kH);
    ASSERT_EQ(h, kW);
    // A quarter turn: screen (x, y) is natural (width - 1 - y, x).
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Maps back from the screen to the natural pixel whose colour is expected. Screen (0, 0)
        // is natural (2, 0), stored with red 17 and green 2.
        int nx = kW - 1 - y, ny = x;
        const uint8_t* p = rgb.data() + (y * w + x) * 3;
        EXPECT_EQ(p[0], widen(f.red, 8 * nx + 1)) << f.bits << " bits at " << x << "," << y;
        EXPECT_EQ(p[1], widen(f.green, 16 * ny + 2)) << f.bits << " bits at " << x << "," << y;
        EXPECT_EQ(p[2], widen(f.blue, 3)) << f.bits << " bits at " << x << "," << y;
      }
    }
  }
}

}  // namespace
