// What sets loader_wince apart: no OS threads for the loader's own objects, no page
// protection, no sound capture, a larger loader heap, the device's older compression library,
// the display's own rotating copy in place of the pair converters, GL on the display driver.
#include "host/host_traits.h"

namespace {

const HostTraits kWinceTraits = {
    .threads = 0,
    .guardedMemory = 0,
    .loaderHeapBytes = 30000,
    .extensions = 0,
    .libraryClosed = 0,
    .zlibVersion = "1.1.3",
    .directEntry = 1,
    .rotatingCopy = 1,
    .glOnDisplay = 1,
};

}  // namespace

const HostTraits* HostTraitsGet() { return &kWinceTraits; }
