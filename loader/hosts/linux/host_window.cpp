// Window roles of loader_linux: the SDL window's title, made from the image's name; a
// headless run has no window to name.
#include "host/host_window.h"

#include "host/host_platform.h"
#include "host/host_upcalls.h"

#include <string.h>

#include "sdl_host.h"

namespace {

enum : int { kCaptionMax = 4095 };

const char kCaptionName[] = "Velmora Runtime";
const char kCaptionSuffix[] = " - Velmora Runtime";

}  // namespace

void HostWindowSetCaption(const char* name, int asIs) {
  if (HostPlatformHeadlessRequested()) return;
  char caption[kCaptionMax + 1];
  if (!name) {
    strcpy(caption, kCaptionName);
  } else if (asIs) {
    strncpy(caption, name, kCaptionMax);
    caption[kCaptionMax] = 0;
  } else {
    char base[4096];
    PathBaseName(name, base, 0);
    size_t room = kCaptionMax - (sizeof(kCaptionSuffix) - 1);
    size_t n = strlen(base);
    if (n > room) n = room;
    memcpy(caption, base, n);
    memcpy(caption + n, kCaptionSuffix, sizeof(kCaptionSuffix));
  }
  SDL_WM_SetCaption(caption, caption);
}
