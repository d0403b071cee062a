// The crash roles over plain POSIX, shared by the Linux hosts: the crash path's output and
// end, plain system calls only, as they run inside the signal handler.
#include "host/host_crash.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

void HostCrashWrite(int fd, const char* text, uint32_t length) {
  while (length > 0) {
    ssize_t w = write(fd, text, length);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    length -= static_cast<uint32_t>(w);
  }
}

int HostCrashLogCreate(const char* hostPath) {
  return open(hostPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

void HostCrashLogClose(int fd) { close(fd); }

void HostCrashExit(int status) { _exit(status); }
