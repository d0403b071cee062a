// The screen: the display panel behind DirectDraw's primary surface, the raw frame buffer
// escape, GDI device contexts, compatible bitmaps and DIB sections, BitBlt, the display
// settings (orientation), the cursor, and the window's client area.
#pragma once

namespace wce {

typedef uint32_t ULONG;

// ---- GDI objects -----------------------------------------------------------------------------
struct HDC__; typedef HDC__* HDC;
struct HGDIOBJ__; typedef HGDIOBJ__* HGDIOBJ;
typedef HGDIOBJ HBITMAP;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD { BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved; };
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];  // BI_BITFIELDS: the red, green and blue masks follow the header
};
struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(RGBQUAD) == 4);
static_assert(sizeof(void*) != 4 || (sizeof(BITMAP) == 24 && sizeof(DIBSECTION) == 84));
enum : DWORD { BI_RGB = 0, BI_BITFIELDS = 3 };
enum : UINT { DIB_RGB_COLORS = 0 };
enum : DWORD { SRCCOPY = 0x00CC0020 };

HDC GetDC(HWND window);        // null: the whole screen; else the window's client area
HDC GetWindowDC(HWND window);  // the whole window (here the same area: no frames)
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);  // a memory DC holding a 1x1 stock bitmap
BOOL DeleteDC(HDC dc);
// Bitmaps in the screen's format; rows bmWidthBytes apart (width x bytes, even).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 16, 24 and 32 bits; BI_BITFIELDS masks count for 16 and 32 bits (24-bit rows are blue,
// green, red bytes). Rows are DWORD-aligned; a positive height is bottom-up.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE section, DWORD offset);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // the previous bitmap of a memory DC
BOOL DeleteObject(HGDIOBJ object);             // refused while a DC holds the bitmap
// A BITMAP, or for a DIB section a DIBSECTION; the bytes written, 0 on failure.
int GetObjectW(HGDIOBJ object, int size, void* buffer);
// Copies with SRCCOPY between any two DCs (the screen through its orientation), clipped.
BOOL BitBlt(HDC to, int x, int y, int width, int height, HDC from, int from_x, int from_y,
            DWORD rop);

// ---- Driver escapes ------------------------------------------------------------------------
enum : int { GETRAWFRAMEBUFFER = 0x00020001 };
enum : WORD { FORMAT_565 = 1, FORMAT_555 = 2, FORMAT_OTHER = 3 };
struct RawFrameBufferInfo {
  WORD wFormat;
  WORD wBPP;
  void* pFramePointer;  // the frame buffer's lowest address
  int cxStride;         // bytes from one pixel to the next along a row (signed)
  int cyStride;         // bytes from one row to the next (signed)
  int cxPixels;
  int cyPixels;
};
static_assert(sizeof(void*) != 4 || sizeof(RawFrameBufferInfo) == 24);
// > 0 done, 0 an escape the driver does not know, < 0 failed.
int ExtEscape(HDC dc, int escape, int input_size, const char* input, int output_size,
              char* output);

// ---- Display settings ------------------------------------------------------------------------
struct DEVMODEW {
  WCHAR dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  short dmPaperLength;
  short dmPaperWidth;
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  WCHAR dmFormName[32];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
  DWORD dmDisplayOrientation;
};
static_assert(sizeof(DEVMODEW) == 192, "Windows CE's display mode record is 192 bytes");
enum : DWORD {
  DM_DISPLAYORIENTATION = 0x00800000,
  DMDO_0 = 0, DMDO_90 = 1, DMDO_180 = 2, DMDO_270 = 4,
  CDS_TEST = 0x00000002, CDS_RESET = 0x40000000, CDS_VIDEOPARAMETERS = 0x00000020,
};
enum : LONG {
  DISP_CHANGE_SUCCESSFUL = 0, DISP_CHANGE_RESTART = 1, DISP_CHANGE_FAILED = -1,
  DISP_CHANGE_BADMODE = -2, DISP_CHANGE_BADFLAGS = -4, DISP_CHANGE_BADPARAM = -5,
};
// The one setting here is the orientation. A changed orientation turns the screen (the
// metrics swap for a quarter turn) and sends WM_SETTINGCHANGE 0x3002 to the top-level windows;
// no mode and no flags give back the orientation of the device's registry (its start).
// With CDS_TEST only the current orientation is read back into the record.
LONG ChangeDisplaySettingsEx(LPCWSTR device, DEVMODEW* mode, HWND window, DWORD flags,
                             LPVOID parameter);
