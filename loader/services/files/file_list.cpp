// Folder listings: sorted, duplicate-free name lists over one folder, the drives, or the
// merged view of rom://, ram:// and the application file systems.
#include "files/file_internal.h"
#include "host/host_memory.h"
#include "memory/memory.h"

namespace {

struct CountPass {
  int32_t bytes;
};

void CountName(const char* name, void* user) {
  static_cast<CountPass*>(user)->bytes += static_cast<int32_t>(StrLen(name)) + 1;
}

struct InsertPass {
  char* names;
  int32_t capacity;  // bytes for names, the final extra NUL not included
  int32_t used;
};

// Puts one name into its sorted place; equal names are dropped and nothing is written past
// the block (a folder may have grown since the names were counted).
void InsertName(const char* raw, void* user) {
  InsertPass* pass = static_cast<InsertPass*>(user);
  char name[kFileHostPathSize];
  StrLCopy(name, raw, sizeof name);
  PathNormalise(name);
  char* start = name;
  while (*start == '/') ++start;
  if (!*start) return;
  int32_t len = static_cast<int32_t>(StrLen(start));
  char* p = pass->names;
  char* end = pass->names + pass->used;
  while (p < end) {
    int32_t cmp = StrCompare(start, p);
    if (cmp == 0) return;
    if (cmp < 0) break;
    p += StrLen(p) + 1;
  }
  if (pass->used + len + 1 > pass->capacity) return;
  if (p < end) MemMove(p + len + 1, p, static_cast<uint32_t>(end - p));
  MemCopy(p, start, static_cast<uint32_t>(len) + 1);
  pass->used += len + 1;
}

int ListSlot(FileDriverSlot* slot, const char* path, FileListVisitor visitor, void* user) {
  if (!slot->present || !slot->ops.dirOpen) return 1;
  void* dir = reinterpret_cast<void*>(
      static_cast<uintptr_t>(FileOp(slot, kOpDirOpen, 0, FileArg(path))));
  if (!dir) return 1;
  char name[kFileNameSize];
  for (;;) {
    name[0] = 0;
    // A slot that vanishes meanwhile reports (1, 9, 2) and ends with failure 1.
    if (FileOp(slot, kOpDirNext, 1, FileArg(dir), FileArg(name), kFileNameSize) != 0) break;
    name[kFileNameSize - 1] = 0;
    visitor(name, user);
  }
  FileOp(slot, kOpDirClose, 1, FileArg(dir));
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
    FileDriverSlot* slot = FileSlot(FileDriveIndex(path));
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
  CountPass count = {0};
  if (FileListEnumerate(listed, CountName, &count)) {
    FileError(kFileErrNotFound, kErrorLevelRejected);
    return nullptr;
  }
  char* block = nullptr;
  if (count.bytes > 0) {
    block = static_cast<char*>(n7qMallocOS(static_cast<uint32_t>(count.bytes) + 1, 0));
    if (!block) {
      FileError(kFileErrNoMemory, kErrorLevelFailed);
      return nullptr;
    }
  }
  int slot = -1;
  for (int k = 0; k < kFileListCount; ++k) {
    int i = (file_state.listNext + k) % kFileListCount;
    if (!file_state.listInUse[i]) { slot = i; break; }
  }
  if (slot < 0) {
    if (block) HostMemoryFree(block);
    FileError(kFileErrNoFreeSlot, kErrorLevelFailed);
    return nullptr;
  }
  file_state.listInUse[slot] = 1;
  file_state.listNext = (slot + 1) % kFileListCount;
  FileList* list = &file_state.lists[slot];
  list->size = count.bytes > 0 ? count.bytes : 0;
  list->names = list->cursor = block;
  if (block) {
    MemZero(block, static_cast<uint32_t>(count.bytes) + 1);
    InsertPass pass = {block, count.bytes, 0};
    FileListEnumerate(listed, InsertName, &pass);
  }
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
