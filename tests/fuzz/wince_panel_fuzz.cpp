// Feeds arbitrary bytes to WINCE_PANEL's reader (as the environment gives it: a text up to
// its first NUL). A panel it takes has sides of 16..2048, a known raw format and turn.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "device_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  DevicePanel panel{};
  if (!DevicePanelParse(text.c_str(), &panel)) return 0;
  if (panel.width < 16 || panel.width > 2048 || panel.height < 16 || panel.height > 2048) __builtin_trap();
  if (panel.raw != 0 && panel.raw != wce::FORMAT_565 && panel.raw != wce::FORMAT_555) __builtin_trap();
  if (panel.turn != wce::DMDO_0 && panel.turn != wce::DMDO_90 && panel.turn != wce::DMDO_180 && panel.turn != wce::DMDO_270) {
    __builtin_trap();
  }
  return 0;
}
