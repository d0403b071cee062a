// Folder listings: sorted, duplicate-free name lists over one folder, the drives, or the
// merged view of rom://, ram:// and the application file systems.
#include "files/file_internal.h"
#include "host/host_memory.h"
#include "memory/memory.h"

namespace {

// The names as the folders give them, normalised, one after the other, in blocks that grow
// as the folders are read (each folder is read once); sorted afterwards.
struct CollectPass {
  char* names;
  int32_t capacity;  // bytes for names
  int32_t used;
  int32_t* offsets;  // where each name starts
  int32_t count;
  int32_t countMax;
  int failed;  // a block could not grow: the listing is incomplete
};

// Doubles a block to hold at least need bytes; 1 when it cannot.
int Grow(void** block, int32_t* capacity, int32_t need, int32_t unit) {
  if (need <= *capacity) return 0;
  int64_t wanted = *capacity > 0 ? int64_t{*capacity} * 2 : 1024;
  while (wanted < need) wanted *= 2;
  if (wanted * unit > 0x40000000) return 1;
  void* grown = n7qReallocOS(*block, static_cast<uint32_t>(wanted * unit), 0);
  if (!grown) return 1;
  *block = grown;
  *capacity = static_cast<int32_t>(wanted);
  return 0;
}

// Appends one name; an empty one is skipped.
void CollectName(const char* raw, void* user) {
  CollectPass* pass = static_cast<CollectPass*>(user);
  if (pass->failed) return;
  char name[kFileHostPathSize];
  StrLCopy(name, raw, sizeof name);
  PathNormalise(name);
  char* start = name;
  while (*start == '/') ++start;
  if (!*start) return;
  int32_t len = static_cast<int32_t>(StrLen(start));
  void* names = pass->names;
  void* offsets = pass->offsets;
  // Two offsets a name: the merge sort works through a second array of the same size.
  if (Grow(&names, &pass->capacity, pass->used + len + 1, 1) ||
      Grow(&offsets, &pass->countMax, 2 * (pass->count + 1), sizeof(int32_t))) {
    pass->failed = 1;
  }
  pass->names = static_cast<char*>(names);
  pass->offsets = static_cast<int32_t*>(offsets);
  if (pass->failed) return;
  MemCopy(pass->names + pass->used, start, static_cast<uint32_t>(len) + 1);
  pass->offsets[pass->count++] = pass->used;
  pass->used += len + 1;
}

// Sorts the offsets by the names they point at: bottom-up merge sort through a second array
// of the same size, so a folder of n names costs n log n comparisons. The sorted order ends
// in one of the two arrays; that one is returned.
int32_t* SortOffsets(const char* names, int32_t* a, int32_t* b, int32_t n) {
  for (int32_t width = 1; width < n; width *= 2) {
    for (int32_t lo = 0; lo < n; lo += 2 * width) {
      int32_t mid = lo + width < n ? lo + width : n;
      int32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      int32_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) b[k++] = StrCompare(names + a[j], names + a[i]) < 0 ? a[j++] : a[i++];
      while (i < mid) b[k++] = a[i++];
      while (j < hi) b[k++] = a[j++];
    }
    int32_t* t = a;
    a = b;
    b = t;
  }
  return a;
}

// The collected names into block in ascending order, each once.
void WriteSorted(const CollectPass& pass, char* block) {
  int32_t* sorted = SortOffsets(pass.names, pass.offsets, pass.offsets + pass.count, pass.count);
  char* out = block;
  const char* previous = nullptr;
  for (int32_t i = 0; i < pass.count; ++i) {
    const char* name = pass.names + sorted[i];
    if (previous && StrCompare(name, previous) == 0) continue;
    uint32_t len = StrLen(name) + 1;
    MemCopy(out, name, len);
    out += len;
    previous = name;
  }
}

void FreeCollected(const CollectPass& pass) {
  if (pass.offsets) HostMemoryFree(pass.offsets);
  if (pass.names) HostMemoryFree(pass.names);
}

int ListSlot(FileDriverSlot* slot, const char* path, FileListVisitor visitor, void* user) {
  if (!slot->present || !slot->ops.dirOpen) return 1;
  void* dir = FileDriverCall<&FileDriver::dirOpen>(slot, nullptr, path);
  if (!dir) return 1;
  char name[kFileNameSize];
  for (;;) {
    name[0] = 0;
    // A slot that vanishes meanwhile reports (1, 9, 2) and ends with failure 1.
    if (FileDriverCall<&FileDriver::dirNext>(slot, 1, dir, name, kFileNameSize) != 0) break;
    name[kFileNameSize - 1] = 0;
    visitor(name, user);
  }
  FileDriverCall<&FileDriver::dirClose>(slot, 1, dir);
  return 0;
}

