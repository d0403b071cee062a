// Whether an image was built for this runtime and this device. Every finding is a warning;
// loading always goes on.
#pragma once

#include <stdint.h>

#include "image/image_format.h"

enum { kArchitectureCount = 14, kRuntimeAbiMajor = 4, kRuntimeAbiMinor = 29, kRuntimeAbiRevision = 1 };

// [image architecture][device architecture]: 1 compatible, 0 warn.
extern const uint8_t kArchitectureMatrix[kArchitectureCount][kArchitectureCount];

struct ImageCompatInput {
  int major, minor, revision;  // the image's ABI version
  int architecture;            // header byte
  int needsFpu;                // header byte
  int deviceArchitecture;      // as ImageDeviceArchitecture counts it
  int deviceFpu;               // kDevPropVfp
  int skipVersion;             // "ignore_version_mismatch" exists or PermitNewerGameVersion is set
  const char* (*architectureName)(int id);
};

// The warnings in check order (at most 3); returns their count.
int ImageCompatWarnings(const ImageCompatInput& in, ImageFault out[3]);

// The device's architecture as both this check and the image binder count it:
// kDevPropArchitecture (the override, else the host's answer), with -1 counted as 0 (ARM4T).
int ImageDeviceArchitecture();

// Gathers the device's facts and settings and reports each warning through ReportError.
void ImageVersionCheck(int major, int minor, int revision, int architecture, int needsFpu);
