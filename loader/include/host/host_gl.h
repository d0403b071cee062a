// GL roles: the device's GL and EGL libraries.
#pragma once

#include <stdint.h>

// Loads the GL and EGL libraries with the host's default names; 0 / 1.
int HostGLInit();
void HostGLTerminate();
// 0 GL version word, 1 EGL version word (both 0 while no library is loaded), 2 -> 0.
int HostGLGetInt(int property);
uintptr_t HostGLGetNativeWindow();
uintptr_t HostGLGetNativeDisplay();
