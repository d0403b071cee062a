// Feeds arbitrary bytes to the reader of the device's feed files, as a GPS feed when the
// first byte is odd and as an accelerometer feed otherwise. What it takes is in time order,
// each reading with a count of values its kind allows, positions on the globe.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "wince_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool gps = (data[0] & 1) != 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<wce::WinceFeedEntry> feed;
  std::string error;
  if (!wce::WinceDeviceFeedParse(text, "feed.txt", gps, &feed, &error)) {
    if (error.find("feed.txt") == std::string::npos || error.size() > 1024) __builtin_trap();
    return 0;
  }
  for (size_t i = 0; i < feed.size(); ++i) {
    const wce::WinceFeedEntry& e = feed[i];
    if (i > 0 && e.at_ms < feed[i - 1].at_ms) __builtin_trap();
    if (gps) {
      if (e.values != 2 && e.values != 3 && e.values != 5) __builtin_trap();
      if (!(e.v[0] >= -90 && e.v[0] <= 90 && e.v[1] >= -180 && e.v[1] <= 180)) __builtin_trap();
    } else if (e.values != 3) {
      __builtin_trap();
    }
  }
  return 0;
}
