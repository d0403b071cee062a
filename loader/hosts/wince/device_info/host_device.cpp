// Device roles of loader_wince: the device's facts and texts, its notices and the keep-awake
// requests.
#include "host/host_device.h"

#include <string.h>

#include "clib/format.h"
#include "clib/strings.h"
#include "host/host_upcalls.h"
#include "device_info/wince_device.h"
#include "program/wince_entry.h"
#include "program/wince_least.h"
#include "device_info/wince_phone.h"
#include "window/wince_activity.h"
#include "clock/wince_clock.h"

namespace {

enum : int64_t { kKeepAwakeEveryMs = 500 };
enum : uint32_t { kPlatformBytes = 256, kPhoneUnits = 31 };
enum : int { kKeySoftB = 210, kKeyLeftSoftKey = 73 };
// Bit numbers within processorFeatures, numbered as HostDeviceInit's loop fills them.
enum : uint32_t { kFeatureVfp10 = 9, kFeatureVfpSingle = 15, kFeatureVfpDouble = 16 };

struct ProcessorRow {
  wce::DWORD type;
  const char* name;
};

const ProcessorRow kProcessors[] = {
    {wce::PROCESSOR_ARM720, "ARM720"},       {wce::PROCESSOR_ARM820, "ARM820"},
    {wce::PROCESSOR_ARM920, "ARM920"},       {wce::PROCESSOR_STRONGARM, "STRONGARM"},
    {wce::PROCESSOR_ARM_7TDMI, "ARM_7TDMI"},
};

// The model text, read once; "LGE" on a screen with a side of 400 pixels is the CT810.
const char* ModelText() {
  WinceDeviceState* d = WinceDeviceStateGet();
  // The flag is set before the system is asked, so a refused query leaves the text empty and is
  // not repeated until HostDeviceInit clears the flag.
  if (!d->modelRead) {
    d->modelRead = 1;
    wce::WCHAR wide[kModelTextBytes / 2] = {};
    d->modelText[0] = 0;
    if (wce::SystemParametersInfoW(wce::SPI_GETOEMINFO, sizeof wide, wide, 0)) {
      // The last of the 128 units is forced to zero so that the conversion finds an end whatever
      // the system wrote.
      wide[kModelTextBytes / 2 - 1] = 0;
      size_t n = wce::wcstombs(d->modelText, wide, kModelTextBytes - 1);
      // wcstombs writes no terminator when it fills all 255 bytes, and returns the largest size_t
      // for a character it cannot convert; both cases end with the terminator at byte 255.
      d->modelText[n < kModelTextBytes ? n : kModelTextBytes - 1] = 0;
    }
    if (strcmp(d->modelText, "LGE") == 0 &&
        (wce::GetSystemMetrics(wce::SM_CXSCREEN) == 400 || wce::GetSystemMetrics(wce::SM_CYSCREEN) == 400)) {
      StrLCopy(d->modelText, "LGE CT810", kModelTextBytes);
    }
  }
  return d->modelText;
}

// A refused query records the error here, so callers simply answer 0; for the battery level, only
// that error tells a failed read from an empty battery.
bool PowerStatus(wce::SYSTEM_POWER_STATUS_EX2* status) {
  if (wce::GetSystemPowerStatusEx2(status, sizeof *status, wce::FALSE) != 0) return true;
  SetError(kErrDevice, 1, kErrorLevelRejected);
  return false;
}

bool Version(wce::OSVERSIONINFOW* version) {
  *version = wce::OSVERSIONINFOW{};
  // The system checks the size field, so it must be set before the call. Unlike PowerStatus, a
  // failure here sets no error.
  version->dwOSVersionInfoSize = sizeof *version;
  return wce::GetVersionExW(version) != 0;
}

}  // namespace

