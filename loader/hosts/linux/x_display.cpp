// The X display lost under a window: the connection killed from outside (xkill, the server
// gone) or the window destroyed by another client. SDL's own handlers end the process at once
// (its I/O error handler goes on to Xlib's, which exits; its protocol error handler to Xlib's
// default, which exits too), so the application would never hear of it. Here the loss asks the
// application to quit, as closing the window does, and the run ends in order. On a lost
// connection Xlib's calls return at once (the handlers return), so SDL may go on calling it.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>

#include "sdl_host.h"

namespace {

// How often the window is asked for: nothing else tells that another client destroyed it.
constexpr Uint32 kWindowLookMs = 250;

struct XDisplayState {
  Display* display;  // SDL's connections (events, drawing) and its top-level window
  Display* drawing;
  Window window;
  int (*sdl_error)(Display*, XErrorEvent*);
  volatile sig_atomic_t connection_lost;  // set inside Xlib's calls, read by the pump
  volatile sig_atomic_t window_gone;
  bool said;
  Uint32 next_look;
};
XDisplayState x;

int OnConnectionLost(Display*) {
  x.connection_lost = 1;
  return 0;
}
void OnConnectionLostExit(Display*, void*) { x.connection_lost = 1; }

// A request on a window that is no more; every other error goes to SDL's handler.
int OnXError(Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) {
    x.window_gone = 1;
    return 0;
  }
  return x.sdl_error ? x.sdl_error(display, e) : 0;
}

}  // namespace

void SdlDisplayWatch() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return;
  x = XDisplayState{};
  x.display = info.info.x11.display;
  x.drawing = info.info.x11.gfxdisplay;
  x.window = info.info.x11.wmwindow;
  XSetIOErrorHandler(OnConnectionLost);
  XSetIOErrorExitHandler(x.display, OnConnectionLostExit, nullptr);
  if (x.drawing && x.drawing != x.display) XSetIOErrorExitHandler(x.drawing, OnConnectionLostExit, nullptr);
  x.sdl_error = XSetErrorHandler(OnXError);
}

int SdlDisplayConnectionLost() { return x.connection_lost ? 1 : 0; }

int SdlDisplayGone() {
  if (!x.display) return 0;
  if (!x.connection_lost && !x.window_gone && x.window && SDL_GetTicks() >= x.next_look) {
    x.next_look = SDL_GetTicks() + kWindowLookMs;
    XWindowAttributes attributes;
    XGetWindowAttributes(x.display, x.window, &attributes);
  }
  if ((!x.connection_lost && !x.window_gone) || x.said) return 0;
  x.said = true;
  printf("loader_linux: %s: asking the application to quit\n",
         x.connection_lost ? "the X display closed the connection" : "the X window was destroyed");
  fflush(stdout);
  return 1;
}
