// The services table, filled with this host's own functions.
#include "wince_services.h"

namespace {

// Holds this host's own functions in a constant table and offers the program a writable copy of
// it, wince_services. Assigning a member of the copy redirects the calls made through it, while
// the constant stays untouched as the source that WinceServicesReset copies from. The entries have
// to follow the order in which the struct declares its members.
constexpr WinceServices kOwnServices = {
    .LoaderEntry = LoaderEntry,
    .LoaderStartFailed = LoaderStartFailed,
    .SoundCatchUp = SoundCatchUp,
    .DisplayClearScreen = DisplayClearScreen,
    .GdiRepaint = GdiRepaint,
    .DisplaySetFixedOrientation = DisplaySetFixedOrientation,
    .DisplayRestoreOrientation = DisplayRestoreOrientation,
    .DisplayRecreate = DisplayRecreate,
    .RegistryTweaksRestore = RegistryTweaksRestore,
    .RegistryTweaksApply = RegistryTweaksApply,
    .RegistryRotationSwitchWrite = RegistryRotationSwitchWrite,
    .DisplayPaint = DisplayPaint,
    .MediaPlayerExists = MediaPlayerExists,
    .MediaPoll = MediaPoll,
    .MediaEventsHandle = MediaEventsHandle,
    .SuspendForBackground = SuspendForBackground,
    .ResumeFromBackground = ResumeFromBackground,
    .ReleaseGraph = ReleaseGraph,
    .DestroyCurrentPlayer = DestroyCurrentPlayer,
    .MediaEndCallbackDeliver = MediaEndCallbackDeliver,
    .SoundOutputState = SoundOutputState,
    .SoundOutputGetVolume = SoundOutputGetVolume,
    .SoundOutputSetVolume = SoundOutputSetVolume,
    .KeyMessageHandle = KeyMessageHandle,
    .DelayedKeysDrop = DelayedKeysDrop,
    .DelayedKeysDeliver = DelayedKeysDeliver,
    .KeyPollingOn = KeyPollingOn,
    .KeyPollingOff = KeyPollingOff,
    .KeyPollingIsOn = KeyPollingIsOn,
    .KeyStateByte = KeyStateByte,
    .KeyboardProperty = KeyboardProperty,
    .KeyboardKind = KeyboardKind,
    .KeyboardSliderUpdate = KeyboardSliderUpdate,
    .KeyboardImeWanted = KeyboardImeWanted,
    .PointerGateOn = PointerGateOn,
    .PointerGateOff = PointerGateOff,
    .PointerGateIsOn = PointerGateIsOn,
};

}  // namespace

// The source is constexpr, so the copy is filled before any dynamic initializer runs.
WinceServices wince_services = kOwnServices;

// Copies the whole struct, so a caller need not remember which members it had assigned.
void WinceServicesReset() { wince_services = kOwnServices; }
