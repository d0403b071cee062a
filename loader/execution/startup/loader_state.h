// LoaderState (module state block 1), the run stack and the start-up sequence.
#pragma once

#include <stdint.h>

#include "export/export_table.h"
#include "host/host_upcalls.h"

struct ImageContext;
struct FibreRecord;

#include "image/image_loader.h"

enum { kRunStackDepthMax = 3, kRunStackPathSize = 128, kLoaderStateBlockId = 1 };

struct RunStackEntry {
  char path[kRunStackPathSize];    // host path of the image file
  char folder[kRunStackPathSize];  // data folder of the image, or empty
  char* appendText;                // owned, or NULL: loaded after the image's own configuration
  char* prependText;               // owned, or NULL: loaded before it
};

struct LoaderState {
  ImageContext* currentImage;
  ExportTableDesc exportTable;
  int32_t runStackDepth;
  RunStackEntry runStack[kRunStackDepthMax];  // newest first
  void (*loadProgressCallback)(int progress);
  ImageContext* loadingImage;
  int32_t appRunCount;
  uint8_t loadAborted;
  uint8_t hostPlatformReady;
  int32_t appImageSize;
  FibreRecord* loaderFibre;
};

LoaderState* LoaderStateGet();

// LoaderEntry (host/host_upcalls.h), called by the host's entry, runs LoaderMain.
int LoaderMain();
int LoaderPreStart();
// Module phases 1 and 2, drives and configuration; run before every image.
int StartupPrepare(const char* folder);
int DrivesSetup();
void StartupOutOfMemoryMessage();
// Shows the out-of-memory message once if an allocation failed since the last report.
void StartupOutOfMemoryReportPending();
int LoaderRunFirstImage();

// Queues an image to run after the current one; name NULL relaunches the running image.
int RunStackPush(const char* name, const char* folder, const char* appendText, const char* prependText);
enum RunStackPushResult {
  kRunStackPushed,
  kRunStackNoCurrentImage,  // a relaunch while no image runs
  kRunStackUnresolved,      // the File module gives no host path inside its drive's folder
  kRunStackPathTooLong,     // the host path has kRunStackPathSize characters or more
  kRunStackFull,
};
// RunStackPush saying why it refused; *resolvedLength (when given) receives the length of the
// resolved host path once there is one.
RunStackPushResult RunStackPushOutcome(const char* name, const char* folder, const char* appendText,
                                       const char* prependText, uint32_t* resolvedLength);
// Drops entry 0 and frees its texts.
void RunStackPop();
int RunLoop();
int AppRun(ImageContext* image);
void AppShutdown();
// Leaves the application from wherever it runs: back to the loader side of AppRun.
[[noreturn]] void AppUnwindToLoader();
// Address of the running application's entry point (shown by the crash report).
uintptr_t AppEntryAddress();
// The end of the running application's code (its backtrace frames lie before it).
uintptr_t AppImageEnd();
