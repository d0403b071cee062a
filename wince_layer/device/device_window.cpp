// The device's screen in a window on the X display (WINCE_WINDOW=1 with DISPLAY set), drawn
// at the largest whole-pixel scale that fits the display, and the keys typed there as the
// device's hardware keys. The window lives on a thread of the layer's own, so that a dialog's
// modal loop knows a user is there who may still answer it.
//
// Every key of the device has a key of the window: window_keys.def lists them. A key held in
// the window is held on the device (GetAsyncKeyState answers it down). The left button is the
// stylus on the touch screen: pressed, dragged and lifted at the point of the screen under the
// pointer, however the window scales it and the display is turned. While a dialog is open the
// typing goes to it instead: characters into its edit control, BackSpace removes one, Return
// is OK and Escape Cancel. Closing the window closes the program's windows (WM_CLOSE,
// device_end.cpp); the window destroyed from outside (its X connection killed, as xkill does,
// or the X window destroyed) is said, and the shell then closes the program and waits for it
// as on SIGTERM. The window is on X11 or there is none: SDL's other
// drivers (a text terminal's among them) would paint elsewhere.
#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>
#include <X11/Xlib.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "device_end.h"
#include "device_panel.h"
#include "device_screen.h"
#include "wince_control.h"

namespace {

enum : int { kFrameMs = 15, kLookFrames = 10 };

// Runs of window keys with consecutive SDL keys and virtual keys.
struct KeyRow {
  int key;
  wce::UINT vk;
  int count;
};
const KeyRow kKeys[] = {
#define N7Q_WINDOW_KEY(x_key, sdl_key, vk, device_key) {sdl_key, vk, 1},
#define N7Q_WINDOW_KEY_RUN(x_first, x_last, sdl_first, vk_first, count, device_keys) {sdl_first, vk_first, count},
#include "window_keys.def"
#undef N7Q_WINDOW_KEY
#undef N7Q_WINDOW_KEY_RUN
};

wce::UINT VirtualKeyOf(SDLKey key) {
  for (const KeyRow& row : kKeys) {
    if (key >= row.key && key < row.key + row.count) return row.vk + static_cast<wce::UINT>(key - row.key);
  }
  return 0;
}

struct WindowState {
  wce::HANDLE thread = nullptr;
  std::atomic<bool> stopping{false};
  bool held[256] = {};  // virtual keys the window holds down on the device
  std::mutex lock;
  std::condition_variable started_cv;
  bool started = false, ok = false;
  std::string error;
  SDL_Surface* surface = nullptr;
  int width = 0, height = 0, scale = 1;  // the device screen shown, and its scale
  bool touching = false;                 // the left button went down in the window
  // Each 8-bit channel value as the surface's pixel holds it, as SDL_MapRGB maps it: a
  // pixel is the three ORed.
  uint32_t red[256], green[256], blue[256];
  int display_w = 0, display_h = 0;
  // The X display lost: the connection (back from Xlib's handler to the loop) or the window.
  jmp_buf connection_lost;
  bool window_gone = false;
  Display* display = nullptr;  // the connection and the top-level window SDL made
  Window window = 0;
};
WindowState win;

// The connection is gone: Xlib must not get control back (it would end the process from this
// thread), and nothing may touch the display again.
int OnConnectionLost(Display*) { longjmp(win.connection_lost, 1); }

// A request on a window that is no more: the window was destroyed from outside. Other errors
// are said and let be.
int OnXError(Display*, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) {
    win.window_gone = true;
  } else {
    fprintf(stderr, "loader_wince: window: X error %d on request %d\n", e->error_code, e->request_code);
  }
  return 0;
}

// The typing while a dialog is open.
void DialogKey(const SDL_keysym& k) {
  if (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) {
    wce::WinceUserPress(wce::IDOK);
  } else if (k.sym == SDLK_ESCAPE) {
    wce::WinceUserPress(wce::IDCANCEL);
  } else if (k.sym == SDLK_BACKSPACE) {
    wce::WinceUserType(u"\b");
  } else if (k.unicode >= 0x20 && k.unicode != 0x7F) {
    wce::WCHAR text[2] = {static_cast<wce::WCHAR>(k.unicode), 0};
    wce::WinceUserType(text);
  }
}

void Key(const SDL_KeyboardEvent& e) {
  bool down = e.type == SDL_KEYDOWN;
  wce::UINT vk = VirtualKeyOf(e.keysym.sym);
  // A key held before a dialog opened is still let go on the device.
  if (wce::WinceOpenDialog() != nullptr && !(vk != 0 && !down && win.held[vk])) {
    if (down) DialogKey(e.keysym);
    return;
  }
  if (vk == 0) return;
  win.held[vk] = down;
  wce::WinceSetAsyncKeyState(vk, down ? static_cast<wce::SHORT>(0x8000) : 0);
  wce::WinceKeyPress(vk, down ? wce::TRUE : wce::FALSE);
}

// The left button as the stylus: a press, a drag with it held and its release.
void Touch(wce::WinceTouchPhase phase, int x, int y) {
  if (phase == wce::WinceTouchPhase::Down) win.touching = true;
  else if (!win.touching) return;
  if (phase == wce::WinceTouchPhase::Up) win.touching = false;
  int sx = 0, sy = 0;
  DevicePanelPointOf(x, y, win.scale, win.width, win.height, &sx, &sy);
  wce::WinceTouch(phase, sx, sy);
}

