// The run loop: images run one after another from the run stack until none is left.
#include <setjmp.h>

#include "bridge/stack_switch.h"
#include "callback/callback_registry.h"
#include "clib/strings.h"
#include "config/config.h"
#include "name_hash.h"
#include "debug/debug_module.h"
#include "device/device_module.h"
#include "device/device_state.h"
#include "error_state.h"
#include "ext/extension_registry.h"
#include "fibre/fibre.h"
#include "files/user_fs.h"
#include "host/host.h"
#include "host/host_traits.h"
#include "image/image_loader.h"
#include "memory/memory.h"
#include "module_table.h"
#include "sound/media_modules.h"
#include "startup/loader_state.h"
#include "startup/splash.h"
#include "surface/surface_module.h"
#include "thread/thread_core.h"
#include "timer/timer.h"

namespace {

constexpr int kDefaultStackSize = 0x8000;
constexpr uint32_t kStackRounding = 4096;
// The largest size that stays a positive 32-bit size once rounded up.
constexpr int kMaxStackSize = static_cast<int>(0x80000000u - kStackRounding);
constexpr uint32_t kSoundRecordExtensionId = NameHash("n7qSoundRecord");

uintptr_t app_entry_address;
uintptr_t app_image_end;

// Where an entry run on the loader's own stack is ended early; armed while it runs.
jmp_buf direct_entry_point;
uint8_t direct_entry_armed;

N7Q_APPCALL int AppAutoStopTimer(void* reserved, void* user) {
  n7qDeviceRequestQuit();
  return 0;
}

// 0 once the entry has run (or unwound), 1 when no stack could be made for it.
int AppStartOnFibre(AppEntryFunction entry, uint32_t stackSize) {
  if (HostTraitsGet()->directEntry && !StackSwitchEnabled()) {
    LoaderStateGet()->loaderFibre = nullptr;
    if (setjmp(direct_entry_point) == 0) {
      direct_entry_armed = 1;
      entry(0);
    }
    direct_entry_armed = 0;
    return 0;
  }
  LoaderStateGet()->loaderFibre = FibreCurrent();
  // The entry takes one word; the stack switch hands its argument over in the same register.
  uint8_t made = 0;
  StackSwitchRunOnAppStack(reinterpret_cast<StackSwitchEntry>(reinterpret_cast<void (*)()>(entry)), nullptr,
                           static_cast<int32_t>(stackSize), nullptr, &made);
  return made ? 0 : 1;
}

// The status when no application could be started, or the next one could not be prepared.
constexpr int kStartFailureStatus = 1;

}  // namespace

uintptr_t AppEntryAddress() { return app_entry_address; }
uintptr_t AppImageEnd() { return app_image_end; }

void AppUnwindToLoader() {
  if (direct_entry_armed) longjmp(direct_entry_point, 1);
  FibreExit(LoaderStateGet()->loaderFibre, 0);
  // No loader side to return to (the entry did not run on a fibre): end the process.
  HostExit(DeviceStateGet()->appExitCode);
  for (;;) {
  }
}

