// Feeds arbitrary bytes to the device profile's reader as a profile file's text. A read that
// succeeds leaves a profile within its keys' bounds; one that fails names the file and keeps
// its message short; the profile given is untouched then.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "wince_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  wce::WinceDeviceProfile profile = wce::WinceDeviceProfileDefault();
  std::string error;
  // Feed files it names are looked for in a folder that is not there.
  bool read = wce::WinceDeviceProfileParse(text, "/nonexistent-fuzz/device.txt", &profile, &error);
  if (!read) {
    if (error.rfind("/nonexistent-fuzz/device.txt", 0) != 0) __builtin_trap();
    if (error.size() > 1024) __builtin_trap();  // values are quoted cut short
    if (profile.leds != wce::WinceDeviceProfileDefault().leds) __builtin_trap();
    return 0;
  }
  if (profile.screen_width < 1 || profile.screen_width > 2048 || profile.leds < 0 || profile.leds > 16) __builtin_trap();
  if (profile.names.size() > 257 || profile.networks.size() > 16 || profile.satellites.size() > 12) __builtin_trap();
  if (profile.memory_free_mb > profile.memory_total_mb) __builtin_trap();
  if (profile.satellites_used > static_cast<int>(profile.satellites.size())) __builtin_trap();
  return 0;
}
