// The device's GL ES and EGL libraries as recording doubles: "libEGL.dll", "libGLES_CM.dll",
// "libGLES_CL.dll" and "libGLESv2.dll", each present or absent, with the EGL version their
// eglInitialize reports. Every call of a double goes into the call log under its name.
#pragma once

#include <stdint.h>

namespace wce {

// Bits of the libraries the device has (all of them after a reset).
enum : uint32_t {
  kWinceLibEGL = 0x1, kWinceLibGLES_CM = 0x2, kWinceLibGLES_CL = 0x4, kWinceLibGLESv2 = 0x8,
  kWinceLibAllGL = 0xF,
};
void WinceGlLibraries(uint32_t present);
// What eglInitialize reports (1.4 after a reset).
void WinceEglVersion(int major, int minor);
// The entry a library exports under that name, as the library loader hands it out; null when
// the library is absent or does not export it.
void* WinceGlEntry(LPCWSTR library, const char* name);
// Registers the present doubles with the library loader as "\Windows\<name>", where
// LoadLibraryW finds a bare name after the executable's folder.
void WinceGlLibrariesInstall();

}  // namespace wce
