// The loader's life: state, heap, host platform, preparation before each image.
#include "bridge/stack_switch.h"
#include "clib/format.h"
#include "clib/strings.h"
#include "config/config.h"
#include "debug/debug_module.h"
#include "device/device_module.h"
#include "device/device_state.h"
#include "files/file_module.h"
#include "host/host.h"
#include "memory/memory.h"
#include "module_state.h"
#include "module_table.h"
#include "path/path.h"
#include "startup/config_discovery.h"
#include "startup/loader_hooks.h"
#include "startup/loader_state.h"
#include "startup/module_rows.h"
#include "startup/splash.h"
#include "surface/surface_module.h"

namespace {

LoaderState loader_state;
int start_failed;

constexpr int kPathBufferSize = 4096;
constexpr int kRamFolderLimit = 128;

void PrintLine(const char* format, const char* arg) {
  char line[kPathBufferSize + 128];
  StrNPrintf(line, sizeof(line), format, arg);
  HostDebugPrint(line);
}

// The per-user writable folder: $HOME/.velmora, which must fit the drive root limit whole.
int RamFolderFromHome(char* out, uint32_t size) {
  const char* home = HostPlatformHomeFolder();
  if (!home || !home[0]) {
    ReportError("%s", "Can't set up the RAM drive: the current directory is not writable and HOME is not set");
    return 1;
  }
  StrLCopy(out, home, size);
  // The sum counts the separating slash and the 8 characters of .velmora: a home path of 118
  // characters gives 127 and passes, one of 119 gives 128 and is refused. Checking first keeps the
  // join within kRamFolderLimit.
  if (StrLen(home) + 1 + StrLen(".velmora") >= static_cast<uint32_t>(kRamFolderLimit)) {
    ReportError("Can't set up the RAM drive: %s/.velmora is longer than %d characters", home, kRamFolderLimit - 1);
    return 1;
  }
  PathJoin(out, ".velmora", kRamFolderLimit);
  return 0;
}

}  // namespace

LoaderState* LoaderStateGet() { return &loader_state; }

int LoaderEntry() { return LoaderMain(); }

int LoaderStartFailed() { return start_failed; }

int LoaderMain() {
  // Until an application has run, the life counts as a failed start-up.
  start_failed = 1;
  ModuleStateSet(kLoaderStateBlockId, &loader_state, sizeof(loader_state));
  if (LoaderHeapInit() != 0) return 1;
  if (LoaderPreStart() != 0) {
    // Modules that did start are stopped while the host platform and the heap still exist; the
    // heap goes last.
    AppShutdown();
    HostPlatformTerminate();
    loader_state.hostPlatformReady = 0;
    LoaderHeapTerminate();
    return 1;
  }
  int result = LoaderRunFirstImage();
  // A run whose stack could not be made is taken off appRunCount again, so it too counts as a
  // failed start. The count is read before the state block is cleared.
  start_failed = loader_state.appRunCount == 0;
  // RunLoop terminates the platform itself and zeroes the flag, so this acts only when
  // LoaderRunFirstImage returned without entering the loop.
  if (loader_state.hostPlatformReady) {
    HostPlatformTerminate();
    loader_state.hostPlatformReady = 0;
  }
  ModuleStateClear(kLoaderStateBlockId, &loader_state, sizeof(loader_state));
  LoaderHeapTerminate();
  ModuleStateReset();
  return result;
}

int LoaderPreStart() {
  ModuleStateSet(kLoaderStateBlockId, &loader_state, sizeof(loader_state));
  if (!loader_state.hostPlatformReady) {
    // Set before the call, so it reads 1 even when the init fails; LoaderMain's failure path then
    // terminates the platform and resets it.
    loader_state.hostPlatformReady = 1;
    if (HostPlatformInit() != 0) return 1;
  }
  int rc = StartupPrepare(nullptr);
  if (rc == 1) StartupOutOfMemoryReportPending();
  // The table and the run state are set even when rc is 1; AppShutdown in LoaderMain then frees
  // the table and moves the state to quitting. For later images RunLoop does these two steps
  // itself, after a successful StartupPrepare.
  ExportTableBuild(&loader_state.exportTable);
  DeviceStateGet()->deviceRunState = kRunRunning;
  return rc;
}

// A failing step returns 1 at once and undoes nothing: LoaderMain and RunLoop answer with
// AppShutdown, which stops what had started. The order matters: rows and hooks precede the first
// ModuleStart, and the drives and the data folder are set before ConfigLoadAll looks for its
// sources.
int StartupPrepare(const char* folder) {
  ModuleRowsRegister();
  LoaderHooksInstall();
  if (LoaderHeapInit() != 0) return 1;
  if (ModuleStart(kPhase1Modules) != 0) return 1;
  if (DrivesSetup() != 0) return 1;
  if (folder && folder[0]) FileSetAppFolder(folder);
  if (ConfigLoadAll() == 2) return 1;

  int freeKb = n7qDeviceGetInt(kDevPropFreeMemoryKb);
  if (freeKb != -1) {
    static const char* const kSections[] = {"n7q", "core", nullptr};
    static const char* const kKeys[] = {"MemRequired", nullptr};
    int32_t memRequired = 0x10000;
    if (ConfigGetIntFirst(kSections, kKeys, &memRequired) != 0) memRequired = 0x10000;
    // Whole kilobytes, rounded down: the default 0x10000 bytes gives 64, and a MemRequired of
    // 100000 gives 97, so 97 KB free still passes. A free-memory reading of -1 skips the whole
    // check.
    int required = memRequired / 1024;
    if (!ConfigGetBoolDefault("SkipFreeRamCheck", 0) && freeKb < required) {
      StartupOutOfMemoryMessage();
      return 1;
    }
  }

  DeviceReadOverrides();
  DebugReadStopModes();
  FileExtraDrivesConfigure();
  SurfaceConfigure();
  if (ModuleStart(kPhase2Modules) != 0) return 1;

  if (!n7qDeviceQuitRequested() && n7qSurfacePtr()) {
    // The callback stays set until RunLoop reports kSplashLoaded through it and nulls it, so it
    // has to be set again for the next image.
    loader_state.loadProgressCallback = SplashProgress;
    SplashProgress(kSplashStart);
  }
  StackSwitchConfigure();
  return 0;
}

