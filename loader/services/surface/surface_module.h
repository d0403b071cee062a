// Surface module: the application surface, the device surface it is presented on, an
// optional double buffer, and the display rotation.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "n7q_abi.h"
#include "host/host_surface.h"

enum : int32_t { kSurfaceErrBadArgument = 1, kSurfaceErrNoMemory = 8 };
// Surface events (device 2).
enum : int32_t { kSurfaceEventDevice = 2 };
enum : int32_t { kSurfaceEventBlit = 0, kSurfaceEventRotation = 1, kSurfaceEventCount = 2 };
// SurfaceDirection: 0-3 quarter turns added to the device rotation, 4 native orientation.
enum : int32_t { kSurfaceDirectionNative = 4 };

// n7qSurfaceGetInt properties.
enum SurfaceProperty : int32_t {
  kPropAppWidth = 0,
  kPropAppHeight = 1,
  kPropAppPitch = 2,
  kPropAppType = 3,
  kPropDeviceWidth = 4,
  kPropDeviceHeight = 5,
  kPropDeviceType = 6,
  kPropDevicePitch = 7,
  kPropDirection = 8,
  kPropZero = 9,
  kPropOne = 10,
  kPropDeviceRotation = 11,
  kPropQuantisedWidth = 12,
  kPropQuantisedHeight = 13,
};

// Payload of Surface event 0: the application may present the frame itself.
struct SurfaceBlitEvent {
  SurfaceDesc source;       // the application surface
  SurfaceDesc destination;  // the device, or the source again when the blit is forced
  int32_t x, y, width, height;
  int32_t reserved;
};
static_assert(offsetof(SurfaceBlitEvent, destination) == 20 && offsetof(SurfaceBlitEvent, x) == 40 &&
                  offsetof(SurfaceBlitEvent, height) == 52 && sizeof(SurfaceBlitEvent) == 60,
              "SurfaceBlitEvent is fifteen 32-bit words");

// Payload of Surface event 1: the rotation or the device size changed.
struct SurfaceRotationEvent {
  uint8_t rotationChanged;  // 0 when only the device size changed
  uint8_t padding[3];
  int32_t width, height;    // the application surface after the change
  int32_t rotation;         // the new device rotation
  int32_t pitch;
};
static_assert(offsetof(SurfaceRotationEvent, width) == 4 && offsetof(SurfaceRotationEvent, rotation) == 12 &&
                  offsetof(SurfaceRotationEvent, pitch) == 16 && sizeof(SurfaceRotationEvent) == 20,
              "SurfaceRotationEvent is five 32-bit words");

int SurfaceInit();
void SurfaceTerminate();
// Reads the surface settings after the configuration is loaded.
void SurfaceConfigure();
// n7qSurfaceSetup without pitch and buffer. 0 / 1.
int SurfaceSetFormat(uint32_t type, int32_t direction);
// Applies a device rotation now and sends Surface event 1.
void SurfaceRotate(int rotation, int sizeOnly);
// Fills every row of the application surface with one byte value.
void SurfaceClear(unsigned char value);
// The application type's value of a colour (debug text, error dialog).
uint32_t SurfaceConvertRGB(uint32_t r, uint32_t g, uint32_t b);
// The first of the standard sizes 128-4096 that is at least n; larger values unchanged.
int32_t SurfaceQuantiseDimension(int32_t n);
// The rotation 0-3 other modules see: the device's in native orientation, else the blit's.
int SurfaceDisplayRotation();
// Marks the whole application surface for the next present.
void SurfaceInvalidateAll();
// The Surface row's resume entry: a started surface is presented whole again.
void SurfaceResume();
// 1 when the module made its own memory device (N7Q_HEADLESS).
int SurfaceIsHeadless();
// 1 when every application pixel is shown as two by two device pixels.
int SurfacePixelDoubled();
// SurfaceDeviceDesc, SurfaceBlitToDevice, SurfaceModeChanged, SurfaceSetRotation and
// SurfaceDevicePixelsSet are up-calls of the host layer (host/host_upcalls.h).

N7Q_APPCALL uint32_t n7qSurfaceConvertRGB(uint32_t r, uint32_t g, uint32_t b);
N7Q_APPCALL int32_t n7qSurfaceGetInt(int32_t property);
N7Q_APPCALL void n7qSurfaceInvalidateRect(int32_t x, int32_t y, int32_t w, int32_t h);
N7Q_APPCALL void* n7qSurfacePtr();
N7Q_APPCALL int32_t n7qSurfaceSetInt(int32_t property, int32_t value);
N7Q_APPCALL int32_t n7qSurfaceSetup(uint32_t type, int32_t pitch, void* buffer, int32_t direction);
N7Q_APPCALL int32_t n7qSurfaceShow();