enum : WPARAM { SETTINGCHANGE_RESET = 0x3002 };

// ---- Cursor ----------------------------------------------------------------------------------
// Stock cursors: LoadCursorW(null, IDC_...) names them by these values.
inline LPCWSTR const IDC_ARROW = reinterpret_cast<LPCWSTR>(uintptr_t{32512});
inline LPCWSTR const IDC_WAIT = reinterpret_cast<LPCWSTR>(uintptr_t{32514});
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);  // the previous one; null hides it

// ---- Window area -----------------------------------------------------------------------------
BOOL GetClientRect(HWND window, RECT* rect);  // (0, 0, width, height)

// ---- DirectDraw ----------------------------------------------------------------------------
struct GUID;
struct DDCOLORKEY { DWORD dwColorSpaceLowValue, dwColorSpaceHighValue; };
struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  DWORD dwRGBBitCount;
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
  DWORD dwRGBAlphaBitMask;
};
struct DDSCAPS { DWORD dwCaps; };
struct DDSURFACEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;   // bytes from a row to the next (signed)
  LONG lXPitch;  // bytes from a pixel to the next along a row (signed)
  DWORD dwBackBufferCount;
  DWORD dwRefreshRate;
  LPVOID lpSurface;  // pixel (0, 0) as the screen is turned now
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS ddsCaps;
  DWORD dwSurfaceSize;
};
static_assert(sizeof(DDPIXELFORMAT) == 32);
static_assert(sizeof(void*) != 4 || sizeof(DDSURFACEDESC) == 108,
              "Windows CE's surface description is 108 bytes");
enum : DWORD {
  DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8, DDSD_XPITCH = 0x10,
  DDSD_PIXELFORMAT = 0x1000, DDSD_LPSURFACE = 0x800, DDSD_SURFACESIZE = 0x80000,
  DDSCAPS_PRIMARYSURFACE = 0x40,
  DDPF_RGB = 0x40,
  DDLOCK_WAITNOTBUSY = 0x8,
  DDSCL_NORMAL = 0x0, DDSCL_FULLSCREEN = 0x1,
};
enum : HRESULT {
  DD_OK = 0,
  DDERR_GENERIC = static_cast<HRESULT>(0x80004005u),
  DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u),
  DDERR_SURFACEBUSY = static_cast<HRESULT>(0x887601AEu),
  DDERR_NOTLOCKED = static_cast<HRESULT>(0x887602A0u),
  DDERR_PRIMARYSURFACEALREADYEXISTS = static_cast<HRESULT>(0x88760234u),
};
struct IDirectDrawSurface {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) = 0;
  // The whole surface only (rect null); the pointer is the same for every lock.
  virtual HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) = 0;
  virtual HRESULT Unlock(RECT* rect) = 0;
 protected:
  ~IDirectDrawSurface() = default;
};
struct IDirectDraw {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  // DDSD_CAPS with DDSCAPS_PRIMARYSURFACE: the screen; one primary at a time.
  virtual HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface,
                                void* outer) = 0;
 protected:
  ~IDirectDraw() = default;
};
typedef IDirectDraw* LPDIRECTDRAW;
typedef IDirectDrawSurface* LPDIRECTDRAWSURFACE;
// guid null: the default display driver.
HRESULT DirectDrawCreate(GUID* guid, LPDIRECTDRAW* object, void* outer);

}  // namespace wce
