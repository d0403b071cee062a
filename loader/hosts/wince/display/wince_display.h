// The display of loader_wince: the back end that shows the Surface module's device surface
// (DirectDraw's primary surface or raw frame buffer, or a GDI DIB section copied to the
// window), the forced orientation and its give-back, and the rebuild after rotation and
// resume. The window procedure and the activity changes set the bytes of its state.
#pragma once

#include <stdint.h>

#include "wince_api.h"

enum : uint8_t { kBackendGdi = 0, kBackendDirectDraw = 1 };
// A window, or the whole screen, repainted at once: invalidated, erased and painted now, its
// children too.
enum : wce::UINT {
  kRedrawFlags = wce::RDW_INVALIDATE | wce::RDW_INTERNALPAINT | wce::RDW_ERASE | wce::RDW_ALLCHILDREN |
                 wce::RDW_UPDATENOW,
};

struct WinceDisplayState {
  uint8_t backend;  // kBackend...
  wce::IDirectDraw* directDraw;
  wce::IDirectDrawSurface* primary;
  uint8_t* framePointer;  // the device surface's first pixel as DirectDraw or the frame buffer gave it
  wce::HDC windowDC;
  wce::HDC memoryDC;
  wce::HGDIOBJ previousBitmap;  // what the memory DC held before the DIB section
  wce::HBITMAP dibSection;
  uint8_t* dibBits;
  uint8_t resetupPending;       // rebuild at the next present or buffer swap
  uint8_t sizeChanged;          // re-derive the device rectangle at the next present
  uint8_t orientationRestored;  // given back (background): no orientation is forced
  uint8_t restoreRegistryOrientation;
  int32_t savedRegistryAngle;
  uint32_t clearColour;         // in the application's pixel type
  uint8_t clearRed, clearGreen, clearBlue;
  int32_t compositionFlag;      // an input-method composition is in progress
  int32_t panelTurn;            // quarter turns of the picture against the panel's natural position
  uint8_t toshibaTweak;         // FixScreenOrientation with WinMobDisableToshibaAutorotate
  int32_t fixScreenOrientation; // the Surface module's setting, as the last configuration gave it
  int32_t deviceRotation;       // the rotation the back end found for the device surface
  uint8_t rebuilding;           // inside DisplayRebuild
  int32_t dibWidth, dibHeight, dibRowBytes, dibType;  // the DIB section's own size and layout
  uint8_t dibKept;              // DisplayRecreate kept the DIB section for the configuration
  // A DIB section given up while the application may still draw into it: freed at the next
  // one given up and when the Surface module stops.
  wce::HDC retiredMemoryDC;
  wce::HGDIOBJ retiredPreviousBitmap;
  wce::HBITMAP retiredDibSection;
};
WinceDisplayState* WinceDisplayStateGet();

// One DisplayPixelFormat row: masks and bits to a PixelType; 0 when no row matches.
int32_t DisplayPixelTypeOf(uint32_t red, uint32_t green, uint32_t blue, int bits);

// 1 ok, 0 failed with everything it made released.
int DirectDrawInit();
void DirectDrawRelease();
int GdiSurfaceCreate();
void GdiSurfaceRelease();
// The DIB section DisplayRecreate kept becomes the device surface again when the screen kept
// its size (1); otherwise it is retired (0).
int GdiSurfaceTakeBack();
// The DIB section in use, or the kept one, retired: no longer shown, its pixels still there.
void GdiSurfaceRetire();
// Frees the retired DIB section.
void GdiRetiredRelease();
// The client rectangle in device coordinates becomes the device surface; 1, or 0 (nothing
// changed) when it does not fit the device.
int DisplayUpdateClientRect();
// Copies the DIB section to the window over the client rectangle.
void GdiPresent();
// The DWORD "Angle" under HKLM "SYSTEM\GDI\ROTATION"; 0 when it cannot be read.
int32_t RegistryAngleRead();
// The back end released and the Surface module's configuration run again.
void DisplayRecreate();
// Rebuilds the display when a rotation, a resume or a native-window request asked for it
// (the traits' displayRebuild): 1 when it did, else 0.
int DisplayRebuild();
// Gives back what the run took of the display at a stop of the device core (the traits'
// releaseDisplay): the orientation and the registry tweaks, then the whole screen repainted.
void HostReleaseDisplay();
// The client area filled with the clear colour through GDI; a non-zero argument does
// nothing while DirectDraw is the back end.
void DisplayClearScreen(int argument);
// The last frame shown again in the background (GDI back end only).
void GdiRepaint();
// 1 when it turned the display to FixScreenOrientation's orientation.
int DisplaySetFixedOrientation();
// 1 when it gave the orientation back.
int DisplayRestoreOrientation();
// Quarter turns of the picture against the panel's natural position (0-3).
int DisplayPanelTurn();
// The main window's text from app_caption.
void WindowCaptionFromConfig();
