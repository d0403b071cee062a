// File module state, driver slots, the handle table, opening and closing.
#include "config/wqt_parser.h"
#include "files/file_internal.h"
#include "files/user_fs.h"
#include "host/host_file.h"
#include "module_state.h"

// Holds the File module's one state block and takes each handle from open to close. An open takes
// a record, finds the driver slot for the path, checks that no other handle conflicts, and only
// then calls the slot's open. Closing runs the other way: buffered bytes are written back, the
// driver handle is closed and the record is freed. Records point straight at slots, so a slot's
// handles have to be closed before the slot is cleared. FileInit has to succeed before FileOpenEx
// accepts anything.
FileModuleState file_state;

namespace {
uint8_t file_started;
}  // namespace

FileModuleState* FileState() { return &file_state; }
int FileIsStarted() { return file_started; }
FileDriverSlot* FileCurrentDriver() { return file_state.current; }
FileDriverSlot* FileMemorySlot() { return &file_state.memorySlot; }

// Gives NULL for an index out of range, which FileListEnumerate relies on when it passes on the -1
// of FileDriveIndex unchecked.
FileDriverSlot* FileSlot(int index) {
  if (index < 0 || index >= kFileSlotCount) return nullptr;
  return &file_state.slots[index];
}

int FileInit() {
  // The configuration reader takes its streams from here.
  static const WqtServices kStreams = {.fileEof = n7qFileEOF,
                                       .fileGetChar = n7qFileGetChar,
                                       .surfaceWidth = nullptr,
                                       .surfaceHeight = nullptr,
                                       .quantiseDimension = nullptr,
                                       .deviceVersion = nullptr,
                                       .deviceIdText = nullptr};
  WqtRegisterDefaults(&kStreams);
  ModuleStateSet(kFileStateBlockId, &file_state, sizeof file_state);
  MemFileDriverInstall();
  FileFolderDriverRegister(kDriveRaw, 1);
  char ramFolder[kFileHostPathSize];
  ramFolder[0] = 0;
  int rc = HostFileInit(ramFolder, sizeof ramFolder);
  if (ramFolder[0]) FileDriveSetRoot(kDriveRam, ramFolder);
  // Drivers registered above stay in place after a failed host start, but opens are refused while
  // this is 0.
  file_started = rc == 0;
  return rc;
}

void FileStop() {
  // Application file systems go first; their handles are closed with the rest below.
  UserFsClearAll();
  // Pending bytes go out while the owner's record, slot and driver handle still exist.
  FileBufferFlush();
  for (int i = 0; i < kFileHandleCount; ++i) {
    if (!file_state.handleInUse[i]) continue;
    FileCloseRecordDriver(&file_state.handles[i]);
    FileReleaseRecord(&file_state.handles[i]);
  }
  if (file_state.staticInUse) {
    FileCloseRecordDriver(&file_state.staticRecord);
    FileReleaseRecord(&file_state.staticRecord);
  }
  FileListsFreeAll();
  file_started = 0;
  ModuleStateClear(kFileStateBlockId, &file_state, sizeof file_state);
}

// The table is copied, so the caller's may go away afterwards. For an application table, index
// does not choose the slot: the first free one from 7 up is taken and index is kept as its owner.
// Table 2 registered first lands in slots[7] with owner 2.
int FileDriverRegister(const FileDriver* table, int userFlag, int index) {
  if (!table) return 1;
  FileDriverSlot* slot = nullptr;
  if (userFlag) {
    for (int i = kFileUserSlotFirst; i < kFileSlotCount; ++i)
      if (!file_state.slots[i].present) { slot = &file_state.slots[i]; break; }
    if (!slot) {
      FileError(kFileErrNoFreeSlot, kErrorLevelRejected);
      return 1;
    }
  } else {
    if (index < 0 || index >= kFileDriveCount) return 1;
    slot = &file_state.slots[index];
  }
  MemCopy(&slot->ops, table, sizeof(FileDriver));
  slot->present = 1;
  slot->owner = index;
  slot->viaGate = userFlag ? 1 : 0;
  return 0;
}

