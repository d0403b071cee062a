// Reading and writing open handles through the one shared 512-byte buffer; text mode.
#include "files/file_internal.h"

namespace {

FileSharedBuffer& Buf() { return file_state.buffer; }

int32_t DriverRead(FileHandleRecord* rec, void* out, int32_t n) {
  int64_t r = FileDriverCall<&FileDriver::read>(rec->driver, 0, out, n, rec->driverHandle);
  return r > 0 ? static_cast<int32_t>(r) : 0;
}

int32_t DriverWrite(FileHandleRecord* rec, const void* data, int32_t n) {
  int64_t r = FileDriverCall<&FileDriver::write>(rec->driver, 0, data, n, rec->driverHandle);
  return r > 0 ? static_cast<int32_t>(r) : 0;
}

int64_t DriverSeek(FileHandleRecord* rec, int32_t offset, int32_t whence) {
  return FileDriverCall<&FileDriver::seek>(rec->driver, -1, rec->driverHandle, offset, whence);
}

void ResetBuffer() {
  FileSharedBuffer& b = Buf();
  b.pos = b.size = b.fetched = 0;
  b.dirty = 0;
  b.dirtyStart = b.dirtyEnd = 0;
}

void TakeBuffer(FileHandleRecord* rec) {
  if (Buf().owner == rec) return;
  FileBufferHandBack();
  Buf().owner = rec;
}

// Hands the buffer back and keeps it for rec, empty.
void RetakeBuffer(FileHandleRecord* rec) {
  FileBufferHandBack();
  Buf().owner = rec;
}

// A bad handle reports (1, 1, 2); a handle whose driver slot went away reports (1, 9, 2).
FileHandleRecord* Check(uint32_t handle) {
  FileHandleRecord* rec = FileRecordOf(handle);
  if (!rec) FileError(kFileErrBadArgument, kErrorLevelFailed);
  return rec;
}

int SlotGone(FileHandleRecord* rec) {
  if (rec->driver && rec->driver->present) return 0;
  FileError(kFileErrSlotAbsent, kErrorLevelFailed);
  return 1;
}

int OwnsUnreadBytes(FileHandleRecord* rec) {
  return Buf().owner == rec && Buf().pos < Buf().size;
}

// One byte through the buffer; -1 at the end.
int NextByte(FileHandleRecord* rec) {
  uint8_t c;
  return FileBufferedRead(&c, 1, rec) == 1 ? c : -1;
}

// One character of text-mode reading: CR LF gives LF; a CR before another byte is kept and
// that byte waits as pushback; a CR that ends the file is dropped. -1 at the end.
int NextTextChar(FileHandleRecord* rec) {
  int c;
  if (rec->pushback >= 0) {
    c = rec->pushback;
    rec->pushback = -1;
  } else {
    c = NextByte(rec);
  }
  if (c != 13) return c;
  int d = NextByte(rec);
  if (d < 0) {
    rec->pushback = -1;
    return -1;
  }
  if (d == 10) return 10;
  rec->pushback = d;
  return 13;
}

int HoldsBackByte(FileHandleRecord* rec) { return (rec->flags & kHandleText) && rec->pushback >= 0; }

// Writing starts where reading stands: at the held-back byte, which the write then replaces.
void StepBackToHeldByte(FileHandleRecord* rec) {
  if (!HoldsBackByte(rec)) return;
  InternalCallScope internal;
  FileSeekRecord(rec, 0, 1);
}

void ReportEndIfReached(FileHandleRecord* rec) {
  if (!OwnsUnreadBytes(rec) && (rec->flags & kHandleEof)) FileError(kFileErrEndOfFile, kErrorLevelExpected);
}

}  // namespace

