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

// 1 when text starts with the (non-empty) prefix, letter case aside.
inline int StartsWithNoCase(const char* text, const char* prefix) {
  uint32_t n = StrLen(prefix);
  return n != 0 && StrNICompare(text, prefix, n) == 0;
}

// The result type of a FileDriver member.
template <typename R, typename... A>
R FileDriverResult(R (N7Q_APPCALL* FileDriver::*)(A...));
template <auto Op>
using FileDriverResultOf = decltype(FileDriverResult(Op));

// Calls one operation of a slot's driver, with the slot marked current for the call (one
// driver serves several drives): FileDriverCall<&FileDriver::write>(slot, 0, data, n, h). An
// absent slot reports (File, 9, 2) and gives failure; an operation the driver does not offer
// gives failure without an error.
template <auto Op, typename... Args>
FileDriverResultOf<Op> FileDriverCall(FileDriverSlot* slot, FileDriverResultOf<Op> failure, Args... args) {
  if (!slot || !slot->present) {
    FileError(kFileErrSlotAbsent, kErrorLevelFailed);
    return failure;
  }
  auto operation = slot->ops.*Op;
  if (!operation) return failure;
  FileDriverSlot* saved = file_state.current;
  file_state.current = slot;
  auto result = operation(args...);
  file_state.current = saved;
  return result;
}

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
// The host path of an application path on drive as FileMapToHostPath gives it, before letter
// case is matched or links are looked at: what the folder driver hands its primitives, which
// resolve it inside the drive's folder themselves (HostPathSetRoot).
int FileJoinHostPath(char* out, const char* path, int drive, uint32_t outSize, uint32_t device);
