// Accelerometer roles of loader_linux: the sysfs accelerometer, its file read anew at each
// step, or the joystick when it is one (its samples arrive through the event pump).
#include "host/host_accelerometer.h"

#include "host/host_upcalls.h"

#include <fcntl.h>
#include <unistd.h>

#include "clib/scan.h"
#include "sdl_host.h"
#include "linux_services.h"

namespace {

constexpr char kAccelerometerPath[] = "/sys/class/i2c-adapter/i2c-3/3-001d/coord";
enum : int {
  kCoordTextBytes = 64,
  kJoystickScale = 3,  // percent: joystick axes run to +-32767, readings are milli-g
};
uint8_t accelerometer_sysfs = 0;

int AccelerometerSourceExists() { return SdlInputStateGet()->joystickIsAccelerometer || accelerometer_sysfs; }

}  // namespace

int HostAccelerometerInit() {
  accelerometer_sysfs = 0;
  if (SdlInputStateGet()->joystickIsAccelerometer) {
    linux_services.AccelerometerSetScale(kJoystickScale);
    return 0;
  }
  int fd = open(kAccelerometerPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  accelerometer_sysfs = 1;
  close(fd);
  return 0;
}

void HostAccelerometerTerminate() {}

int HostAccelerometerStart() { return AccelerometerSourceExists() ? 0 : 1; }

void HostAccelerometerStop() {}

int HostAccelerometerGetInt(int property) {
  if (property == 0) return AccelerometerSourceExists();
  SetError(kErrAccelerometer, kInputErrBadArgument, kErrorLevelRejected);
  return -1;
}

// The file is read anew on every yield step; "%i" takes any base prefix (0x.., 0..).
void HostAccelerometerPoll(int64_t) {
  if (!accelerometer_sysfs) return;
  int fd = open(kAccelerometerPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char text[kCoordTextBytes];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return;
  text[n] = 0;
  int32_t x, y, z;
  if (StrScanf(text, "%i %i %i", &x, &y, &z) == 3) linux_services.AccelerometerFeed(y, -x, z);
}