int FileBufferHandBack() {
  FileSharedBuffer& b = Buf();
  FileHandleRecord* o = b.owner;
  if (!o) return 0;
  b.owner = nullptr;
  int failed = 0;
  if (b.dirty) {
    int32_t len = b.dirtyEnd - b.dirtyStart;
    if (o->openMode & kOpenAppend) {
      // Appends land at the end of the file whatever the position: write only the new bytes.
      failed = DriverWrite(o, b.data + b.dirtyStart, len) != len;
    } else {
      // Only the written range goes back, so bytes that were read are never written twice.
      // The driver stands at the buffer's fetched end: it moves only where that is not where
      // the range starts, or where the handle stands is not where the range ends.
      int32_t back = b.dirtyStart - b.fetched;
      if (back != 0 && DriverSeek(o, back, 1) == -1) {
        failed = 1;
      } else {
        failed = DriverWrite(o, b.data + b.dirtyStart, len) != len;
        if (b.pos != b.dirtyEnd) DriverSeek(o, b.pos - b.dirtyEnd, 1);
      }
    }
  } else if (b.fetched > b.pos) {
    DriverSeek(o, b.pos - b.fetched, 1);
  }
  ResetBuffer();
  // Whoever handed the buffer back (another handle, a seek, a path query), the handle's own
  // flush or close answers for the lost bytes. Until the application seeks or flushes, its
  // writes fail too: bytes after a lost range would land in the wrong place or be lost as well.
  if (failed) {
    o->writeFailed = 1;
    o->writeBlocked = 1;
  }
  return failed;
}

void FileBufferFlush() { FileBufferHandBack(); }

int32_t FileBufferedRead(void* out, int32_t n, FileHandleRecord* rec) {
  if (n <= 0) return 0;
  FileSharedBuffer& b = Buf();
  uint8_t* dst = static_cast<uint8_t*>(out);
  int32_t done = 0;
  int unbuffered = (rec->flags & kHandleUnbuffered) != 0;
  if (!unbuffered) {
    if (b.owner == rec) {
      int32_t left = b.size - b.pos;
      if (left >= n) {
        MemCopy(dst, b.data + b.pos, static_cast<uint32_t>(n));
        b.pos += n;
        return n;
      }
      if (left > 0) {
        MemCopy(dst, b.data + b.pos, static_cast<uint32_t>(left));
        b.pos += left;
        done = left;
      }
      // The buffer is spent; bytes written into it go back to the driver before it refills.
      if (b.dirty || b.fetched != b.pos) RetakeBuffer(rec);
      else ResetBuffer();
    } else {
      RetakeBuffer(rec);
    }
  }
  int32_t rest = n - done;
  if (rest >= kFileBufferSize || unbuffered) {
    done += DriverRead(rec, dst + done, rest);
  } else {
    int32_t got = DriverRead(rec, b.data, kFileBufferSize);
    if (got >= 1) {
      b.fetched = b.size = got;
      b.pos = 0;
      int32_t k = got < rest ? got : rest;
      MemCopy(dst + done, b.data, static_cast<uint32_t>(k));
      b.pos = k;
      done += k;
    }
  }
  if (done < n) rec->flags |= kHandleEof;
  return done;
}

int32_t FileBufferedWrite(const void* data, int32_t n, FileHandleRecord* rec) {
  if (n <= 0 || rec->writeBlocked) return 0;
  FileSharedBuffer& b = Buf();
  rec->dirty = 1;
  if (n > kFileBufferSize || (rec->flags & kHandleUnbuffered)) {
    if (b.owner == rec && FileBufferHandBack()) return 0;
    int32_t kept = DriverWrite(rec, data, n);
    // The driver took part or none: later bytes would land behind the ones it lost.
    if (kept != n) rec->writeBlocked = 1;
    return kept;
  }
  TakeBuffer(rec);
  // A write that does not continue the written range, or does not fit, starts afresh.
  if (b.pos + n > kFileBufferSize || (b.dirty && b.pos != b.dirtyEnd)) {
    RetakeBuffer(rec);
    // The bytes before it found no room: this write keeps nothing either.
    if (rec->writeBlocked) return 0;
  }
  MemCopy(b.data + b.pos, data, static_cast<uint32_t>(n));
  if (!b.dirty) b.dirtyStart = b.pos;
  b.dirty = 1;
  b.pos += n;
  b.dirtyEnd = b.pos;
  if (b.pos > b.size) b.size = b.pos;
  return n;
}

int32_t FileTellRecord(FileHandleRecord* rec) {
  int64_t p = DriverSeek(rec, 0, 1);
  if (p == -1) return -1;
  if (Buf().owner == rec) p += Buf().pos - Buf().fetched;
  // The byte that text-mode reading holds back was taken from the file but not delivered.
  if (HoldsBackByte(rec)) --p;
  return static_cast<int32_t>(p);
}

