// loader_linux's traits, which the test host answers too until a test sets others.
#pragma once

#include "host/host_traits.h"

// POSIX threads, page protection, sound capture over the OSS device.
inline constexpr HostTraits kLinuxTraits = {
    .threads = 1,
    .guardedMemory = 1,
    .loaderHeapBytes = 10240,
    .extensions = kHostExtSoundRecord,
    .libraryClosed = 1,
    .zlibVersion = "1.2.3",
    .directEntry = 0,
    .rotatingCopy = 0,
    .glOnDisplay = 0,
    .pollOrder = nullptr,
    .platformSignatures = 0,
    .debugBreakSetting = 1,
};
