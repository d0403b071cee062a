// Application file systems: the adaptor driver between the File module's FileDriver and the
// application's table of functions, and their registration.
//
// Every function of the table is the application's: it runs through the call gate with the
// application lock released, and may call the File module again (an archive file system reads
// its archive from rom://) or remove its own file system. So each adaptor copies its table
// from its own slot before the first application call and uses only that copy.
#include "files/user_fs.h"

#include "callback/callback_registry.h"
#include "files/file_internal.h"

namespace {

const char kReadMode[] = "rb";

// The table of the application file system whose driver slot is being called; 1 when there
// is none (the slot was cleared).
int TakeTable(UserFileSystem* out) {
  FileDriverSlot* slot = FileCurrentDriver();
  if (!slot || !slot->viaGate || slot->owner < 0 || slot->owner >= kFileUserSlotCount) return 1;
  const UserFileSystem& table = file_state.userTables[slot->owner];
  if (!table.words[kUserFsOpen]) return 1;
  MemCopy(out, &table, sizeof *out);
  return 0;
}

// The table's functions take 32-bit words: pointers and numbers alike.
uintptr_t Word(const void* p) { return reinterpret_cast<uintptr_t>(p); }

int Call(const UserFileSystem& t, int word, uintptr_t a1 = 0, uintptr_t a2 = 0, uintptr_t a3 = 0,
         uintptr_t a4 = 0) {
  return CallbackInvoke(reinterpret_cast<AppFunction>(t.words[word]), a1, a2, a3, a4);
}

void* AsHandle(int word) { return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(word))); }

N7Q_APPCALL void* UserFsOpen(const char* path, const char* mode, uint32_t bits) {
  UserFileSystem t;
  if (TakeTable(&t)) return nullptr;
  return AsHandle(Call(t, kUserFsOpen, Word(path), Word(mode), bits));
}

N7Q_APPCALL int32_t UserFsRead(void* buffer, int32_t count, void* handle) {
  UserFileSystem t;
  if (TakeTable(&t)) return 0;
  return Call(t, kUserFsRead, Word(buffer), 1, static_cast<uint32_t>(count), Word(handle));
}

N7Q_APPCALL int32_t UserFsSeek(void* handle, int32_t offset, int32_t whence) {
  UserFileSystem t;
  if (TakeTable(&t)) return -1;
  if (Call(t, kUserFsSeek, Word(handle), static_cast<uint32_t>(offset),
           static_cast<uint32_t>(whence)) != 0)
    return -1;
  return Call(t, kUserFsTell, Word(handle));
}

N7Q_APPCALL int32_t UserFsClose(void* handle) {
  UserFileSystem t;
  if (TakeTable(&t)) return 1;
  return Call(t, kUserFsClose, Word(handle));
}

N7Q_APPCALL void* UserFsDirOpen(const char* path) {
  UserFileSystem t;
  if (TakeTable(&t)) return nullptr;
  return AsHandle(Call(t, kUserFsDirOpen, Word(path)));
}

N7Q_APPCALL int32_t UserFsDirNext(void* dir, char* name, int32_t size) {
  UserFileSystem t;
  if (TakeTable(&t)) return 1;
  return Call(t, kUserFsDirNext, Word(dir), Word(name), static_cast<uint32_t>(size));
}

N7Q_APPCALL int32_t UserFsDirClose(void* dir) {
  UserFileSystem t;
  if (TakeTable(&t)) return 1;
  return Call(t, kUserFsDirClose, Word(dir));
}

N7Q_APPCALL int32_t UserFsWrite(const void* data, int32_t count, void* handle) {
  UserFileSystem t;
  if (TakeTable(&t) || !t.words[kUserFsWrite]) return 0;
  return Call(t, kUserFsWrite, Word(data), 1, static_cast<uint32_t>(count), Word(handle));
}

N7Q_APPCALL int32_t UserFsRemove(const char* path) {
  UserFileSystem t;
  if (TakeTable(&t) || !t.words[kUserFsRemove]) return 1;
  return Call(t, kUserFsRemove, Word(path));
}

// A folder is one that opens and lists at least one name (an empty folder counts as none).
N7Q_APPCALL int32_t UserFsIsDir(const char* path) {
  UserFileSystem t;
  if (TakeTable(&t)) return 0;
  int dir = Call(t, kUserFsDirOpen, Word(path));
  if (!dir) return 0;
  char name[kFileNameSize];
  name[0] = 0;
  int more = Call(t, kUserFsDirNext, static_cast<uint32_t>(dir), Word(name), kFileNameSize);
  Call(t, kUserFsDirClose, static_cast<uint32_t>(dir));
  return more == 0 ? 1 : 0;
}

