// Pointer roles of loader_linux: the pointer is the mouse in the SDL window (its motion and
// buttons arrive through the event pump), whose own cursor the application may show.
#include "host/host_pointer.h"

#include "host/host_upcalls.h"

#include "sdl_host.h"

// The pointer is the mouse in the window: its own cursor would cover the application's.
int HostPointerInit() {
  SDL_ShowCursor(SDL_DISABLE);
  return 0;
}

void HostPointerTerminate() {}

int HostPointerGetInt(int property) {
  switch (property) {
    case kPointerPropAvailable: return 1;
    case kPointerPropCursorHidden: return SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE ? 1 : 0;
    case 2: case 3: case 4: return 0;  // reserved
    default:
      SetError(kErrPointer, kInputErrBadArgument, kErrorLevelRejected);
      return -1;
  }
}

int HostPointerSetInt(int property, int value) {
  if (property != kPointerPropCursorHidden) {
    SetError(kErrPointer, kInputErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  SDL_ShowCursor(value == 0 ? SDL_ENABLE : SDL_DISABLE);
  return 0;
}
