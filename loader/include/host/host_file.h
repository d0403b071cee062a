// File roles: host folders behind drives, the host drive driver, path conversion.
#pragma once

#include <stdint.h>

struct FileDriver;

// prefix is "rom://", "ram://", "rst://" or "tmp://"; folder NULL removes the root and driver.
void HostDriveSetRoot(const char* prefix, const char* folder);
// Fills a FileDriver with the host operations (write side only when writable) and registers
// it for the drive with FileDriverRegister; 0 / 1.
int HostFileDriverRegister(int driveIndex, int writable);
// End of the File module's start; 0.
int HostFileInit();
// Creates one host folder; 0 / 1.
int HostFileMakeDir(const char* hostPath);
// Free bytes of the file system holding hostFolder; 0 on failure.
uint64_t HostFileFreeSpace(const char* hostFolder);
// Turns the runtime's separators into the host's, in place.
void HostPathToNative(char* path);
// Hook after the extra-drive settings are read; returns value.
int HostFileExtraDrivesDone(int value);
// loader_linux: rewrites each component to the existing entry matching it ignoring case, in
// place; 1 when the last component was found, else 0.
int ResolveCaseInsensitive(char* hostPath);
// 1 when hostPath, with every symbolic link followed, stays inside the folder root (a path
// whose last components do not exist yet counts by its deepest existing folder), else 0.
int HostPathInsideRoot(const char* root, const char* hostPath);

// The pool of 33 host file records shared by host files and memory files; NULL when all are
// taken.
struct HostPoolRecord;
HostPoolRecord* HostHandlePoolTake();
void HostHandlePoolFree(HostPoolRecord* record);
