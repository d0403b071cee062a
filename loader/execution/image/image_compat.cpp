// ImageVersionCheck: the compatibility rules fed with the device's facts and settings.
#include "config/config.h"
#include "debug/debug_module.h"
#include "device/device_module.h"
#include "files/file_module.h"
#include "image/image_compat.h"

int ImageDeviceArchitecture() {
  int architecture = n7qDeviceGetInt(kDevPropArchitecture);
  // Without this mapping, -1 would fail the device >= 0 test in ImageCompatWarnings, and an image
  // of any known architecture would draw a warning.
  return architecture == -1 ? 0 : architecture;
}

void ImageVersionCheck(int major, int minor, int revision, int architecture, int needsFpu) {
  ImageCompatInput in{};
  in.major = major;
  in.minor = minor;
  in.revision = revision;
  in.architecture = architecture;
  in.needsFpu = needsFpu;
  // Either switch silences the version rule alone; the architecture and FPU rules still run.
  in.skipVersion = n7qFileCheckExists("ignore_version_mismatch") || ConfigGetBoolDefault("PermitNewerGameVersion", 0);
  in.deviceArchitecture = ImageDeviceArchitecture();
  in.deviceFpu = n7qDeviceGetInt(kDevPropVfp);
  in.architectureName = ArchitectureName;
  // Three slots are enough: the version, architecture and FPU rules each write at most one.
  ImageFault warnings[3];
  int n = ImageCompatWarnings(in, warnings);
  for (int i = 0; i < n; ++i) {
    const uintptr_t* a = warnings[i].args;
    ReportError(warnings[i].format, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  }
}
