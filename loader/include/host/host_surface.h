// Display roles. The device SurfaceDesc lives in the Surface module's state.
#pragma once

#include <stdint.h>

struct SurfaceDesc;

// Sets up the display and fills the device SurfaceDesc; 1 makes the Surface start fail.
int HostSurfaceInit();
// Applies the host's display settings after the Surface module read its own; value is the
// FixScreenOrientation setting (2: a portrait device turns a quarter, SurfaceSetRotation).
void HostSurfaceConfigure(int value);
// Makes the device pixels addressable; 0.
int HostSurfaceLock();
// Presents the application surface on the screen; 0.
int HostSurfaceShow();
// Property 0 is accepted; others error (Surface, 1, 1) and 1.
int HostSurfaceSetInt(int property, int value);
void HostSurfaceTerminate();
// Window title from the image name (NULL for none); asIs keeps the name unchanged.
void HostWindowSetCaption(const char* name, int asIs);
// Called by eglMakeCurrent before the context is made current (loader_linux).
void HostSurfaceGLBind(void* display, void* draw, void* read, void* context);
