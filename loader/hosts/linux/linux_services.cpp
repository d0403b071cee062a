// The services table, filled with the shared code's up-calls and this host's own roles.
#include "linux_services.h"

#include "host/host_device.h"
#include "host/host_timer.h"

namespace {

// Designated initializers must follow the struct's member order, and a member left out here would
// be a null pointer that crashes at its first call.
constexpr LinuxServices kOwnServices = {
    .KeyEvent = KeyEvent,
    .KeyboardQueueChar = KeyboardQueueChar,
    .PointerMotion = PointerMotion,
    .PointerButton = PointerButton,
    .AccelerometerFeed = AccelerometerFeed,
    .AccelerometerSetScale = AccelerometerSetScale,
    .VolumeKeyPressed = VolumeKeyPressed,
    .DeviceNotify = DeviceNotify,
    .AppLockAcquire = AppLockAcquire,
    .AppLockRelease = AppLockRelease,
    .ConfigGetIntDefault = ConfigGetIntDefault,
    .ConfigGetBoolDefault = ConfigGetBoolDefault,
    .ReportError = ReportError,
    .SurfaceModeChanged = SurfaceModeChanged,
    .SurfaceSetRotation = SurfaceSetRotation,
    .DebugSetMessageHook = DebugSetMessageHook,
    .HostDeviceGetInt = HostDeviceGetInt,
    .HostTimerGetTicks = HostTimerGetTicks,
};

}  // namespace

// Copied from a constexpr table, so it is filled before any dynamic initializer runs; it stays
// writable while kOwnServices keeps the original pointers.
LinuxServices linux_services = kOwnServices;

// Overwrites the whole struct by plain assignment, without a lock, so no other thread should be
// calling through the table meanwhile.
void LinuxServicesReset() { linux_services = kOwnServices; }
