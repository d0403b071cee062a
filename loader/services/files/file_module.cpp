// File module state, driver slots, the handle table, opening and closing.
#include "config/wqt_parser.h"
#include "files/file_internal.h"
#include "files/user_fs.h"
#include "host/host_file.h"
#include "module_state.h"

FileModuleState g_file;

static uint8_t file_started;

FileModuleState* FileState() { return &g_file; }
int FileIsStarted() { return file_started; }
FileDriverSlot* FileCurrentDriver() { return g_file.current; }
int FileCurrentDriverOwner(int32_t* owner) {
  if (!g_file.current) return 1;
  *owner = g_file.current->owner;
  return 0;
}
FileDriverSlot* FileMemorySlot() { return &g_file.memorySlot; }

FileDriverSlot* FileSlot(int index) {
  if (index < 0 || index >= kFileSlotCount) return nullptr;
  return &g_file.slots[index];
}

int FileInit() {
  // The configuration reader takes its streams from here.
  static const WqtServices kStreams = {.file_eof = n7qFileEOF,
                                       .file_get_char = n7qFileGetChar,
                                       .surface_width = nullptr,
                                       .surface_height = nullptr,
                                       .quantise_dimension = nullptr,
                                       .device_version = nullptr,
                                       .device_id_text = nullptr};
  WqtRegisterDefaults(&kStreams);
  ModuleStateSet(kFileStateBlockId, &g_file, sizeof g_file);
  MemFileDriverInstall();
  HostFileDriverRegister(kDriveRaw, 1);
  int rc = HostFileInit();
  file_started = rc == 0;
  return rc;
}

void FileStop() {
  // Application file systems go first; their handles are closed with the rest below.
  UserFsClearAll();
  FileBufferFlush();
  for (int i = 0; i < kFileHandleCount; ++i) {
    if (!g_file.handleInUse[i]) continue;
    FileCloseRecordDriver(&g_file.handles[i]);
    FileReleaseRecord(&g_file.handles[i]);
  }
  if (g_file.staticInUse) {
    FileCloseRecordDriver(&g_file.staticRecord);
    FileReleaseRecord(&g_file.staticRecord);
  }
  FileListsFreeAll();
  file_started = 0;
  ModuleStateClear(kFileStateBlockId, &g_file, sizeof g_file);
}

int FileDriverRegister(const FileDriver* table, int userFlag, int index) {
  if (!table) return 1;
  FileDriverSlot* slot = nullptr;
  if (userFlag) {
    for (int i = kFileUserSlotFirst; i < kFileSlotCount; ++i)
      if (!g_file.slots[i].present) { slot = &g_file.slots[i]; break; }
    if (!slot) {
      FileError(kFileErrNoFreeSlot, 1);
      return 1;
    }
  } else {
    if (index < 0 || index >= kFileDriveCount) return 1;
    slot = &g_file.slots[index];
  }
  MemCopy(&slot->ops, table, sizeof(FileDriver));
  slot->present = 1;
  slot->owner = index;
  slot->viaGate = userFlag ? 1 : 0;
  return 0;
}

int FileDriverDetach(int userFlag, int index) {
  FileDriverSlot* slot = nullptr;
  if (!userFlag) {
    if (index >= 0 && index < kFileDriveCount && g_file.slots[index].present) slot = &g_file.slots[index];
  } else {
    for (int i = kFileUserSlotFirst; i < kFileSlotCount; ++i)
      if (g_file.slots[i].present && g_file.slots[i].viaGate && g_file.slots[i].owner == index)
        slot = &g_file.slots[i];
  }
  if (!slot) return 1;
  for (int i = 0; i < kFileHandleCount; ++i) {
    if (g_file.handleInUse[i] && g_file.handles[i].driver == slot) {
      FileCloseRecordDriver(&g_file.handles[i]);
      FileReleaseRecord(&g_file.handles[i]);
    }
  }
  if (g_file.staticInUse && g_file.staticRecord.driver == slot) {
    FileCloseRecordDriver(&g_file.staticRecord);
    FileReleaseRecord(&g_file.staticRecord);
  }
  MemZero(slot, sizeof *slot);
  return 0;
}

void FileDriverUnregister(int index) { FileDriverDetach(0, index); }

