// loader_wince's two presents of one 565 frame over the Windows CE layer, upright (240x320)
// and in landscape (320x240 on a panel turned to DMDO_270). DirectDraw's: the frame copied
// into the panel (a memcpy upright, the quarter-turn copy in landscape). GDI's: the frame
// copied into the DIB section, then BitBlt from its memory DC onto the main window. Both
// must leave the same panel. Rounds interleave the two sides; best of the passes (5 unless
// told). The ratio is GDI's time over DirectDraw's: GDI makes one more copy, so 2 is its
// floor and 2.5 its target.
//
//   build/host/bin/gdi_present_bench [passes]
//   qemu-arm build/arm/bin/gdi_present_bench [passes]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench_frame.h"
#include "display/rotate_blit.h"
#include "surface/pixel_types.h"
#include "wince_api.h"
#include "wince_control.h"
#include "bench_cpu_clock.h"

using namespace wce;

namespace {

struct Case {
  const char* name;
  DWORD orientation;
};
const Case kCases[] = {{"upright 240x320", DMDO_0}, {"landscape 320x240", DMDO_270}};
constexpr double kTarget = 2.5;

struct DibInfo {
  BITMAPINFOHEADER header;
  DWORD masks[3];
};

volatile uint8_t sink;

// The main window's GDI back end: a window DC, a memory DC and the DIB section it holds.
struct Gdi {
  HWND window = nullptr;
  HDC windowDC = nullptr, memoryDC = nullptr;
  HBITMAP dib = nullptr;
  HGDIOBJ previous = nullptr;
  uint8_t* bits = nullptr;
};

bool GdiOpen(Gdi* g, int width, int height) {
  WNDCLASSW c = {};
  c.lpfnWndProc = DefWindowProcW;
  c.lpszClassName = u"bench";
  RegisterClassW(&c);
  g->window = CreateWindowExW(0, u"bench", u"", WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
  g->windowDC = g->window ? GetDC(g->window) : nullptr;
  g->memoryDC = g->windowDC ? CreateCompatibleDC(g->windowDC) : nullptr;
  if (!g->memoryDC) return false;
  DibInfo info = {};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = width;
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 16;
  info.header.biCompression = BI_BITFIELDS;
  info.masks[0] = 0xF800, info.masks[1] = 0x07E0, info.masks[2] = 0x001F;
  void* bits = nullptr;
  g->dib = CreateDIBSection(g->windowDC, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  g->previous = g->dib ? SelectObject(g->memoryDC, g->dib) : nullptr;
  g->bits = static_cast<uint8_t*>(bits);
  return g->previous != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  int passes = argc > 1 ? std::atoi(argv[1]) : 5;
  if (passes < 1) passes = 1;
  std::printf("%-20s %16s %10s %8s %7s\n", "case", "DirectDraw ms", "GDI ms", "ratio", "target");
  int failed = 0;
  for (const Case& c : kCases) {
    WinceReset();
    WinceCallLogKeep(false);  // a present is two dozen calls; nobody reads them here
    WincePanelSet(240, 320, 16, 0xF800, 0x07E0, 0x001F, 0);
    WincePanelOrient(c.orientation);
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    Gdi gdi;
    if (!GdiOpen(&gdi, width, height)) {
      std::printf("%-20s no GDI back end\n", c.name);
      return 2;
    }
    int rowBytes = 0;
    uint8_t* panel = WincePanelMemory(&rowBytes);
    // The panel as DirectDraw's back end describes it (the screen's rotation turns the copy).
    SurfaceDesc device = {240, 320, rowBytes, PixelRGB565, panel};
    int turns = c.orientation == DMDO_270 ? 3 : 0;
    Frame app(width, height, PixelRGB565);
    uint32_t rng = 1;
    for (auto& b : app.bytes) b = uint8_t((rng = rng * 1103515245u + 12345u) >> 16);
    const size_t bytes = app.Size();

    auto directDraw = [&] {
      if (turns == 0) std::memcpy(panel, app.desc.pixels, bytes);
      else if (RotateBlit(&app.desc, &device, turns) != 0) std::exit(2);
    };
    auto gdiPresent = [&] {
      std::memcpy(gdi.bits, app.desc.pixels, bytes);
      if (!BitBlt(gdi.windowDC, 0, 0, width, height, gdi.memoryDC, 0, 0, SRCCOPY)) std::exit(2);
    };
    // Both presents leave the same panel.
    directDraw();
    std::vector<uint8_t> shown(panel, panel + size_t(rowBytes) * 320);
    std::memset(panel, 0, shown.size());
    gdiPresent();
    if (std::memcmp(panel, shown.data(), shown.size()) != 0) {
      std::printf("%-20s GDI's present differs from DirectDraw's\n", c.name);
      return 2;
    }

    int reps = int(2e7 / double(bytes));
    if (reps < 4) reps = 4;
    double bestDirect = 1e9, bestGdi = 1e9;
    for (int pass = 0; pass < passes; ++pass) {
      double t0 = CpuSeconds();
      for (int i = 0; i < reps; ++i) {
        directDraw();
        sink = panel[i % bytes];
      }
      double t1 = CpuSeconds();
      for (int i = 0; i < reps; ++i) {
        gdiPresent();
        sink = panel[i % bytes];
      }
      double t2 = CpuSeconds();
      if (t1 - t0 < bestDirect) bestDirect = t1 - t0;
      if (t2 - t1 < bestGdi) bestGdi = t2 - t1;
    }
    double ratio = bestGdi / bestDirect;
    if (ratio > kTarget) ++failed;
    std::printf("%-20s %16.3f %10.3f %7.2f%s %7.1f\n", c.name, bestDirect * 1e3 / reps, bestGdi * 1e3 / reps, ratio,
                ratio <= kTarget ? " " : "!", kTarget);
    SelectObject(gdi.memoryDC, gdi.previous);
    DeleteObject(gdi.dib);
    DeleteDC(gdi.memoryDC);
    ReleaseDC(gdi.window, gdi.windowDC);
    DestroyWindow(gdi.window);
  }
  std::printf("target: GDI's present at most %.1fx DirectDraw's%s\n", kTarget, failed ? " (missed: !)" : "");
  return 0;
}
