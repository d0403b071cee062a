// Platform roles over plain POSIX, shared by the Linux hosts (the real one and the test one):
// the data folder's facts.
#include "host/host_platform.h"

#include <stdlib.h>
#include <unistd.h>

// The data folder's facts over POSIX: the current folder, its writability and $HOME; and
// the environment's request to run without a display.
int HostPlatformCurrentFolder(char* out, uint32_t size) { return getcwd(out, size) ? 0 : 1; }

int HostPlatformFolderWritable(const char* folder) { return access(folder, W_OK) == 0 ? 1 : 0; }

const char* HostPlatformHomeFolder() {
  const char* home = getenv("HOME");
  return home && home[0] ? home : nullptr;
}

int HostPlatformHeadlessRequested() { return getenv("N7Q_HEADLESS") != nullptr ? 1 : 0; }