N7Q_APPCALL int32_t UserFsIsFile(const char* path) {
  UserFileSystem t;
  if (TakeTable(&t)) return 0;
  int h = Call(t, kUserFsOpen, Word(path), Word(kReadMode), kOpenModeR);
  if (!h) return 0;
  Call(t, kUserFsClose, static_cast<uint32_t>(h));
  return 1;
}

N7Q_APPCALL int64_t UserFsSize(const char* path) {
  UserFileSystem t;
  if (TakeTable(&t)) return -1;
  int h = Call(t, kUserFsOpen, Word(path), Word(kReadMode), kOpenModeR);
  if (!h) return -1;
  int64_t size = -1;
  if (Call(t, kUserFsSeek, static_cast<uint32_t>(h), 0, 2) == 0)
    size = Call(t, kUserFsTell, static_cast<uint32_t>(h));
  Call(t, kUserFsClose, static_cast<uint32_t>(h));
  return size;
}

int CheckTable(const UserFileSystem* table, int words) {
  if (!table) return 1;
  for (int i = 0; i < words; ++i)
    if (!table->words[i]) return 1;
  return 0;
}

}  // namespace

int UserFsRegisterDriver(int slotNumber, const UserFileSystem* table) {
  if (slotNumber < 0 || slotNumber >= kFileUserSlotCount || CheckTable(table, kUserFsRequiredWords))
    return 1;
  FileDriver d;
  MemZero(&d, sizeof d);
  d.open = UserFsOpen;
  d.read = UserFsRead;
  d.seek = UserFsSeek;
  d.close = UserFsClose;
  d.dirOpen = UserFsDirOpen;
  d.dirNext = UserFsDirNext;
  d.dirClose = UserFsDirClose;
  d.isDir = UserFsIsDir;
  d.isFile = UserFsIsFile;
  d.size = UserFsSize;
  // Without a write function the file system is read-only.
  if (table->words[kUserFsWrite]) {
    d.write = UserFsWrite;
    d.remove = UserFsRemove;
  }
  return FileDriverRegister(&d, 1, slotNumber);
}

void UserFsClearAll() {
  CallbackRemoveByOwner(static_cast<int32_t>(kFileErrorDevice), 0);
  for (int i = 0; i < kFileUserSlotCount; ++i) MemZero(&file_state.userTables[i], sizeof(UserFileSystem));
  for (int i = 0; i < kFileSlotCount; ++i)
    if (file_state.slots[i].viaGate) MemZero(&file_state.slots[i], sizeof(FileDriverSlot));
}

N7Q_APPCALL int32_t n7qFileAddUserFileSystem(const UserFileSystem* table) {
  if (!FileIsStarted()) {
    FileError(kFileErrNotStarted, kErrorLevelRejected);
    return 1;
  }
  if (CheckTable(table, kUserFsRequiredWords)) {
    FileError(kFileErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  int slot = -1;
  for (int i = 0; i < kFileUserSlotCount && slot < 0; ++i)
    if (!file_state.userTables[i].words[kUserFsOpen]) slot = i;
  if (slot < 0) {
    FileError(kFileErrNoFreeSlot, kErrorLevelRejected);
    return 1;
  }
  MemCopy(&file_state.userTables[slot], table, sizeof(UserFileSystem));
  if (UserFsRegisterDriver(slot, &file_state.userTables[slot])) {
    MemZero(&file_state.userTables[slot], sizeof(UserFileSystem));
    return 1;
  }
  return 0;
}

N7Q_APPCALL int32_t n7qFileRemoveUserFileSystem(const UserFileSystem* table) {
  if (!FileIsStarted()) {
    FileError(kFileErrNotStarted, kErrorLevelRejected);
    return 1;
  }
  if (CheckTable(table, 1)) {
    FileError(kFileErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  for (int i = 0; i < kFileUserSlotCount; ++i) {
    if (MemCompare(&file_state.userTables[i], table, sizeof(UserFileSystem)) != 0) continue;
    // Its handles are closed through its own functions while the table is still there.
    FileDriverDetach(1, i);
    MemZero(&file_state.userTables[i], sizeof(UserFileSystem));
    return 0;
  }
  FileError(kFileErrNotFound, kErrorLevelRejected);
  return 1;
}