// An application slot is looked up by owner, since registration may have put it in any of the user
// slots. Gives 1 when nothing is registered under index.
int FileDriverDetach(int userFlag, int index) {
  FileDriverSlot* slot = nullptr;
  if (!userFlag) {
    if (index >= 0 && index < kFileDriveCount && file_state.slots[index].present) slot = &file_state.slots[index];
  } else {
    for (int i = kFileUserSlotFirst; i < kFileSlotCount; ++i)
      if (file_state.slots[i].present && file_state.slots[i].viaGate && file_state.slots[i].owner == index)
        slot = &file_state.slots[i];
  }
  if (!slot) return 1;
  // Handles are closed before the slot is zeroed: afterwards present is 0, and FileDriverCall
  // would report an absent slot instead of reaching the driver's close.
  for (int i = 0; i < kFileHandleCount; ++i) {
    if (file_state.handleInUse[i] && file_state.handles[i].driver == slot) {
      FileCloseRecordDriver(&file_state.handles[i]);
      FileReleaseRecord(&file_state.handles[i]);
    }
  }
  if (file_state.staticInUse && file_state.staticRecord.driver == slot) {
    FileCloseRecordDriver(&file_state.staticRecord);
    FileReleaseRecord(&file_state.staticRecord);
  }
  MemZero(slot, sizeof *slot);
  return 0;
}

void FileDriverUnregister(int index) { FileDriverDetach(0, index); }

FileHandleRecord* FileRecordOf(uintptr_t handle) {
  // Values 1000 to 1031 are indexes into handles, so 1005 is handles[5]; one whose record is free
  // gives NULL.
  if (handle >= static_cast<uintptr_t>(kFileHandleBase) &&
      handle < static_cast<uintptr_t>(kFileHandleBase + kFileHandleCount)) {
    int i = static_cast<int>(handle - kFileHandleBase);
    return file_state.handleInUse[i] ? &file_state.handles[i] : nullptr;
  }
  if (handle == reinterpret_cast<uintptr_t>(&file_state.staticRecord) && file_state.staticInUse)
    return &file_state.staticRecord;
  return nullptr;
}

uint32_t FileHandleValue(FileHandleRecord* record) {
  if (record == &file_state.staticRecord) return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record));
  return static_cast<uint32_t>(kFileHandleBase + (record - file_state.handles));
}

FileHandleRecord* FileTakeRecord() {
  FileHandleRecord* r = nullptr;
  // The static record is taken only while free: the copy-on-write opens a second file while
  // an internal open already holds it.
  if (FileInsideInternalCall() && !file_state.staticInUse) {
    r = &file_state.staticRecord;
    MemZero(r, sizeof *r);
    r->flags = kHandleStatic;
    file_state.staticInUse = 1;
  } else {
    // The search starts after the record taken last, so a value just closed is not handed out
    // again at once. With handleNext 31 it tries 31, then 0, then 1.
    for (int k = 0; k < kFileHandleCount; ++k) {
      int i = (file_state.handleNext + k) % kFileHandleCount;
      if (file_state.handleInUse[i]) continue;
      file_state.handleInUse[i] = 1;
      file_state.handleNext = (i + 1) % kFileHandleCount;
      r = &file_state.handles[i];
      MemZero(r, sizeof *r);
      break;
    }
    if (!r) {
      FileError(kFileErrNoFreeSlot, kErrorLevelFailed);
      return nullptr;
    }
  }
  // Zero would count as a kept character, so the cleared record needs -1 here.
  r->pushback = -1;
  r->driverHandle = nullptr;
  return r;
}

// Frees the record only; an open driver handle has to go through FileCloseRecordDriver first,
// because the zeroing below forgets it.
void FileReleaseRecord(FileHandleRecord* record) {
  if (file_state.buffer.owner == record) FileBufferFlush();
  if (record == &file_state.staticRecord) {
    file_state.staticInUse = 0;
  } else {
    file_state.handleInUse[record - file_state.handles] = 0;
  }
  MemZero(record, sizeof *record);
}

// The write-back needs the driver handle, so it comes before the close. Clearing driverHandle
// keeps a second call from closing it again.
void FileCloseRecordDriver(FileHandleRecord* record) {
  if (file_state.buffer.owner == record) FileBufferFlush();
  if (record->driverHandle) FileDriverCall<&FileDriver::close>(record->driver, 0, record->driverHandle);
  record->driverHandle = nullptr;
}

