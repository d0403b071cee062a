// What sets loader_linux apart: POSIX threads, page protection, sound capture.
#include "host/host_traits.h"

namespace {

const HostTraits kLinuxTraits = {
    .threads = 1,
    .guardedMemory = 1,
    .loaderHeapBytes = 10240,
    .extensions = kHostExtSoundRecord,
    .libraryClosed = 1,
    .zlibVersion = "1.2.3",
};

}  // namespace

const HostTraits* HostTraitsGet() { return &kLinuxTraits; }