// The device's facts once per process. The pump's forced sleep and the keep-awake requests
// count from here: the forced sleep on the clock the pump is given (the Timer module's, which
// starts right after the device core, at 0), the keep-awake requests on the host clock.
int HostDeviceInit() {
  WinceDeviceState* d = WinceDeviceStateGet();
  d->processorFeatures = 0;
  for (uint32_t i = 1; i <= 23; ++i) {
    // Feature 0x80000009, for example, sets bit 9, which is mask 0x200; bit 0 stays clear.
    if (wce::IsProcessorFeaturePresent(0x80000000u + i)) d->processorFeatures |= 1u << i;
  }
  WinceActivityState* a = WinceActivityStateGet();
  // Counting starts now, so keep-awake requests in the first 500 ms are dropped.
  a->keepAwakeTime = WinceNowMs();
  a->lastForcedSleep = 0;
  d->modelText[0] = 0;
  d->modelRead = 0;
  wce::WCHAR wide[kPlatformBytes / 2] = {};
  char platform[kPlatformBytes] = {};
  // When the query fails, platform stays empty, matches neither name and gives kDeviceClassOther.
  // The zeroed array also keeps its last byte as terminator, since at most 255 bytes are
  // converted.
  if (wce::SystemParametersInfoW(wce::SPI_GETPLATFORMTYPE, sizeof wide, wide, 0)) {
    wide[kPlatformBytes / 2 - 1] = 0;
    wce::wcstombs(platform, wide, kPlatformBytes - 1);
  }
  d->deviceClass = strcmp(platform, "SmartPhone") == 0 ? kDeviceClassSmartPhone
                   : strcmp(platform, "PocketPC") == 0 ? kDeviceClassPocketPc
                                                       : kDeviceClassOther;
  return 0;
}

// Once the device core has stopped, the next run is shown anew.
void HostDeviceTerminate(uint32_t) { WinceEntryStateGet()->activity = kActivityNotShown; }

int HostDeviceGetInt(int property) {
  WinceDeviceState* d = WinceDeviceStateGet();
  switch (property) {
    case kDevPropOs: return 4;
    case kDevPropClass: return d->deviceClass;
    case kDevPropId: {
      // The id is a hash of the model text, h * 33 + c wrapping at 32 bits: "A" gives 5381 * 33 +
      // 65 = 177638, and an empty text gives 5381.
      uint32_t h = 5381;
      for (const char* c = ModelText(); *c; ++c) {
        // Bytes from 0x80 up count as negative whatever the compiler's plain char is: 0xE9 adds
        // -23. Changing this would change the ids of such models.
        h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
      }
      // A hash of 0 becomes 1, so the id is never 0.
      return static_cast<int>(h != 0 ? h : 1);
    }
    case kDevPropLanguage: return LanguageIdMap(wce::GetUserDefaultUILanguage());
    case kDevPropRunState: return DeviceRunStateGet();
    case kDevPropArchitecture: return ArchitectureFromFeatures(d->processorFeatures);
    case kDevPropBatteryLevel: {
      wce::SYSTEM_POWER_STATUS_EX2 status;
      if (!PowerStatus(&status)) return 0;
      // On mains power the level is -1 instead of a percentage.
      return status.ACLineStatus == wce::AC_LINE_ONLINE ? -1 : status.BatteryLifePercent;
    }
    case kDevPropSoftKeyBLeft: return KeyboardAbsToReal(kKeySoftB) == kKeyLeftSoftKey ? 1 : 0;
    case kDevPropMainsPower: {
      wce::SYSTEM_POWER_STATUS_EX2 status;
      if (!PowerStatus(&status)) return 0;
      return status.ACLineStatus == wce::AC_LINE_ONLINE ? 1 : 0;
    }
    case kDevPropOsVersion: {
      wce::OSVERSIONINFOW version;
      if (!Version(&version)) return 0;
      // The major version sits above the low 16 bits: 5.2 gives 5 * 65536 + 2 = 327682.
      return static_cast<int>((version.dwMajorVersion << 16) + version.dwMinorVersion);
    }
    case kDevPropVfp: {
      // One of the three features is enough; bits 9, 15 and 16 make the mask 0x18200.
      uint32_t vfp = (1u << kFeatureVfp10) | (1u << kFeatureVfpSingle) | (1u << kFeatureVfpDouble);
      return d->processorFeatures & vfp ? 1 : 0;
    }
    case kDevPropTotalMemoryKb:
    case kDevPropFreeMemoryKb: {
      wce::MEMORYSTATUS memory = {};
      memory.dwLength = sizeof memory;
      wce::GlobalMemoryStatus(&memory);
      return static_cast<int>((property == kDevPropTotalMemoryKb ? memory.dwTotalPhys : memory.dwAvailPhys) / 1024);
    }
    default: return WinceRefuse(kErrDevice);
  }
}