FileList* CheckList(FileList* list) {
  for (int i = 0; i < kFileListCount; ++i)
    if (list == &file_state.lists[i] && file_state.listInUse[i]) return list;
  return nullptr;
}

void FreeList(int i) {
  if (file_state.lists[i].names) HostMemoryFree(file_state.lists[i].names);
  MemZero(&file_state.lists[i], sizeof(FileList));
  file_state.listInUse[i] = 0;
}

}  // namespace

int FileListEnumerate(const char* path, FileListVisitor visitor, void* user) {
  if (!path) {
    for (int i = 0; i < kFileDriveCount; ++i) {
      const char* prefix = FileDrivePrefix(i);
      if (prefix && prefix[0]) visitor(prefix, user);
    }
    return 0;
  }
  if (StrFind(path, "://")) {
    // Application file systems may answer for any prefix, their own or a built-in one.
    FileDriverSlot* slot = FileDriverFind(path, kFindFolder | kFindQuiet);
    if (!slot) slot = FileSlot(FileDriveIndex(path));
    if (!slot) return 1;
    return ListSlot(slot, path, visitor, user);
  }
  int listed = 0;
  if (ListSlot(&file_state.slots[kDriveRom], path, visitor, user) == 0) listed = 1;
  if (ListSlot(&file_state.slots[kDriveRam], path, visitor, user) == 0) listed = 1;
  for (int i = kFileUserSlotFirst; i < kFileSlotCount; ++i)
    if (file_state.slots[i].viaGate && ListSlot(&file_state.slots[i], path, visitor, user) == 0) listed = 1;
  return listed ? 0 : 1;
}

void FileListsFreeAll() {
  for (int i = 0; i < kFileListCount; ++i)
    if (file_state.listInUse[i]) FreeList(i);
}

N7Q_APPCALL FileList* n7qFileListDirectory(const char* path) {
  char work[kFileHostPathSize];
  const char* listed = nullptr;
  if (path) {
    if (FilePathCheck(work, path)) return nullptr;
    if (!work[0]) {
      FileError(kFileErrBadPath, kErrorLevelRejected);
      return nullptr;
    }
    listed = work;
  }
  // One reading of the folders: their names are collected, then sorted into the list's block.
  CollectPass pass = {nullptr, 0, 0, nullptr, 0, 0, 0};
  if (FileListEnumerate(listed, CollectName, &pass)) {
    FreeCollected(pass);
    FileError(kFileErrNotFound, kErrorLevelRejected);
    return nullptr;
  }
  char* block = nullptr;
  if (pass.failed || (pass.used > 0 && !(block = static_cast<char*>(n7qMallocOS(static_cast<uint32_t>(pass.used) + 1, 0))))) {
    FreeCollected(pass);
    FileError(kFileErrNoMemory, kErrorLevelFailed);
    return nullptr;
  }
  int slot = -1;
  for (int k = 0; k < kFileListCount; ++k) {
    int i = (file_state.listNext + k) % kFileListCount;
    if (!file_state.listInUse[i]) { slot = i; break; }
  }
  if (slot < 0) {
    if (block) HostMemoryFree(block);
    FreeCollected(pass);
    FileError(kFileErrNoFreeSlot, kErrorLevelFailed);
    return nullptr;
  }
  file_state.listInUse[slot] = 1;
  file_state.listNext = (slot + 1) % kFileListCount;
  FileList* list = &file_state.lists[slot];
  list->size = pass.used;
  list->names = list->cursor = block;
  if (block) {
    MemZero(block, static_cast<uint32_t>(pass.used) + 1);
    WriteSorted(pass, block);
  }
  FreeCollected(pass);
  return list;
}

N7Q_APPCALL int32_t n7qFileListNext(FileList* list, char* out, int32_t outSize) {
  if (!CheckList(list) || !out) {
    FileError(kFileErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  if (!list->cursor || !list->cursor[0]) {
    FileError(kFileErrEndOfList, kErrorLevelExpected);
    return 1;
  }
  if (outSize > 0) StrLCopy(out, list->cursor, static_cast<uint32_t>(outSize));
  list->cursor += StrLen(list->cursor) + 1;
  return 0;
}

N7Q_APPCALL int32_t n7qFileListClose(FileList* list) {
  if (!CheckList(list)) {
    FileError(kFileErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  FreeList(static_cast<int>(list - file_state.lists));
  return 0;
}
