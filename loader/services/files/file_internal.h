// Shared by the File module's source files only.
#pragma once

#include <stdint.h>

#include "clib/strings.h"
#include "name_hash.h"
#include "error_state.h"
#include "files/file_module.h"
#include "path/path.h"

extern FileModuleState file_state;

// Errors of the File device.
inline void FileError(int32_t code, int32_t level) { SetError(kFileErrorDevice, code, level); }

// Non-zero while the calling thread is inside an internal-call bracket.
inline int FileInsideInternalCall() {
  ThreadRuntimeState* t = ThreadRuntimeStateGet();
  return t && t->internalCallDepth != 0;
}

// Typed operation calls through FileDriverCall.
inline int64_t FileOp(FileDriverSlot* slot, int op, int64_t failure, uintptr_t a1 = 0,
                      uintptr_t a2 = 0, uintptr_t a3 = 0) {
  return FileDriverCall(slot, op, a1, a2, a3, failure);
}
inline uintptr_t FileArg(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// FileBufferFlush that tells whether the write-back failed (1).
int FileBufferHandBack();
// Releases a handle record (the static one is only marked free).
void FileReleaseRecord(FileHandleRecord* record);
// Takes a handle record: the static one inside an internal call when free, else one of the 32.
FileHandleRecord* FileTakeRecord();
// Value handed to the application for a record.
uint32_t FileHandleValue(FileHandleRecord* record);
// Hands back the buffer and flushes every dirty handle (before path queries).
void FileFlushAll();
// Closes every open handle and frees every list (module stop).
void FileListsFreeAll();
// Drive index of a path by prefix, ignoring whether the drive has a folder (-1 none).
int FilePrefixIndex(const char* path, uint32_t* prefixLength);