uintptr_t FileOpenEx(const char* path, const char* mode, int hostPath) {
  if (!file_started) {
    FileError(kFileErrNotStarted, kErrorLevelRejected);
    return 0;
  }
  if (!mode) {
    FileError(kFileErrBadArgument, kErrorLevelFailed);
    return 0;
  }
  char work[kFileHostPathSize];
  if (hostPath) {
    if (!path) {
      FileError(kFileErrBadArgument, kErrorLevelFailed);
      return 0;
    }
    // A cut host path would name another file.
    if (StrNLen(path, kFileRawPathMax + 1) > kFileRawPathMax) {
      FileError(kFileErrBadPath, kErrorLevelRejected);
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
    slot = &file_state.slots[kDriveRaw];
  } else {
    uint32_t flags = 0;
    // Every mode but plain read asks for a driver that can write.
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
  // The rule holds for the file itself: every path that reaches it (letter case, the raw://
  // host path, links) counts alike. Drives that cannot tell which file a path reaches fall
  // back to the path.
  FileIdentity identity = {};
  int identityKnown = FileDriverCall<&FileDriver::identity>(slot, 1, work, &identity) == 0;
  // A file may have many readers, or a single handle that writes: "r" beside "r" passes, while "w"
  // beside "r" is denied in either order. The new record is already marked in use, so it has to
  // skip itself. Memory files have no path or identity to compare.
  auto conflicts = [&](const FileHandleRecord& other) {
    if (&other == rec || !other.driverHandle) return false;
    if (other.driver == &file_state.memorySlot) return false;
    // Inode numbers are unique only within one device, so both have to match. If either side's
    // identity is unknown, the path hashes decide.
    bool same = identityKnown && other.identityKnown
                    ? other.identity.device == identity.device && other.identity.inode == identity.inode
                    : other.pathHash == hash;
    return same && ((bits & kOpenWrite) || (other.openMode & kOpenWrite));
  };
  // Checked before the driver's open, since a "wb" open would already have emptied a file that
  // another handle is using. The static record lies outside handles and needs its own test.
  bool denied = file_state.staticInUse && conflicts(file_state.staticRecord);
  for (int i = 0; i < kFileHandleCount && !denied; ++i)
    if (file_state.handleInUse[i] && conflicts(file_state.handles[i])) denied = true;
  if (denied) {
    FileError(kFileErrAccessDenied, kErrorLevelRejected);
    FileReleaseRecord(rec);
    return 0;
  }
  rec->pathHash = hash;
  rec->openMode = bits;
  rec->driver = slot;
  static const char* const kModeText[] = {"rb", "wb", "ab", "r+b", "w+b", "a+b"};
  // Runs parallel to kModeText, so both must keep one order: kOpenModeRPlus at index 3 gives
  // "r+b". The text is binary in every case; text mode lives in the record's kHandleText flag.
  static const uint32_t kModeBits[] = {kOpenModeR, kOpenModeW, kOpenModeA, kOpenModeRPlus,
                                       kOpenModeWPlus, kOpenModeAPlus};
  const char* text = kModeText[0];
  for (int i = 0; i < 6; ++i)
    if (kModeBits[i] == bits) text = kModeText[i];
  void* h = FileDriverCall<&FileDriver::open>(slot, nullptr, work, text, bits);
  if (!h) {
    FileError(kFileErrDriverFailed, kErrorLevelRejected);
    FileReleaseRecord(rec);
    return 0;
  }
  rec->driverHandle = h;
  // A file that the open created is known only now.
  if (!identityKnown) identityKnown = FileDriverCall<&FileDriver::identity>(slot, 1, work, &identity) == 0;
  // Later opens compare against this copy, or against pathHash when the identity stayed unknown.
  rec->identity = identity;
  rec->identityKnown = static_cast<uint8_t>(identityKnown);
  return FileHandleValue(rec);
}

N7Q_APPCALL uint32_t n7qFileOpen(const char* path, const char* mode) {
  return static_cast<uint32_t>(FileOpenEx(path, mode, 0));
}

N7Q_APPCALL int32_t n7qFileClose(uint32_t handle) {
  FileHandleRecord* rec = FileRecordOf(handle);
  if (!rec) {
    FileError(kFileErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  FileCloseRecordDriver(rec);
  // Read between the two calls: the close may still set it through its write-back, and the release
  // zeroes the record.
  int failed = rec->writeFailed;
  FileReleaseRecord(rec);
  if (failed) {
    FileError(kFileErrWriteFailed, kErrorLevelFailed);
    return 1;
  }
  return 0;
}

// Touches no state: it records a bad-argument error and fails.
N7Q_APPCALL int32_t n7qFileUnsupported() {
  FileError(kFileErrBadArgument, kErrorLevelRejected);
  return 1;
}