int DrivesSetup() {
  char cwd[kPathBufferSize];
  if (HostPlatformCurrentFolder(cwd, sizeof(cwd)) != 0) return 1;
  if (HostPlatformFolderWritable(cwd)) {
    FileDriveSetRoot(kDriveRam, cwd);
    return 0;
  }
  PrintLine("Warning: Can't write to current directory: %s\n", cwd);
  FileDriveSetRoot(kDriveRom, cwd);
  char ram[kPathBufferSize];
  if (RamFolderFromHome(ram, sizeof(ram)) != 0) return 1;
  HostFileMakeDir(ram);
  PrintLine("Warning: Using %s for RAM drive\n", ram);
  FileDriveSetRoot(kDriveRam, ram);
  return 0;
}

void StartupOutOfMemoryMessage() {
  char text[256];
  char setting[256];
  // A nonzero image size picks the message with figures, in whole kilobytes: 200000 bytes shows as
  // 195k. At zero the second setting and its own default text apply.
  if (loader_state.appImageSize != 0) {
    if (ConfigGetString("OutOfMemoryMessage", setting) == 0) {
      StrLCopy(text, setting, sizeof(text));
    } else {
      StrNPrintf(text, sizeof(text),
                 "Insufficient memory to start application. Memory for heaps = %uk, Application size = %uk, "
                 "OS reports free ram = %dk",
                 static_cast<uint32_t>(MemoryCreatedHeapsTotal()) / 1024,
                 static_cast<uint32_t>(loader_state.appImageSize) / 1024, n7qDeviceGetInt(kDevPropFreeMemoryKb));
    }
  } else {
    if (ConfigGetString("OutOfMemoryMessage2", setting) == 0) {
      StrLCopy(text, setting, sizeof(text));
    } else {
      StrLCopy(text, "Insufficient memory to start application. Not enough memory to begin loading n7q file.",
               sizeof(text));
    }
  }
  // Configuration text is shown as it stands, never used as a format.
  ReportError("%s", text);
}

void StartupOutOfMemoryReportPending() {
  if (!MemoryOutOfMemoryFlag()) return;
  StartupOutOfMemoryMessage();
  MemoryOutOfMemoryFlagClear();
}

namespace {

// Why a name the search found gives no file to run: what it is inside the data folder (a
// folder or a special file), else a link that leads out of it.
void ReportUnresolved(const char* path) {
  static const struct {
    HostPathKind kind;
    const char* what;
  } kKinds[] = {
      {kHostPathFolder, "a folder"},
      {kHostPathFifo, "a FIFO (named pipe)"},
      {kHostPathDevice, "a device"},
      {kHostPathSocket, "a socket"},
  };
  char host[kFileHostPathSize];
  HostPathKind kind = kHostPathUnknown;
  static const int kDrives[] = {kDriveRom, kDriveRam};
  // The ROM drive is tried first, and RAM only while the kind is still unknown. A path that maps
  // on neither leaves kHostPathUnknown, which matches no row below and so ends in the link
  // message.
  for (int drive : kDrives)
    if (kind == kHostPathUnknown && FileMapToHostPath(host, path, drive, sizeof host, kErrDevice) == 0)
      kind = HostPathKindOf(host);
  for (const auto& k : kKinds) {
    if (k.kind != kind) continue;
    ReportError("Can't run %s: it is %s, not a file", path, k.what);
    return;
  }
  // The File module refuses host paths whose real location leaves the drive's folder.
  ReportError("Can't run %s: the file is not inside the data folder (a symbolic link that leads out of it "
              "is refused)",
              path);
}

}  // namespace

int LoaderRunFirstImage() {
  char path[kPathBufferSize];
  if (ExecutableFind(path, sizeof(path)) != 0) {
    // Nothing will run: stop the modules before the host goes.
    AppShutdown();
    return 1;
  }
  uint32_t resolvedLength = 0;
  // RunLoop does its own shutdown, so its result is returned directly; the refusals break out to
  // the AppShutdown below. The path is never null here, so kRunStackNoCurrentImage cannot reach
  // the default case.
  switch (RunStackPushOutcome(path, nullptr, nullptr, nullptr, &resolvedLength)) {
    case kRunStackPushed:
      return RunLoop();
    case kRunStackUnresolved:
      ReportUnresolved(path);
      break;
    case kRunStackPathTooLong:
      ReportError("Can't run %s: its host path has %u characters, more than %d", path, resolvedLength,
                  kRunStackPathSize - 1);
      break;
    default:
      ReportError("Can't run %s", path);
      break;
  }
  AppShutdown();
  return 1;
}
