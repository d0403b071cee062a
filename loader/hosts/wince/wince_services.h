// What the message pump, the window procedure, the activity changes and the other concerns
// of this host call in one another, in their own roles and in the shared code, grouped by the
// concern that owns each: the owners' headers, then the table every such call goes through.
#pragma once

#include <stdint.h>

#include "host/host.h"
#include "host/host_upcalls.h"
#include "wince_api.h"
#include "wince_activity.h"
#include "wince_display.h"

// ---- Display (DisplayClearScreen, GdiRepaint, DisplaySetFixedOrientation,
// DisplayRestoreOrientation, DisplayRecreate, DisplayPanelTurn: wince_display.h). DisplayPaint, the foreground
// paint between BeginPaint and EndPaint (an image viewer's picture, once), is the media's
// (wince_media.h, below).

// ---- Registry tweaks ----
#include "wince_registry.h"

// ---- Media ----
// MediaPlayerExists, MediaPoll, MediaEventsHandle, SuspendForBackground, ResumeFromBackground,
// ReleaseGraph, DestroyCurrentPlayer, MediaEndCallbackDeliver.
#include "wince_media.h"

// ---- Sound output ----
// SoundOutputState, and the volume save and restore of the media players.
#include "wince_sound.h"

// ---- Keyboard and input method ----
// KeyMessageHandle, DelayedKeysDrop, DelayedKeysDeliver, KeyPollingOn / Off / IsOn,
// KeyStateByte, KeyboardProperty, KeyboardKind, KeyboardSliderUpdate.
#include "wince_keyboard.h"

// ---- Pointer ----
// PointerGateOn / Off / IsOn.
#include "wince_pointer.h"

// The services as one table, filled with this host's own functions and the shared code's
// (wince_services.cpp). Every call of a member goes through it, from another concern or from
// the member's own file, so that a test stands in for a service by assigning its member (and
// puts the table back with WinceServicesReset), wherever the function lives.
struct WinceServices {
  // ---- The shared code this host hands over to (host_upcalls.h) ----
  int (*LoaderEntry)();
  int (*LoaderStartFailed)();
  void (*SoundCatchUp)(int64_t now);
  // The error reporter and the error triples.
  int (*ReportError)(const char* format, ...) __attribute__((format(printf, 1, 2)));
  int (*SetError)(uint32_t device, int32_t code, int32_t level);
  // The device core: its run state, its events and the application's waits.
  int (*DeviceCoreStarted)();
  int (*DeviceRunStateGet)();
  void (*DeviceNotify)(int kind, int value);
  void (*DeviceEventWake)();
  void (*DeviceEventPost)(int event, int value);
  int (*DeviceYieldBreakIsSet)();
  void (N7Q_APPCALL* n7qDeviceUnYield)();
  void (N7Q_APPCALL* n7qDeviceRequestQuit)();
  int (N7Q_APPCALL* n7qDeviceGetInt)(int property);
  int64_t (N7Q_APPCALL* n7qTimerGetMs)();
  // The input modules.
  void (*KeyEvent)(int keyId, int down);
  void (*KeyboardReset)(int sendEvents);
  void (*KeyboardQueueChar)(uint16_t character);
  int (*KeyboardAbsToReal)(int abstractKey);
  void (*PointerMotion)(int x, int y, int onlyIfMoved);
  void (*PointerButton)(int button, int down, int x, int y);
  void (*VolumeKeyPressed)(int up);
  int (N7Q_APPCALL* n7qVibraStop)();
  // The surface's facts, video, callbacks, GL and the extensions.
  int (*SurfaceAppWidth)();
  int (*SurfaceAppHeight)();
  int (*SurfaceDeviceWidth)();
  int (*SurfaceDeviceHeight)();
  int (*SurfacePixelDoubled)();
  int (*SurfaceBlitRotation)();
  int (*SurfaceDeviceRotation)();
  void (N7Q_APPCALL* n7qVideoStop)();
  int (*VideoEffectiveVolume)();
  void (*CallbackSendEvent)(int32_t device, int32_t event);
  int (*GLEglDisplayHeld)();
  int (*ExtApiRegister)(const char* name, const void* table, uint32_t tableBytes, const uint32_t* flags,
                        ExtInitFn init, ExtTerminateFn terminate, uint32_t globalsSize);
  int (*ExtApiSetError)(uint32_t idOrDevice, int32_t code, int32_t level);
  int32_t (*ExtApiGetError)(uint32_t idOrDevice);
  // ---- This host's own roles, where another of its concerns calls them (host/host.h) ----
  void (*HostSoundClose)();
  int (*HostSoundReopen)();
  void (*HostSleepSlice)(int ms, int64_t now);
  void* (*HostLibraryOpen)(const char* path);
  void* (*HostLibrarySymbol)(void* handle, const char* name);
  int (*HostLibraryClose)(void* handle);
  // ---- Display ----
  void (*DisplayClearScreen)(int argument);
  void (*GdiRepaint)();
  int (*DisplaySetFixedOrientation)();
  int (*DisplayRestoreOrientation)();
  void (*DisplayRecreate)();
  // ---- Registry tweaks ----
  void (*RegistryTweaksRestore)();
  void (*RegistryTweaksApply)();
  void (*RegistryRotationSwitchWrite)();
  // ---- Media ----
  void (*DisplayPaint)(wce::HWND window);
  int (*MediaPlayerExists)();
  void (*MediaPoll)();
  void (*MediaEventsHandle)();
  int (*SuspendForBackground)();
  int (*ResumeFromBackground)();
  void (*ReleaseGraph)();
  void (*DestroyCurrentPlayer)();
  void (*MediaEndCallbackDeliver)();
  // ---- Sound output ----
  int (*SoundOutputState)();
  void (*SoundOutputGetVolume)();
  void (*SoundOutputSetVolume)();
  // ---- Keyboard and input method ----
  int (*KeyMessageHandle)(int virtualKey, int down, int track);
  void (*DelayedKeysDrop)(int virtualKey);
  void (*DelayedKeysDeliver)(int64_t now);
  void (*KeyPollingOn)();
  void (*KeyPollingOff)();
  int (*KeyPollingIsOn)();
  int (*KeyStateByte)(int keyId);
  int (*KeyboardProperty)(int property);
  int (*KeyboardKind)();
  void (*KeyboardSliderUpdate)();
  bool (*KeyboardImeWanted)();
  // ---- Pointer ----
  void (*PointerGateOn)();
  void (*PointerGateOff)();
  int (*PointerGateIsOn)();
};

extern WinceServices wince_services;
// Puts this host's own functions back into every member.
void WinceServicesReset();
