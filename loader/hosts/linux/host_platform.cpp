// Platform and device roles until the SDL start-up and device information land: each answers
// success or its neutral value so that the start-up and the device core can run.
#include "host/host_platform.h"
#include "host/host_upcalls.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int HostPlatformInit() { return 0; }
void HostPlatformTerminate() {}

int HostDeviceInit() { return 0; }
void HostDeviceTerminate(uint32_t) {}
void HostApplyConfig() {}
int HostDeviceGetInt(int property) {
  // Until the kernel's CPU information is read: the answer for a kernel that names no
  // architecture the host knows, ARM6.
  if (property == kDevPropArchitecture) return 5;
  SetError(kErrDevice, 1, kErrorLevelRejected);
  return -1;
}
const char* HostDeviceGetString(int) {
  SetError(kErrDevice, 1, kErrorLevelRejected);
  return "";
}
void HostDeviceKeepAwake(int, int) {}
// Nothing of the host's own to do first: the device core queues the Device event.
void HostDeviceNotify(int kind, int value) { DeviceNotify(kind, value); }
void HostYieldWake() {}


void HostDebugPrint(const char* text) {
  if (!text) return;
  size_t n = 0;
  while (text[n]) n++;
  while (n > 0) {
    ssize_t w = write(1, text, n);
    if (w <= 0) return;
    text += w;
    n -= (size_t)w;
  }
}

void HostExit(int status) { exit(status); }

namespace {

const char kRandomSource[] = "/dev/urandom";
// -1 until first use; kRandomUnavailable once the source could not be opened, so that a
// missing source is reported once and not at every call.
constexpr int kRandomUnavailable = -2;
int random_fd = -1;

void HostRandomClose() {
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
      ReportError("error opening %s: %d", kRandomSource, error);
      DebugBreakIfAttached();
      return 0;
    }
    random_fd = fd;
    atexit(HostRandomClose);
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

int HostExec(const char*) { return 1; }
