// The device's facts that loader_linux reads from the kernel at the first module start (the
// board's device id and name, architecture, floating-point and vector units), with the locale
// and the host texts the device roles answer from; the vector unit is the platform's answer.
#pragma once

enum : int {
  kDeviceIdUnknown = 1,
  kDeviceFactUnknown = -1,
  kCpuInfoChunk = 128,  // fgets size: 127 characters at a time
  kHostTextSize = 64,
};

struct DeviceFacts {
  int deviceId = kDeviceIdUnknown;
  bool hasHardwareText = false;
  char hardwareText[kCpuInfoChunk] = {};
  int architecture = kDeviceFactUnknown;
  int fpu = kDeviceFactUnknown;
  bool neon = false;
  char locale[kHostTextSize] = {};
  char hostText[kHostTextSize] = {};  // shared by the host-name and system-name answers
};

DeviceFacts* DeviceFactsGet();
// Reads /proc/cpuinfo into the facts: the board's device id and the Hardware line's text,
// the architecture, VFP and NEON. Facts the file does not name are left as they are.
void DeviceFactsScanCpuInfo();
