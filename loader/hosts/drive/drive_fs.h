// The host file primitives under the host drive driver. The driver's slot layer (host pool,
// path mapping, the FileDriver slots, HostDriveSetRoot, HostFileDriverRegister) is one piece
// of code in every host; each host gives these operations over its own system calls. Paths
// are host paths the slot layer has mapped; records come from the host handle pool. A
// primitive reports its own File error on failure unless its line says otherwise.
#pragma once

#include <stdint.h>

#include "host/host_file.h"

// Opens the file by FileOpenMode bits into record; 0 / 1.
int DriveFsOpen(HostPoolRecord* record, const char* hostPath, uint32_t bits);
// Bytes read, 0 at the end, negative on failure.
int32_t DriveFsRead(void* buffer, int32_t count, HostPoolRecord* record);
// Bytes written.
int32_t DriveFsWrite(const void* data, int32_t count, HostPoolRecord* record);
// whence 0 set / 1 current / 2 end -> new position, -1 = failed.
int32_t DriveFsSeek(HostPoolRecord* record, int32_t offset, int32_t whence);
// Closes what the record holds; 0 / 1. The slot layer frees the record.
int DriveFsClose(HostPoolRecord* record);
// Hands written bytes to the system; 0 / 1 (the handle then stays marked unflushed).
int DriveFsFlush(HostPoolRecord* record);
// A listing of the folder, NULL when it is not one.
void* DriveFsOpenDir(const char* hostPath);
// The next name (never "." or "..") into name, at most size bytes with the terminator;
// 0 = a name was written, 1 = no more.
int32_t DriveFsDirNext(void* listing, char* name, int32_t size);
int32_t DriveFsDirClose(void* listing);  // 0 / 1
int DriveFsRemove(const char* hostPath);     // 0 / 1
int DriveFsRemoveDir(const char* hostPath);  // 0 / 1
int DriveFsIsDir(const char* hostPath);      // 1 / 0, no error
int DriveFsIsFile(const char* hostPath);     // 1 / 0, no error
int DriveFsTruncate(const char* hostPath, int32_t length);  // 0 / 1
int64_t DriveFsModTime(const char* hostPath);  // ms since 1970 UTC, -1 = failed
int DriveFsRename(const char* from, const char* to);  // 0 / 1
int64_t DriveFsSize(const char* hostPath);     // bytes, -1 = failed
int64_t DriveFsTotalSpace(const char* hostPath);  // bytes, 0 = failed
// The file's identity (equal for every path that reaches it); 0 / 1, no error.
int DriveFsIdentity(const char* hostPath, FileIdentity* out);
// Folders are made with HostFileMakeDir and free space is HostFileFreeSpace, host roles of
// their own.
