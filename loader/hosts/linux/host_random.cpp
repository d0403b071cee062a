// Random roles of loader_linux: words read from /dev/urandom, opened at first use and closed
// at exit.
#include "host/host_random.h"

#include "host/host_upcalls.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include "linux_services.h"

namespace {

const char kRandomSource[] = "/dev/urandom";
// -1 until first use; kRandomUnavailable once the source could not be opened, so that a
// missing source is reported once and not at every call.
constexpr int kRandomUnavailable = -2;
int random_fd = -1;

void RandomSourceClose() {
  if (random_fd >= 0) close(random_fd);
  random_fd = -1;
}

}  // namespace

uint32_t HostRandomWord() {
  if (random_fd == kRandomUnavailable) return 0;
  if (random_fd < 0) {
    int fd = open(kRandomSource, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      int error = errno;
      random_fd = kRandomUnavailable;
      linux_services.ReportError("error opening %s: %d", kRandomSource, error);
      DebugBreakIfAttached();
      return 0;
    }
    random_fd = fd;
    atexit(RandomSourceClose);
  }
  uint8_t bytes[4];
  ssize_t got;
  do {
    got = read(random_fd, bytes, sizeof(bytes));
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof(bytes))) return 0;
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
