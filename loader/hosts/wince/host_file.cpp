// File roles of loader_wince until the Windows CE file layer lands: no host folder backs a
// drive and no host file opens.
#include "host/host_file.h"

void HostDriveSetRoot(int, const char*) {}
int HostFileDriverRegister(int, int) { return 1; }
int HostFileInit() { return 1; }
int HostFileSync(void*) { return 1; }
int HostFileMakeDir(const char*) { return 1; }
uint64_t HostFileFreeSpace(const char*) { return 0; }
HostPathKind HostPathKindOf(const char*) { return kHostPathUnknown; }
void HostPathToNative(char*) {}
int HostFileExtraDrivesDone(int value) { return value; }
int HostResolveCaseInsensitive(char*) { return 0; }
// Nothing is known about the folder, so nothing counts as inside it.
int HostPathInsideRoot(const char*, const char*) { return 0; }
HostPoolRecord* HostHandlePoolTake() { return nullptr; }
void HostHandlePoolFree(HostPoolRecord*) {}