int FileSeekRecord(FileHandleRecord* rec, int32_t offset, int32_t whence) {
  if (whence < 0 || whence > 2) {
    FileError(kFileErrBadArgument, kErrorLevelRejected);
    return 1;
  }
  if (offset < 0) {
    int bad = whence == 0;
    if (whence == 1) {
      InternalCallScope internal;
      bad = static_cast<int64_t>(FileTellRecord(rec)) + offset < 0;
    } else if (whence == 2) {
      InternalCallScope internal;
      bad = static_cast<int64_t>(FileSizeRecord(rec)) + offset < 0;
    }
    if (bad) {
      FileError(kFileErrBadArgument, kErrorLevelRejected);
      return 1;
    }
  }
  // A seek from the current position counts from the held-back byte, not from past it.
  if (whence == 1 && HoldsBackByte(rec)) --offset;
  if (Buf().owner == rec) FileBufferHandBack();
  if (rec->flags & kHandleText) rec->pushback = -1;
  if (SlotGone(rec)) return 1;
  if (DriverSeek(rec, offset, whence) == -1) {
    FileError(kFileErrDriverFailed, kErrorLevelRejected);
    return 1;
  }
  return 0;
}

int32_t FileSizeRecord(FileHandleRecord* rec) {
  int32_t size = -1;
  {
    InternalCallScope internal;
    int32_t here = FileTellRecord(rec);
    if (here >= 0 && FileSeekRecord(rec, 0, 2) == 0) {
      size = FileTellRecord(rec);
      if (FileSeekRecord(rec, here, 0) != 0) size = -1;
    }
  }
  if (size < 0) FileError(kFileErrDriverFailed, kErrorLevelRejected);
  return size;
}

void FileFlushAll() {
  FileBufferHandBack();
  auto flush = [](FileHandleRecord* rec) {
    if (rec->dirty && FileDriverCall<&FileDriver::flush>(rec->driver, 1, rec->driverHandle) == 0)
      rec->dirty = 0;
  };
  for (int i = 0; i < kFileHandleCount; ++i)
    if (file_state.handleInUse[i]) flush(&file_state.handles[i]);
  if (file_state.staticInUse) flush(&file_state.staticRecord);
}

N7Q_APPCALL int32_t n7qFileRead(void* buffer, int32_t itemSize, int32_t count, uint32_t handle) {
  FileHandleRecord* rec = Check(handle);
  if (!rec) return 0;
  if (!buffer) {
    FileError(kFileErrBadArgument, kErrorLevelFailed);
    return 0;
  }
  if (itemSize == 0 || count == 0) return 0;
  int64_t wanted = static_cast<int64_t>(itemSize) * count;
  if (itemSize < 0 || count < 0 || wanted > 0x7fffffff) {
    FileError(kFileErrBadArgument, kErrorLevelRejected);
    return 0;
  }
  if (SlotGone(rec)) return 0;
  int32_t delivered = 0;
  if (rec->flags & kHandleText) {
    uint8_t* dst = static_cast<uint8_t*>(buffer);
    while (delivered < wanted) {
      int c = NextTextChar(rec);
      if (c < 0) break;
      dst[delivered++] = static_cast<uint8_t>(c);
    }
  } else {
    delivered = FileBufferedRead(buffer, static_cast<int32_t>(wanted), rec);
  }
  int32_t items = delivered / itemSize;
  if (items < count) ReportEndIfReached(rec);
  return items;
}

N7Q_APPCALL int32_t n7qFileGetChar(uint32_t handle) {
  FileHandleRecord* rec = Check(handle);
  if (!rec) return -1;
  if (SlotGone(rec)) return -1;
  int c = (rec->flags & kHandleText) ? NextTextChar(rec) : NextByte(rec);
  if (c < 0) ReportEndIfReached(rec);
  return c;
}

