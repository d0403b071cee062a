// loader_linux's traits, which the test host answers too until a test sets others.
#pragma once

#include "host/host_memory.h"
#include "host/host_record.h"
#include "host/host_thread.h"
#include "host/host_traits.h"

// Sound capture: each POSIX host gives its own (loader_linux's over the OSS device, the test
// host's fake), in its host_record.cpp.
extern const HostSoundRecordOps kHostSoundRecordOps;
// OS threads: each POSIX host's table, in its host_thread.cpp, around its own crash capture.
extern const HostThreadOps kHostThreadOps;
// Reserved address space: each POSIX host's, in its host_memory.cpp.
extern const HostReserveOps kHostReserveOps;

// POSIX threads, page protection and reserved address space, sound capture over the OSS device.
inline constexpr HostTraits kLinuxTraits = {
    .threads = &kHostThreadOps,
    .guardedMemory = 1,
    .loaderHeapBytes = 10240,
    .soundRecord = &kHostSoundRecordOps,
    .libraryClosed = 1,
    .zlibVersion = "1.2.3",
    .directEntry = 0,
    .rotateBlit = nullptr,
    .displayRebuild = nullptr,
    .releaseDisplay = nullptr,  // SDL's window needs nothing given back
    .glLibrariesKept = 0,
    .glVersionEarly = 0,
    .eglErrorOptional = 0,
    .pollOrder = nullptr,
    .rsaVerify = nullptr,
    .debugBreakSetting = 1,
    .reserve = &kHostReserveOps,
};
