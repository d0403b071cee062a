// The run stack: up to three images waiting to run, newest first.
#include "clib/strings.h"
#include "error_state.h"
#include "files/file_module.h"
#include "host/host.h"
#include "image/image_loader.h"
#include "memory/memory.h"
#include "path/path.h"
#include "startup/loader_state.h"

namespace {

constexpr int kNameBufferSize = 4096;

bool StartsWithRaw(const char* s) { return StrNICompare(s, kDrivePrefix[kDriveRaw], kDrivePrefixLength) == 0; }

// The last component: after the last '/', else after the last '\\', else the whole name.
const char* LastComponent(const char* name) {
  const char* slash = StrFindLastChar(name, '/');
  if (slash) return slash + 1;
  const char* backslash = StrFindLastChar(name, '\\');
  return backslash ? backslash + 1 : name;
}

// The copy belongs to the run stack entry until RunStackPop frees it, so the caller's text need
// not outlive the push.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  uint32_t n = StrLen(text) + 1;
  char* copy = static_cast<char*>(n7qMallocOS(n, 0));
  if (copy) MemCopy(copy, text, n);
  return copy;
}

}  // namespace

int RunStackPush(const char* name, const char* folder, const char* appendText, const char* prependText) {
  return RunStackPushOutcome(name, folder, appendText, prependText, nullptr) == kRunStackPushed ? 0 : 1;
}

RunStackPushResult RunStackPushOutcome(const char* name, const char* folder, const char* appendText,
                                       const char* prependText, uint32_t* resolvedLength) {
  LoaderState* ls = LoaderStateGet();
  char built[kNameBufferSize];
  if (!name) {
    if (!ls->currentImage) return kRunStackNoCurrentImage;
    const char* current = ImagePath(ls->currentImage);
    // The running image is known by its host path; the raw prefix marks it as one for the File
    // module, and is not added twice.
    if (StartsWithRaw(current)) {
      StrLCopy(built, current, sizeof(built));
    } else {
      StrLCopy(built, kDrivePrefix[kDriveRaw], sizeof(built));
      StrLCat(built, current, sizeof(built));
    }
  } else {
    StrLCopy(built, name, sizeof(built));
    // Only the last component is searched for a dot: "v1.2/menu" becomes "v1.2/menu.n7q". Names
    // over 123 characters are left as they are, since 123 + 4 = 127 is the limit.
    if (!StrFindChar(LastComponent(name), '.') && StrLen(name) + 4 <= 127) StrLCat(built, ".n7q", sizeof(built));
  }

  char resolved[kNameBufferSize];
  if (FileResolveHostPath(resolved, built, 9, sizeof(resolved), kErrDevice) != 0) return kRunStackUnresolved;
  // Stored before the size check, so the caller can quote the length when the path is too long.
  if (resolvedLength) *resolvedLength = StrLen(resolved);

  char dataFolder[kNameBufferSize];
  dataFolder[0] = 0;
  if (folder) {
    StrLCopy(dataFolder, folder, sizeof(dataFolder));
  } else if (name && !StartsWithRaw(name)) {
    // A raw name, or a relaunch without a folder, leaves this empty, and StartupPrepare then sets
    // no data folder.
    PathDirName(name, dataFolder);
  }

  // Nothing on the stack has changed yet, so a refusal leaves it intact. When both limits are hit,
  // the path length is the reason given.
  if (StrLen(resolved) >= kRunStackPathSize || ls->runStackDepth >= kRunStackDepthMax) {
    SetError(kErrDevice, 2, kErrorLevelRejected);
    return StrLen(resolved) >= kRunStackPathSize ? kRunStackPathTooLong : kRunStackFull;
  }

  // Moves from the old end, so no entry is overwritten before it is copied: at depth 2, 1 goes to
  // 2, then 0 to 1. The text pointers move along, so slot 0 is refilled without freeing.
  for (int i = ls->runStackDepth; i > 0; --i) ls->runStack[i] = ls->runStack[i - 1];
  ls->runStackDepth++;
  RunStackEntry* e = &ls->runStack[0];
  StrLCopy(e->path, resolved, sizeof(e->path));
  StrLCopy(e->folder, dataFolder, sizeof(e->folder));
  e->appendText = CopyText(appendText);
  e->prependText = CopyText(prependText);
  return kRunStackPushed;
}

void RunStackPop() {
  LoaderState* ls = LoaderStateGet();
  if (ls->runStackDepth <= 0) return;
  RunStackEntry* e = &ls->runStack[0];
  if (e->appendText) HostMemoryFree(e->appendText);
  if (e->prependText) HostMemoryFree(e->prependText);
  for (int i = 0; i + 1 < ls->runStackDepth; ++i) ls->runStack[i] = ls->runStack[i + 1];
  ls->runStackDepth--;
  // After the shift the vacated slot still holds copies of pointers now owned one place lower;
  // zeroing it leaves each text one owner.
  MemZero(&ls->runStack[ls->runStackDepth], sizeof(RunStackEntry));
}
