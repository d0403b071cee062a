// Fake device roles for the 32-bit x86 test build: the answers a test chooses, the notices
// recorded.
#include "host/host_device.h"

#include "host/host_upcalls.h"
#include "host_fake_control.h"

namespace n7q_test {
int device_init_result = 0;
int device_int_answer = -1;
std::vector<int> notify_kinds;
}  // namespace n7q_test

using namespace n7q_test;

int HostDeviceInit() { return device_init_result; }

void HostDeviceTerminate(uint32_t) {}

int HostDeviceGetInt(int) { return device_int_answer; }

const char* HostDeviceGetString(int) { return ""; }

void HostDeviceKeepAwake(int, int) {}

// As the Linux host does: the notification goes on to the device core.
void HostDeviceNotify(int kind, int value) {
  notify_kinds.push_back(kind);
  DeviceNotify(kind, value);
}
