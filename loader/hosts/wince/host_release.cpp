// Release roles of loader_wince: the display's orientation and the registry tweaks given
// back, the screen repainted.
#include "host/host_release.h"

#include "wince_display.h"
#include "wince_registry.h"

namespace {

enum : wce::UINT {
  kRedrawScreenFlags = wce::RDW_INVALIDATE | wce::RDW_INTERNALPAINT | wce::RDW_ERASE | wce::RDW_ALLCHILDREN |
                       wce::RDW_UPDATENOW,
};

}  // namespace

void HostReleaseDisplay() {
  DisplayRestoreOrientation();
  wce::RedrawWindow(nullptr, nullptr, nullptr, kRedrawScreenFlags);
  RegistryTweaksRestore();
}