N7Q_APPCALL char* n7qFileReadString(char* buffer, int32_t n, uint32_t handle) {
  FileHandleRecord* rec = Check(handle);
  if (!rec) return nullptr;
  if (!buffer) {
    FileError(kFileErrBadArgument, kErrorLevelFailed);
    return nullptr;
  }
  if (n <= 0) {
    FileError(kFileErrBadArgument, kErrorLevelRejected);
    return nullptr;
  }
  if (SlotGone(rec)) return nullptr;
  int32_t stored = 0;
  while (stored < n - 1) {
    int c;
    // The byte that text-mode reading held back comes before the rest.
    if (HoldsBackByte(rec)) {
      c = rec->pushback;
      rec->pushback = -1;
    } else {
      c = NextByte(rec);
    }
    if (c < 0) break;
    buffer[stored++] = static_cast<char>(c);
    if (c == 10) break;
  }
  buffer[stored] = 0;
  if (stored == 0 && n > 1) return nullptr;
  return buffer;
}

N7Q_APPCALL int32_t n7qFileWrite(const void* data, int32_t itemSize, int32_t count,
                                 uint32_t handle) {
  FileHandleRecord* rec = Check(handle);
  if (!rec) return 0;
  if (!data) {
    FileError(kFileErrBadArgument, kErrorLevelRejected);
    return 0;
  }
  if (itemSize == 0 || count == 0) return 0;
  int64_t total = static_cast<int64_t>(itemSize) * count;
  if (itemSize < 0 || count < 0 || total > 0x7fffffff) {
    FileError(kFileErrBadArgument, kErrorLevelRejected);
    return 0;
  }
  if (SlotGone(rec)) return 0;
  if (!rec->driver->ops.write) {
    FileError(kFileErrNotWritable, kErrorLevelRejected);
    return 0;
  }
  StepBackToHeldByte(rec);
  // All or nothing: a write the driver took only in part has failed, as a caller comparing
  // the result with its count expects.
  if (FileBufferedWrite(data, static_cast<int32_t>(total), rec) != total) {
    FileError(kFileErrWriteFailed, kErrorLevelFailed);
    return 0;
  }
  return count;
}

N7Q_APPCALL int32_t n7qFilePutChar(int32_t character, uint32_t handle) {
  FileHandleRecord* rec = Check(handle);
  if (!rec) return -1;
  if (SlotGone(rec)) return -1;
  if (!rec->driver->ops.write) {
    FileError(kFileErrNotWritable, kErrorLevelRejected);
    return -1;
  }
  StepBackToHeldByte(rec);
  uint8_t byte = static_cast<uint8_t>(character);
  if (FileBufferedWrite(&byte, 1, rec) != 1) {
    FileError(kFileErrWriteFailed, kErrorLevelRejected);
    return -1;
  }
  return byte;
}

N7Q_APPCALL int32_t n7qFileEOF(uint32_t handle) {
  FileHandleRecord* rec = Check(handle);
  if (!rec) return 1;
  if (OwnsUnreadBytes(rec)) return 0;
  return (rec->flags & kHandleEof) ? 1 : 0;
}

N7Q_APPCALL int32_t n7qFileSeek(uint32_t handle, int32_t offset, int32_t whence) {
  FileHandleRecord* rec = Check(handle);
  if (!rec) return 1;
  if (FileSeekRecord(rec, offset, whence)) return 1;
  rec->flags &= ~kHandleEof;
  rec->writeBlocked = 0;
  return 0;
}

N7Q_APPCALL int32_t n7qFileTell(uint32_t handle) {
  FileHandleRecord* rec = Check(handle);
  if (!rec) return -1;
  return FileTellRecord(rec);
}

N7Q_APPCALL int32_t n7qFileGetSize(uint32_t handle) {
  FileHandleRecord* rec = Check(handle);
  if (!rec) return -1;
  return FileSizeRecord(rec);
}

N7Q_APPCALL int32_t n7qFileFlush(uint32_t handle) {
  FileHandleRecord* rec = Check(handle);
  if (!rec) return 1;
  if (Buf().owner == rec) FileBufferHandBack();
  int failed = rec->writeFailed;
  rec->writeFailed = 0;
  bool driverFailed = false;
  if (rec->dirty) {
    if (FileDriverCall<&FileDriver::flush>(rec->driver, 1, rec->driverHandle) == 0) rec->dirty = 0;
    else if (rec->driver->ops.flush) driverFailed = true;
  }
  // The flush answers for what was lost before it: writes after it start afresh, unless the
  // driver could not flush either.
  if (driverFailed)
    failed = 1;
  else
    rec->writeBlocked = 0;
  if (failed) {
    FileError(kFileErrWriteFailed, kErrorLevelFailed);
    return 1;
  }
  return 0;
}
