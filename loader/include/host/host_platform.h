// Platform roles: the process's start and end, the CPU, the extensions, the data folder's
// facts and the instruction cache.
#pragma once

#include <stdint.h>

// Once per process, before any configuration file is read. 1 ends the start-up.
int HostPlatformInit();
// Undoes HostPlatformInit (end of the run loop, failed start-up).
void HostPlatformTerminate();

// 1 when HostDeviceInit found a vector unit the pixel converters may use (NEON on ARM), else 0.
int HostPlatformCpuHasVectorUnit();

// The host's own extensions, registered through ExtApiRegister when the Ext module starts,
// after the built-in ones; a host without any registers nothing.
void HostPlatformExtensionsRegister();

// The data folder's facts, read when the drives are set up.
// The process's current folder into out (size bytes); 0, or 1 when it does not fit or the
// host has none.
int HostPlatformCurrentFolder(char* out, uint32_t size);
// 1 when the process may create files in folder, else 0.
int HostPlatformFolderWritable(const char* folder);
// The user's home folder, NULL when it is not set (or empty).
const char* HostPlatformHomeFolder();
// 1 when the loader is to run without a display (N7Q_HEADLESS is set, any value); a host
// that always has its display answers 0.
int HostPlatformHeadlessRequested();

// Makes freshly written code in [start, start + length) visible to instruction fetch; 0 when
// done (or nothing needs doing), else the host's failure code.
int HostPlatformCacheFlush(void* start, uint32_t length);
