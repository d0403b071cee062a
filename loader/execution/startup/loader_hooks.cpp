/*
 * Fills three constant tables with functions of the loader, surface, sound and thread code, and
 * hands their addresses to the Device module, the thread core and the crash report after the
 * runtime's own hooks are in. The tables have static storage, so the registered pointers stay
 * valid for the whole process.
 */
#include "startup/loader_hooks.h"

#include "crash/crash_report.h"
#include "device/device_module.h"
#include "files/file_module.h"
#include "module_table.h"
#include "runtime_hooks.h"
#include "sound/media_modules.h"
#include "startup/loader_state.h"
#include "surface/surface_module.h"
#include "thread/thread_core.h"

namespace {

int Launch(const char* name, const char* appendText, const char* prependText) {
  // With a null folder the push takes the data folder from the directory part of the name.
  return RunStackPush(name, nullptr, appendText, prependText);
}

const DeviceHooks kDeviceHooks = {
    .displayRotation = SurfaceDisplayRotation,
    .launch = Launch,
    .volumes = {{n7qSoundGetInt, n7qSoundSetInt}, {n7qAudioGetInt, n7qAudioSetInt}, {n7qVideoGetInt, n7qVideoSetInt}},
};

const ThreadHooks kThreadHooks = {.unwindToLoader = AppUnwindToLoader};

// Relative paths are written on the RAM drive: the crash log lands there.
const char* CrashLogFolder() { return FileDriveHostRoot(kDriveRam); }

const CrashHooks kCrashHooks = {
    .entryAddress = AppEntryAddress,
    .imageEnd = AppImageEnd,
    .logFolder = CrashLogFolder,
    .endApplication = ThreadEndApplicationCrashed,
};

}  // namespace

void LoaderHooksInstall() {
  RuntimeHooksInstall();
  DeviceSetHooks(&kDeviceHooks);
  ThreadSetHooks(&kThreadHooks);
  CrashSetHooks(&kCrashHooks);
}