int RunLoop() {
  LoaderState* ls = LoaderStateGet();
  DeviceState* ds = DeviceStateGet();
  int exitCode = 0;
  int crashCode = 0;
  int result = 0;
  if (ls->runStackDepth == 0) {
    AppShutdown();
  } else {
    bool firstPass = true;
    while (ls->runStackDepth > 0) {
      char path[kRunStackPathSize];
      char folder[kRunStackPathSize];
      MemCopy(path, ls->runStack[0].path, sizeof(path));
      MemCopy(folder, ls->runStack[0].folder, sizeof(folder));

      if (!firstPass) {
        if (StartupPrepare(folder) != 0) {
          StartupOutOfMemoryReportPending();
          // The loop cannot go on: stop what did start and report the failure.
          AppShutdown();
          exitCode = kStartFailureStatus;
          break;
        }
        ExportTableBuild(&ls->exportTable);
        DeviceStateGet()->deviceRunState = kRunRunning;
      }
      firstPass = false;

      HostWindowSetCaption(path, 0);
      ImageContext* image = ImageOpen(path);
      if (!image) {
        AppShutdown();
        RunStackPop();
        continue;
      }
      if (ls->loadProgressCallback) {
        ls->loadProgressCallback(kSplashLoaded);
        ls->loadProgressCallback = nullptr;
      }
      RunStackPop();

      if (ModuleStart(kPhase3Modules) != 0) {
        StartupOutOfMemoryReportPending();
        ImageDestroy(image);
        AppShutdown();
        continue;
      }

      ds = DeviceStateGet();
      ds->prevExitCode = static_cast<uint8_t>(exitCode);
      ds->prevCrashCode = static_cast<uint8_t>(crashCode);
      ls->currentImage = image;
      if (AppRun(image) == 0) {
        exitCode = ds->appExitCode;
        crashCode = ds->crashCode;
      }

      SoundOutputClose();
      if (ExtensionIsInitialised(kSoundRecordExtensionId)) n7qSoundRecordStop();
      ImageDestroy(image);
      ls->currentImage = nullptr;
      AppShutdown();
    }
  }
  // The exit code of the last run; a process in which no application ran has failed.
  result = ls->appRunCount > 0 ? static_cast<signed char>(static_cast<uint8_t>(exitCode)) : kStartFailureStatus;
  HostPlatformTerminate();
  ls->hostPlatformReady = 0;
  return result;
}

int AppRun(ImageContext* image) {
  AppEntryFunction entry = ImageEntryPoint(image);
  if (!entry) return 1;
  LoaderState* ls = LoaderStateGet();
  app_entry_address = reinterpret_cast<uintptr_t>(entry);
  app_image_end = reinterpret_cast<uintptr_t>(image->codeBase) + image->codeSize;

  SurfaceClear(0);
  n7qDeviceYield(1);

  int stackSize = ConfigGetIntDefault("StackSize", kDefaultStackSize);
  if (stackSize <= 0 || stackSize > kMaxStackSize) {
    // No stack can be made for it: the application would not run, so say so.
    ReportError("Can't start the application: StackSize %d is outside 1 to %d", stackSize, kMaxStackSize);
    return 1;
  }
  uint64_t deviceBytes = MemoryDeviceBytes();
  if (deviceBytes && static_cast<uint64_t>(stackSize) > deviceBytes) {
    ReportError("Can't start the application: StackSize %d is more than the device's %llu bytes of memory", stackSize,
                static_cast<unsigned long long>(deviceBytes));
    return 1;
  }
  int autoStop = ConfigGetIntDefault("AutoStop", -1);
  if (autoStop >= 0) n7qTimerSet(static_cast<uint32_t>(autoStop), AppAutoStopTimer, nullptr);

  ls->appRunCount++;
  ErrorRecordingEnable();
  DeviceStateGet()->appRunningFlag = 1;
  uint32_t rounded = (static_cast<uint32_t>(stackSize) + kStackRounding - 1) & ~(kStackRounding - 1);
  if (AppStartOnFibre(entry, rounded) != 0) {
    // The application never ran: no run to count, as when its StackSize is refused.
    DeviceStateGet()->appRunningFlag = 0;
    ErrorRecordingDisable();
    ls->appRunCount--;
    ReportError("Can't start the application: no stack of %u bytes could be made", rounded);
    return 1;
  }
  ThreadWaitForOthers();
  DeviceStateGet()->appRunningFlag = 0;
  ErrorRecordingDisable();
  return 0;
}

void AppShutdown() {
  DeviceStateGet()->deviceRunState = kRunQuitting;
  UserFsClearAll();
  CallbackRemoveAll();
  ModuleStop(kAllModules);
  ExportTableFree(&LoaderStateGet()->exportTable);
}
