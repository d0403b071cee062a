// Surface module: the application surface and the device surface.
#pragma once

#include "n7q_abi.h"

int SurfaceInit();
void SurfaceTerminate();
// Reads the surface settings after the configuration is loaded.
void SurfaceConfigure();
// Fills every row of the application surface with one byte value.
void SurfaceClear(unsigned char value);
N7Q_APPCALL void* n7qSurfacePtr();
// The rotation 0-3 derived from the display settings.
int SurfaceDisplayRotation();
// Marks the whole application surface for the next present.
void SurfaceInvalidateAll();
// The Surface row's resume entry: a started surface is presented whole again.
void SurfaceResume();