// Texts come from literals or from buffers in the device state, which the caller must not free. A
// later query for the same property rewrites its buffer, and kDevPropSimText and kDevPropImsi
// share simText, so either one overwrites the other's text.
const char* HostDeviceGetString(int property) {
  WinceDeviceState* d = WinceDeviceStateGet();
  switch (property) {
    case kDevPropOs: return "WINMOBILE";
    case kDevPropClass:
      return d->deviceClass == kDeviceClassSmartPhone ? "WINMOBILE_SP"
             : d->deviceClass == kDeviceClassPocketPc ? "WINMOBILE_PPC"
                                                      : "WINCE";
    case kDevPropId: return ModelText();
    case kDevPropPhoneNumber: {
      wce::WCHAR wide[kPhoneUnits + 1] = {};
      d->phoneText[0] = 0;
      // The first address is number 0: the count passed is one more.
      if (TapiReadLineNumber(wide, kPhoneUnits, 1) == 0) {
        size_t n = wce::wcstombs(d->phoneText, wide, kShortTextBytes - 1);
        d->phoneText[n < kShortTextBytes ? n : kShortTextBytes - 1] = 0;
      }
      return d->phoneText;
    }
    case kDevPropOsVersion: {
      wce::OSVERSIONINFOW version;
      // Emptied first, so a failed version query returns an empty text and not the previous one.
      d->versionText[0] = 0;
      if (Version(&version)) {
        StrNPrintf(d->versionText, kShortTextBytes, "WINMOBILE (WINCE) %i.%i", static_cast<int>(version.dwMajorVersion),
                   static_cast<int>(version.dwMinorVersion));
      }
      return d->versionText;
    }
    case kDevPropOsMachine: {
      wce::SYSTEM_INFO info = {};
      wce::GetSystemInfo(&info);
      for (const ProcessorRow& row : kProcessors)
        if (row.type == info.dwProcessorType) return row.name;
      return "UNKNOWN";
    }
    case kDevPropLocale: return "";
    case kDevPropSimText:
      d->simText[0] = 0;
      return d->simText;
    case kDevPropImsi: {
      // Passed in as the capacity, 32 bytes, which meets the minimum of 20 that SimReadImsi
      // demands; it comes back as the number of digits.
      uint32_t length = kShortTextBytes;
      // SimReadImsi can fail before it touches the buffer, so an earlier text is cleared here.
      if (!SimReadImsi(d->simText, &length)) d->simText[0] = 0;
      return d->simText;
    }
    default: WinceRefuse(kErrDevice); return "";
  }
}

// The system is asked at most every half second, however often the application asks.
void HostDeviceKeepAwake(int, int) {
  WinceActivityState* a = WinceActivityStateGet();
  int64_t now = WinceNowMs();
  // The time moves on only when a request goes out. With calls every 200 ms, those at 200 and 400
  // are dropped, the one at 600 passes, and the next to pass is at 1200.
  if (now - a->keepAwakeTime < kKeepAwakeEveryMs) return;
  wce::SetSystemPowerState(nullptr, wce::POWER_STATE_ON, 0);
  a->keepAwakeTime = now;
}

void HostDeviceNotify(int kind, int value) { DeviceNotify(kind, value); }
