// Device roles of loader_linux: the facts read from the kernel at the first module start
// (device_facts.cpp), memory totals from /proc/meminfo, the OS version and names from uname,
// the locale; the device's notices go straight on to the device core.
#include "host/host_device.h"

#include "host/host_upcalls.h"
#include "key_ids.h"

#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "device_facts.h"
#include "linux_services.h"

namespace {

// The host's answer while the kernel named no architecture it knows: ARM6.
constexpr int kArchitectureFallback = 5;
constexpr int kOsLinux = 5;
constexpr int kClassLinuxEmbedded = 5002;
constexpr int kBatteryFull = 100;
constexpr int kMemInfoLine = 512;    // 511 characters a line
// The OS text ("%s %s") keeps one character less than the buffer allows.
constexpr int kOsTextLimit = 62;

// Device error codes of the host's answers.
constexpr int32_t kDeviceErrorUnknownProperty = 1;
constexpr int32_t kDeviceErrorUnsupported = 7;

const char* const kDeviceIdNames[] = {
    nullptr,         "Unknown",       "Desktop Linux", "Qemu",        "TI OMAP2430", "NVidia MX31",
    "Sharp Zaurus",  "Versatile Integrator", "Android", "Nokia N810", "Nokia N900",  "Android Emulator",
    "Zii Labs S5",   "Samsung TV",    "Limo",          "Palm Pre",
};
constexpr int kDeviceIdCount = static_cast<int>(sizeof(kDeviceIdNames) / sizeof(kDeviceIdNames[0]));

void ProcMemInfoRead(int* total, int* free) {
  *total = 0;
  *free = 0;
  FILE* file = fopen("/proc/meminfo", "r");
  if (!file) return;
  char line[kMemInfoLine];
  while ((*total == 0 || *free == 0) && fgets(line, sizeof(line), file)) {
    sscanf(line, "MemTotal: %d", total);
    sscanf(line, "MemFree: %d", free);
  }
  fclose(file);
}

int OsVersion() {
  struct utsname names;
  if (uname(&names) != 0) return -1;
  int major = 0, minor = 0;
  sscanf(names.release, "%d.%d", &major, &minor);
  return major << 16 | minor;
}

const char* DeviceName() {
  const DeviceFacts& facts = *DeviceFactsGet();
  if (facts.deviceId == kDeviceIdUnknown && facts.hasHardwareText) return facts.hardwareText;
  if (facts.deviceId <= 0 || facts.deviceId >= kDeviceIdCount) return "";
  return kDeviceIdNames[facts.deviceId];
}

int Unsupported(int32_t code) {
  SetError(kErrDevice, code, kErrorLevelRejected);
  return -1;
}

}  // namespace

int HostDeviceInit() {
  DeviceFacts& facts = *DeviceFactsGet();
  facts.deviceId = kDeviceIdUnknown;
  facts.hasHardwareText = false;
  facts.architecture = kDeviceFactUnknown;
  facts.fpu = 0;
  facts.neon = false;
  signal(SIGTRAP, SIG_IGN);
  DeviceFactsScanCpuInfo();
  const char* locale = setlocale(LC_ALL, "");
  snprintf(facts.locale, sizeof(facts.locale), "%s", locale ? locale : "en_US");
  return 0;
}

void HostDeviceTerminate(uint32_t) {}

int HostDeviceGetInt(int property) {
  const DeviceFacts& facts = *DeviceFactsGet();
  int total, free;
  switch (property) {
    case kDevPropOs: return kOsLinux;
    case kDevPropClass: return kClassLinuxEmbedded;
    case kDevPropId: return facts.deviceId;
    case kDevPropLanguage: return LanguageFromLocale(facts.locale);
    case kDevPropRunState: return DeviceRunStateGet();
    case kDevPropArchitecture: return facts.architecture != kDeviceFactUnknown ? facts.architecture : kArchitectureFallback;
    case kDevPropVfp: return facts.fpu;
    case kDevPropBatteryLevel: return kBatteryFull;
    // Soft key B is on the left when the keyboard binds it (abstract key 210) to LSK.
    case kDevPropSoftKeyBLeft: return KeyboardAbsToReal(kKeyAbsLast) == kKeyLsk ? 1 : 0;
    case kDevPropMainsPower: return 1;
    case kDevPropOsVersion: return OsVersion();
    case kDevPropSimText: return Unsupported(kDeviceErrorUnsupported);
    case kDevPropTotalMemoryKb: ProcMemInfoRead(&total, &free); return total;
    case kDevPropFreeMemoryKb: ProcMemInfoRead(&total, &free); return free;
    default: return Unsupported(kDeviceErrorUnknownProperty);
  }
}

const char* HostDeviceGetString(int property) {
  DeviceFacts& facts = *DeviceFactsGet();
  struct utsname names;
  switch (property) {
    case kDevPropOs: return "LINUX";
    case kDevPropClass: return "LINUX_EMBED";
    case kDevPropId: return DeviceName();
    // No phone: its number, the SIM's text and the IMSI are unsupported.
    case kDevPropPhoneNumber:
    case kDevPropSimText:
    case kDevPropImsi: Unsupported(kDeviceErrorUnsupported); return "";
    case kDevPropOsVersion:
      if (uname(&names) != 0) return "";
      // Cut at the limit on purpose; only a failed format leaves nothing.
      if (snprintf(facts.hostText, kOsTextLimit + 1, "%s %s", names.sysname, names.release) < 0) facts.hostText[0] = 0;
      return facts.hostText;
    case kDevPropOsMachine:
      if (uname(&names) != 0) return "";
      if (snprintf(facts.hostText, sizeof(facts.hostText), "%s", names.machine) < 0) facts.hostText[0] = 0;
      return facts.hostText;
    case kDevPropLocale: return facts.locale;
    case kDevPropHostName:
      if (gethostname(facts.hostText, sizeof(facts.hostText)) != 0) facts.hostText[0] = 0;
      facts.hostText[sizeof(facts.hostText) - 1] = 0;
      return facts.hostText;
    default: Unsupported(kDeviceErrorUnknownProperty); return "";
  }
}

void HostDeviceKeepAwake(int, int) {}

// Nothing of the host's own to do first: the device core queues the Device event.
void HostDeviceNotify(int kind, int value) { linux_services.DeviceNotify(kind, value); }
