// loader_wince's give-back at every stop of the device core (the traits' releaseDisplay): the
// display's orientation and the registry tweaks given back, the screen repainted.
#include "display/wince_display.h"
#include "window/wince_registry.h"

void HostReleaseDisplay() {
  DisplayRestoreOrientation();
  wce::RedrawWindow(nullptr, nullptr, nullptr, kRedrawFlags);
  RegistryTweaksRestore();
}
