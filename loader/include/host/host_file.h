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
// place; 0 found / 1 not.
int ResolveCaseInsensitive(char* hostPath);
