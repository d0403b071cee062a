// The video player's window: made a child of the main window and placed on the player's
// rectangle (device pixels, doubled with the surface), and the rectangle the display keeps
// clear of its own drawing while the movie shows.

#include "host/host_upcalls.h"
#include "program/wince_entry.h"
#include "media/wince_media.h"

namespace {

using namespace wce;

VideoHostState video_state{1, nullptr, 0};

enum : LONG { kChildVisible = 0x50000000 };  // WS_CHILD | WS_VISIBLE

VideoPlayer* VideoOf(MediaPlayer* p) { return reinterpret_cast<VideoPlayer*>(p); }

// One of the window's edges from get_Left / get_Top / get_Width / get_Height; 0 when the
// call fails.
LONG WindowValue(MediaPlayer* p, HRESULT (*get)(IVideoWindow*, LONG*)) {
  LONG v = 0;
  if (FAILED(get(p->videoWindow, &v))) v = 0;
  return v;
}

// left or top: past the screen it is the screen's last pixel; halved with the surface.
int Edge(MediaPlayer* p, HRESULT (*get)(IVideoWindow*, LONG*), int screen) {
  if (!video_state.supportsVideoWindow || p->videoWindow == nullptr) return 0;
  LONG v = WindowValue(p, get);
  if (v > screen) v = screen - 1;
  return SurfacePixelDoubled() ? v / 2 : v;
}

// width or height: 0 when the window reaches past the screen; halved with the surface.
int Extent(MediaPlayer* p, HRESULT (*get_size)(IVideoWindow*, LONG*), HRESULT (*get_edge)(IVideoWindow*, LONG*),
           int screen) {
  if (p->videoWindow == nullptr) return 0;
  LONG size = WindowValue(p, get_size), edge = WindowValue(p, get_edge);
  if (edge + size > screen) return 0;
  return SurfacePixelDoubled() ? size / 2 : size;
}

}  // namespace

VideoHostState* VideoHostStateGet() { return &video_state; }

int VideoWindowSetup(MediaPlayer* p) {
  if (p->graph == nullptr ||
      FAILED(p->graph->lpVtbl->QueryInterface(p->graph, IID_IVideoWindow, reinterpret_cast<void**>(&p->videoWindow)))) {
    p->videoWindow = nullptr;
    return kMediaGraphMissing;
  }
  IVideoWindow* w = p->videoWindow;
  OAHWND main = reinterpret_cast<OAHWND>(WinceEntryStateGet()->mainWindow);
  w->lpVtbl->put_Owner(w, main);
  LONG style = 0;
  w->lpVtbl->get_WindowStyle(w, &style);
  w->lpVtbl->put_WindowStyle(w, style | kChildVisible);
  if (video_state.supportsVideoWindow) {
    VideoPlayer* v = VideoOf(p);
    int scale = SurfacePixelDoubled() ? 2 : 1;
    w->lpVtbl->SetWindowPosition(w, v->x * scale, v->y * scale, v->width * scale, v->height * scale);
  }
  w->lpVtbl->put_MessageDrain(w, main);
  MediaFocusRestore();
  return kMediaOk;
}

int VideoWindowActive(MediaPlayer* p) {
  if (p->videoWindow == nullptr) return 0;
  return PlayerIsPlaying(p) || PlayerIsPaused(p);
}

int VideoWindowLeft(MediaPlayer* p) {
  return Edge(p, p->videoWindow ? p->videoWindow->lpVtbl->get_Left : nullptr, GetSystemMetrics(SM_CXSCREEN));
}
int VideoWindowTop(MediaPlayer* p) {
  return Edge(p, p->videoWindow ? p->videoWindow->lpVtbl->get_Top : nullptr, GetSystemMetrics(SM_CYSCREEN));
}
int VideoWindowWidth(MediaPlayer* p) {
  if (p->videoWindow == nullptr) return 0;
  return Extent(p, p->videoWindow->lpVtbl->get_Width, p->videoWindow->lpVtbl->get_Left, GetSystemMetrics(SM_CXSCREEN));
}
int VideoWindowHeight(MediaPlayer* p) {
  if (p->videoWindow == nullptr) return 0;
  return Extent(p, p->videoWindow->lpVtbl->get_Height, p->videoWindow->lpVtbl->get_Top, GetSystemMetrics(SM_CYSCREEN));
}