int64_t FileDriverCall(FileDriverSlot* slot, int op, uintptr_t a1, uintptr_t a2, uintptr_t a3,
                       int64_t failure) {
  if (!slot || !slot->present) {
    FileError(kFileErrSlotAbsent, 2);
    return failure;
  }
  if (op < 0 || op >= kFileDriverOpCount) return failure;
  void* const* words = reinterpret_cast<void* const*>(&slot->ops);
  void* fn = words[op];
  if (!fn) return failure;
  FileDriverSlot* saved = g_file.current;
  g_file.current = slot;
  // An application file system's slot holds the adaptors, which call the application's own
  // functions through the call gate.
  int64_t r;
  {
    const FileDriver& d = slot->ops;
    const char* p1 = reinterpret_cast<const char*>(a1);
    void* h1 = reinterpret_cast<void*>(a1);
    switch (op) {
      case kOpOpen: r = static_cast<int64_t>(reinterpret_cast<uintptr_t>(
                      d.open(p1, reinterpret_cast<const char*>(a2), static_cast<uint32_t>(a3))));
        break;
      case kOpRead: r = d.read(h1, static_cast<int32_t>(a2), reinterpret_cast<void*>(a3)); break;
      case kOpSeek: r = d.seek(h1, static_cast<int32_t>(a2), static_cast<int32_t>(a3)); break;
      case kOpClose: r = d.close(h1); break;
      case kOpDirOpen: r = static_cast<int64_t>(reinterpret_cast<uintptr_t>(d.dirOpen(p1))); break;
      case kOpDirNext: r = d.dirNext(h1, reinterpret_cast<char*>(a2), static_cast<int32_t>(a3)); break;
      case kOpDirClose: r = d.dirClose(h1); break;
      case kOpWrite: r = d.write(h1, static_cast<int32_t>(a2), reinterpret_cast<void*>(a3)); break;
      case kOpRemove: r = d.remove(p1); break;
      case kOpMakeDir: r = d.makeDir(p1); break;
      case kOpRemoveDir: r = d.removeDir(p1); break;
      case kOpIsDir: r = d.isDir(p1); break;
      case kOpTruncate: r = d.truncate(p1, static_cast<int32_t>(a2)); break;
      case kOpModTime: r = d.modTime(p1); break;
      case kOpIsFile: r = d.isFile(p1); break;
      case kOpFlush: r = d.flush(h1); break;
      case kOpRename: r = d.rename(p1, reinterpret_cast<const char*>(a2)); break;
      case kOpSize: r = d.size(p1); break;
      case kOpFreeSpace: r = d.freeSpace(p1); break;
      default: r = d.totalSpace(p1); break;
    }
  }
  g_file.current = saved;
  return r;
}

FileHandleRecord* FileRecordOf(uintptr_t handle) {
  if (handle >= static_cast<uintptr_t>(kFileHandleBase) &&
      handle < static_cast<uintptr_t>(kFileHandleBase + kFileHandleCount)) {
    int i = static_cast<int>(handle - kFileHandleBase);
    return g_file.handleInUse[i] ? &g_file.handles[i] : nullptr;
  }
  if (handle == reinterpret_cast<uintptr_t>(&g_file.staticRecord) && g_file.staticInUse)
    return &g_file.staticRecord;
  return nullptr;
}

uint32_t FileHandleValue(FileHandleRecord* record) {
  if (record == &g_file.staticRecord) return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record));
  return static_cast<uint32_t>(kFileHandleBase + (record - g_file.handles));
}

FileHandleRecord* FileTakeRecord() {
  FileHandleRecord* r = nullptr;
  // The static record is taken only while free: the copy-on-write opens a second file while
  // an internal open already holds it.
  if (FileInsideInternalCall() && !g_file.staticInUse) {
    r = &g_file.staticRecord;
    MemZero(r, sizeof *r);
    r->flags = kHandleStatic;
    g_file.staticInUse = 1;
  } else {
    for (int k = 0; k < kFileHandleCount; ++k) {
      int i = (g_file.handleNext + k) % kFileHandleCount;
      if (g_file.handleInUse[i]) continue;
      g_file.handleInUse[i] = 1;
      g_file.handleNext = (i + 1) % kFileHandleCount;
      r = &g_file.handles[i];
      MemZero(r, sizeof *r);
      break;
    }
    if (!r) {
      FileError(kFileErrNoFreeSlot, 2);
      return nullptr;
    }
  }
  r->pushback = -1;
  r->driverHandle = nullptr;
  return r;
}

