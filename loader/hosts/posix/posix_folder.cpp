// The data folder's facts over POSIX: the current folder, its writability and $HOME; and
// the environment's request to run without a display.
#include "host/host_platform.h"

#include <stdlib.h>
#include <unistd.h>

int HostCurrentFolder(char* out, uint32_t size) { return getcwd(out, size) ? 0 : 1; }

int HostFolderWritable(const char* folder) { return access(folder, W_OK) == 0 ? 1 : 0; }

const char* HostHomeFolder() {
  const char* home = getenv("HOME");
  return home && home[0] ? home : nullptr;
}

int HostHeadlessRequested() { return getenv("N7Q_HEADLESS") != nullptr ? 1 : 0; }
