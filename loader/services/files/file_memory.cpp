// Memory files: read (and in-place write) handles over a caller's buffer.
#include <string.h>

#include "files/file_internal.h"
#include "host/host_file.h"

namespace {

// A memory file has no path to open: its record is made from the caller's buffer.
HostPoolRecord* MemFileRecord(const void* base, int32_t size) {
  HostPoolRecord* rec = FilePoolRecordTake();
  if (!rec) return nullptr;
  rec->base = const_cast<void*>(base);
  rec->size = size;
  rec->position = 0;
  rec->fd = -1;
  return rec;
}

// Reads and writes move their bytes with the C library's copy, which takes the widest way the
// CPU has (chosen when the program starts); memmove, as an application may read a memory file
// into (or write it from) its own buffer.
N7Q_APPCALL int32_t MemFileRead(void* out, int32_t n, void* file) {
  HostPoolRecord* rec = static_cast<HostPoolRecord*>(file);
  int32_t left = rec->size - rec->position;
  int32_t k = n < left ? n : left;
  if (k <= 0) return 0;
  memmove(out, static_cast<uint8_t*>(rec->base) + rec->position, static_cast<size_t>(k));
  rec->position += k;
  return k;
}

N7Q_APPCALL int32_t MemFileSeek(void* file, int32_t offset, int32_t whence) {
  HostPoolRecord* rec = static_cast<HostPoolRecord*>(file);
  // In 64 bits: an offset near 2^31 added in 32 bits wraps negative, before the buffer.
  int64_t p = rec->position;
  if (whence == 0) p = offset;
  else if (whence == 1) p += offset;
  else if (whence == 2) p = static_cast<int64_t>(rec->size) + offset;
  if (p > rec->size) p = rec->size;
  if (p < 0) p = 0;
  rec->position = static_cast<int32_t>(p);
  return rec->position;
}

N7Q_APPCALL int32_t MemFileClose(void* file) {
  FilePoolRecordFree(static_cast<HostPoolRecord*>(file));
  return 0;
}

N7Q_APPCALL int32_t MemFileWrite(const void* data, int32_t n, void* file) {
  HostPoolRecord* rec = static_cast<HostPoolRecord*>(file);
  // Nothing of a write that does not fit: n <= size - position, which cannot overflow.
  if (n < 0 || n > rec->size - rec->position) return 0;
  memmove(static_cast<uint8_t*>(rec->base) + rec->position, data, static_cast<size_t>(n));
  rec->position += n;
  return n;
}

}  // namespace

void MemFileDriverInstall() {
  FileDriverSlot* slot = FileMemorySlot();
  MemZero(slot, sizeof *slot);
  slot->ops.read = MemFileRead;
  slot->ops.seek = MemFileSeek;
  slot->ops.close = MemFileClose;
  slot->ops.write = MemFileWrite;
  slot->owner = -1;
  slot->present = 1;
}

N7Q_APPCALL uint32_t n7qFileOpenFromMemory(const void* buffer, int32_t size) {
  if (!FileIsStarted()) {
    FileError(kFileErrNotStarted, kErrorLevelRejected);
    return 0;
  }
  if (!buffer) {
    FileError(kFileErrBadArgument, kErrorLevelFailed);
    return 0;
  }
  if (size < 0) {
    FileError(kFileErrBadArgument, kErrorLevelFailed);
    return 0;
  }
  FileHandleRecord* rec = FileTakeRecord();
  if (!rec) return 0;
  FileDriverSlot* slot = FileMemorySlot();
  rec->driver = slot;
  rec->flags |= kHandleUnbuffered;
  rec->openMode = kOpenModeR;
  void* h = MemFileRecord(buffer, size);
  if (!h) {
    // Every host record is taken (files and memory files share them).
    FileError(kFileErrDriverFailed, kErrorLevelRejected);
    FileReleaseRecord(rec);
    return 0;
  }
  rec->driverHandle = h;
  return FileHandleValue(rec);
}