void Pointer(const SDL_Event& e) {
  if (e.type == SDL_MOUSEMOTION) {
    if (e.motion.state & SDL_BUTTON(SDL_BUTTON_LEFT)) Touch(wce::WinceTouchPhase::Move, e.motion.x, e.motion.y);
  } else if (e.button.button == SDL_BUTTON_LEFT) {
    Touch(e.type == SDL_MOUSEBUTTONDOWN ? wce::WinceTouchPhase::Down : wce::WinceTouchPhase::Up, e.button.x, e.button.y);
  }
}

bool Reshape(int width, int height) {
  int scale = 1;
  while ((scale + 1) * width <= win.display_w && (scale + 1) * height <= win.display_h) ++scale;
  SDL_Surface* s = SDL_SetVideoMode(width * scale, height * scale, 32, SDL_SWSURFACE);
  if (s == nullptr) return false;
  win.surface = s, win.width = width, win.height = height, win.scale = scale;
  const SDL_PixelFormat* f = s->format;
  for (uint32_t v = 0; v < 256; ++v) {
    win.red[v] = (v >> f->Rloss) << f->Rshift | f->Amask;
    win.green[v] = (v >> f->Gloss) << f->Gshift;
    win.blue[v] = (v >> f->Bloss) << f->Bshift;
  }
  return true;
}

void Draw(const std::vector<uint8_t>& rgb) {
  SDL_Surface* s = win.surface;
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
  const int k = win.scale;
  for (int y = 0; y < win.height; ++y) {
    const uint8_t* from = rgb.data() + static_cast<size_t>(y) * win.width * 3;
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * k * s->pitch);
    if (k == 1) {
      for (int x = 0; x < win.width; ++x, from += 3) row[x] = win.red[from[0]] | win.green[from[1]] | win.blue[from[2]];
    } else {
      for (int x = 0; x < win.width; ++x, from += 3) {
        uint32_t v = win.red[from[0]] | win.green[from[1]] | win.blue[from[2]];
        for (int i = 0; i < k; ++i) row[x * k + i] = v;
      }
    }
    for (int j = 1; j < k; ++j) {
      memcpy(static_cast<uint8_t*>(s->pixels) + (static_cast<size_t>(y) * k + j) * s->pitch, row,
             static_cast<size_t>(win.width) * k * 4);
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_Flip(s);
}

void Started(bool ok, const std::string& error) {
  std::lock_guard<std::mutex> hold(win.lock);
  win.started = true, win.ok = ok, win.error = error;
  win.started_cv.notify_all();
}

wce::DWORD WindowMain(void*) {
  // SDL leaves SIGINT and SIGTERM to the shell, whose handlers are there already.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) {
    const char* display = getenv("DISPLAY");
    Started(false, std::string("no X display ") + (display != nullptr ? display : "") + ": " + SDL_GetError());
    return 1;
  }
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  win.display_w = info != nullptr ? info->current_w : 0;
  win.display_h = info != nullptr ? info->current_h : 0;
  std::vector<uint8_t> rgb, shown;
  int w = 0, h = 0;
  ScreenCompose(&rgb, &w, &h);
  if (!Reshape(w, h)) {
    Started(false, SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_WM_SetCaption("loader_wince", "loader_wince");
  SDL_EnableUNICODE(1);
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWMInfo(&wm) == 1 && wm.subsystem == SDL_SYSWM_X11) {
    win.display = wm.info.x11.display;
    win.window = wm.info.x11.wmwindow;
  }
  if (setjmp(win.connection_lost) != 0) {
    // SDL still holds the dead connection: it is left as it is.
    DeviceShellClosed("window: the X display closed the connection");
    return 0;
  }
  // SDL's own handlers would end the process from this thread.
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnConnectionLost);
  Started(true, "");
  for (int frame = 0; !win.stopping && !win.window_gone; ++frame) {
    // Nothing tells SDL that another client destroyed its window: asked now and then, the
    // server answers BadWindow (OnXError).
    XWindowAttributes attributes;
    if (win.display != nullptr && frame % kLookFrames == 0) XGetWindowAttributes(win.display, win.window, &attributes);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) Key(e.key);
      if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEMOTION) Pointer(e);
      if (e.type == SDL_QUIT) DeviceCloseProgram();
    }
    ScreenCompose(&rgb, &w, &h);
    bool turned = w != win.width || h != win.height;
    if (turned && !Reshape(w, h)) break;
    if (turned || rgb != shown) {
      Draw(rgb);
      shown.swap(rgb);
    }
    SDL_Delay(kFrameMs);
  }
  if (win.window_gone) DeviceShellClosed("window: the X window was destroyed");
  SDL_Quit();
  return 0;
}

}  // namespace

bool DeviceWindowStart() {
  // X11 only, whatever SDL_VIDEODRIVER says: the window is on the display or it is not.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  win.thread = wce::CreateThread(nullptr, 0, WindowMain, nullptr, 0, nullptr);
  if (win.thread == nullptr) {
    fprintf(stderr, "loader_wince: window: its thread could not start\n");
    return false;
  }
  std::unique_lock<std::mutex> hold(win.lock);
  win.started_cv.wait(hold, [] { return win.started; });
  if (!win.ok) fprintf(stderr, "loader_wince: window: %s\n", win.error.c_str());
  return win.ok;
}

void DeviceWindowStop() {
  if (win.thread == nullptr) return;
  win.stopping = true;
  wce::WaitForSingleObject(win.thread, 5000);
}