void FileReleaseRecord(FileHandleRecord* record) {
  if (g_file.buffer.owner == record) FileBufferFlush();
  if (record == &g_file.staticRecord) {
    g_file.staticInUse = 0;
  } else {
    g_file.handleInUse[record - g_file.handles] = 0;
  }
  MemZero(record, sizeof *record);
}

void FileCloseRecordDriver(FileHandleRecord* record) {
  if (g_file.buffer.owner == record) FileBufferFlush();
  if (record->driverHandle) FileOp(record->driver, kOpClose, 0, FileArg(record->driverHandle));
  record->driverHandle = nullptr;
}

uintptr_t FileOpenEx(const char* path, const char* mode, int hostPath) {
  if (!file_started) {
    FileError(kFileErrNotStarted, 1);
    return 0;
  }
  if (!mode) {
    FileError(kFileErrBadArgument, 2);
    return 0;
  }
  char work[kFileHostPathSize];
  if (hostPath) {
    if (!path) {
      FileError(kFileErrBadArgument, 2);
      return 0;
    }
    // A cut host path would name another file.
    if (StrNLen(path, kFileRawPathMax + 1) > kFileRawPathMax) {
      FileError(kFileErrBadPath, 1);
      return 0;
    }
    StrLCopy(work, path, kFileRawPathMax + 1);
  } else if (FilePathCheck(work, path)) {
    return 0;
  }
  FileHandleRecord* rec = FileTakeRecord();
  if (!rec) return 0;
  uint32_t bits = 0;
  int binary = 0, builtinOnly = 0;
  if (OpenModeParse(mode, &bits, &binary, &builtinOnly)) {
    FileReleaseRecord(rec);
    return 0;
  }
  if (!binary) rec->flags |= kHandleText;
  FileDriverSlot* slot;
  if (hostPath) {
    slot = &g_file.slots[kDriveRaw];
  } else {
    uint32_t flags = 0;
    if (bits != kOpenModeR) flags |= kFindWrite;
    if (!(bits & kOpenMustExist)) flags |= kFindParent;
    if (builtinOnly) flags |= kFindBuiltinOnly;
    slot = FileDriverFind(work, flags);
  }
  if (!slot) {
    FileReleaseRecord(rec);
    return 0;
  }
  if (slot->viaGate) rec->flags |= kHandleUnbuffered;
  uint32_t hash = NameHash(work);
  auto conflicts = [&](const FileHandleRecord& other) {
    if (&other == rec || !other.driverHandle || other.pathHash != hash) return false;
    if (other.driver == &g_file.memorySlot) return false;
    return (bits & kOpenWrite) || (other.openMode & kOpenWrite);
  };
  bool denied = g_file.staticInUse && conflicts(g_file.staticRecord);
  for (int i = 0; i < kFileHandleCount && !denied; ++i)
    if (g_file.handleInUse[i] && conflicts(g_file.handles[i])) denied = true;
  if (denied) {
    FileError(kFileErrAccessDenied, 1);
    FileReleaseRecord(rec);
    return 0;
  }
  rec->pathHash = hash;
  rec->openMode = bits;
  rec->driver = slot;
  static const char* const kModeText[] = {"rb", "wb", "ab", "r+b", "w+b", "a+b"};
  static const uint32_t kModeBits[] = {kOpenModeR, kOpenModeW, kOpenModeA, kOpenModeRPlus,
                                       kOpenModeWPlus, kOpenModeAPlus};
  const char* text = kModeText[0];
  for (int i = 0; i < 6; ++i)
    if (kModeBits[i] == bits) text = kModeText[i];
  void* h = reinterpret_cast<void*>(static_cast<uintptr_t>(
      FileOp(slot, kOpOpen, 0, FileArg(work), FileArg(text), bits)));
  if (!h) {
    FileError(kFileErrDriverFailed, 1);
    FileReleaseRecord(rec);
    return 0;
  }
  rec->driverHandle = h;
  return FileHandleValue(rec);
}

N7Q_APPCALL uint32_t n7qFileOpen(const char* path, const char* mode) {
  return static_cast<uint32_t>(FileOpenEx(path, mode, 0));
}

N7Q_APPCALL int32_t n7qFileClose(uint32_t handle) {
  FileHandleRecord* rec = FileRecordOf(handle);
  if (!rec) {
    FileError(kFileErrBadArgument, 2);
    return 1;
  }
  FileCloseRecordDriver(rec);
  FileReleaseRecord(rec);
  return 0;
}

N7Q_APPCALL int32_t n7qFileUnsupported() {
  FileError(kFileErrBadArgument, 1);
  return 1;
}
