// The device's facts: what a test set, or a plain ARMv5TE Pocket PC.

#include <string.h>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Answers system queries about processor, version, language and memory from one record of device
// facts and a few fixed values. The record starts with the defaults and is read and written under
// the layer lock. Queries work on a copy that Facts takes, so they fill the caller's structure
// after that lock is released. Tests replace the whole record or only its processor features, and
// DeviceReset puts the defaults back.
struct DeviceState {
  WinceDeviceFacts facts = WinceDeviceDefaults();
};
DeviceState device;

// Cuts text that is too long and always terminates it; capacity counts units including the
// terminator and must be at least 1.
void CopyText(WCHAR* to, const char16_t* from, size_t capacity) {
  size_t n = 0;
  while (from[n] && n + 1 < capacity) to[n] = from[n], ++n;
  to[n] = 0;
}

WinceDeviceFacts Facts() {
  LayerLock();
  WinceDeviceFacts f = device.facts;
  LayerUnlock();
  return f;
}

}  // namespace

WinceDeviceFacts WinceDeviceDefaults() {
  WinceDeviceFacts f{};
  f.arm_features = (1u << 1) | (1u << 2) | (1u << 5) | (1u << 7);
  CopyText(f.platform_type, u"PocketPC", 64);
  CopyText(f.oem_info, u"n7q device", 128);
  f.major = 5, f.minor = 2, f.build = 1;
  f.processor_type = PROCESSOR_STRONGARM;
  f.ui_language = 0x0409;
  f.total_phys = 64u << 20, f.avail_phys = 32u << 20;
  return f;
}

void WinceSetDeviceFacts(const WinceDeviceFacts& facts) {
  LayerLock();
  device.facts = facts;
  LayerUnlock();
}

WinceDeviceFacts WinceDeviceFactsGet() { return Facts(); }

namespace {

// The feature must lie in 0x80000000..0x8000001F, or the shift leaves the 32-bit mask. Feature
// 0x80000005 gives 1 << 5 = 0x20.
constexpr DWORD Bit(DWORD feature) { return DWORD{1} << (feature - 0x80000000u); }
constexpr DWORD kV4 = Bit(PF_ARM_V4), kV5 = Bit(PF_ARM_V5), kV6 = Bit(PF_ARM_V6), kV7 = Bit(PF_ARM_V7);
constexpr DWORD kThumb = Bit(PF_ARM_THUMB), kJazelle = Bit(PF_ARM_JAZELLE), kDsp = Bit(PF_ARM_DSP);
constexpr DWORD kVfp = Bit(PF_ARM_VFP10) | Bit(PF_ARM_VFP_SINGLE_PRECISION) | Bit(PF_ARM_VFP_DOUBLE_PRECISION);

struct ProcessorRow {
  const char* name;
  DWORD features;
};
const ProcessorRow kProcessors[] = {
    {"ARMv4", kV4},
    {"ARMv4T", kV4 | kThumb},
    {"ARMv5TE", kV4 | kV5 | kThumb | kDsp},
    {"ARMv5TEJ", kV4 | kV5 | kThumb | kJazelle | kDsp},
    {"ARMv6", kV4 | kV5 | kV6 | kThumb | kDsp},
    {"ARMv7", kV4 | kV5 | kV6 | kV7 | kThumb | kDsp},
};

bool SameFoldedAscii(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool WinceSetProcessor(const char* name) {
  if (name == nullptr) return false;
  const char* plus = strchr(name, '+');
  // "ARMv6+VFP" gives length 5, so only "ARMv6" is looked up in the table, and the suffix adds the
  // kVfp bits.
  size_t length = plus != nullptr ? static_cast<size_t>(plus - name) : strlen(name);
  DWORD extra = 0;
  if (plus != nullptr) {
    if (strlen(plus + 1) != 3 || !SameFoldedAscii(plus + 1, "VFP", 3)) return false;
    extra = kVfp;
  }
  for (const ProcessorRow& row : kProcessors) {
    // The lengths are compared first: SameFoldedAscii reads that many characters from both
    // strings, and without the check "ARMv5TE" would also match the start of "ARMv5TEJ".
    if (strlen(row.name) != length || !SameFoldedAscii(name, row.name, length)) continue;
    LayerLock();
    // Replaces the whole feature mask, so VFP bits from an earlier call go away unless they are
    // asked for again. The processor type stays as it was.
    device.facts.arm_features = row.features | extra;
    LayerUnlock();
    return true;
  }
  return false;
}

void DeviceReset() { WinceSetDeviceFacts(WinceDeviceDefaults()); }

BOOL IsProcessorFeaturePresent(DWORD feature) {
  if (CallFails("IsProcessorFeaturePresent", {feature})) return FALSE;
  // The upper bound keeps the shift below at most 31.
  if (feature < 0x80000000u || feature > 0x8000001Fu) return FALSE;
  return (Facts().arm_features >> (feature - 0x80000000u)) & 1 ? TRUE : FALSE;
}

void GetSystemInfo(SYSTEM_INFO* info) {
  CallFails("GetSystemInfo");
  if (info == nullptr) return;
  *info = SYSTEM_INFO{};
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
  info->dwPageSize = 4096;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x10000});
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x7FFFFFFF});
  info->dwActiveProcessorMask = 1;
  info->dwNumberOfProcessors = 1;
  info->dwProcessorType = Facts().processor_type;
  info->dwAllocationGranularity = 65536;
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  if (CallFails("GetVersionExW")) return FALSE;
  // The caller must fill in the structure's size before the call; any other size is refused and
  // nothing is written.
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  WinceDeviceFacts f = Facts();
  info->dwMajorVersion = f.major;
  info->dwMinorVersion = f.minor;
  info->dwBuildNumber = f.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_CE;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

LANGID GetUserDefaultUILanguage() {
  CallFails("GetUserDefaultUILanguage");
  return Facts().ui_language;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  CallFails("GlobalMemoryStatus");
  if (status == nullptr) return;
  WinceDeviceFacts f = Facts();
  *status = MEMORYSTATUS{};
  status->dwLength = sizeof(MEMORYSTATUS);
  status->dwTotalPhys = f.total_phys;
  status->dwAvailPhys = f.avail_phys;
  // The share in use: 32 MB free of 64 MB gives 100 - 50 = 50. The product is 64 bits wide because
  // it would pass 32 bits from about 41 MB free, and a total of 0 is kept away from the division.
  status->dwMemoryLoad = f.total_phys ? 100 - static_cast<DWORD>(uint64_t{f.avail_phys} * 100 / f.total_phys) : 0;
  status->dwTotalVirtual = 32u << 20;
  status->dwAvailVirtual = 16u << 20;
}

BOOL DeviceParametersInfo(UINT action, UINT param, LPVOID value) {
  // The text pointer below points into this local copy, so it stays valid until the memcpy without
  // holding the lock.
  WinceDeviceFacts f = Facts();
  const WCHAR* text = nullptr;
  if (action == SPI_GETPLATFORMTYPE) text = f.platform_type;
  if (action == SPI_GETOEMINFO) text = f.oem_info;
  if (text == nullptr || value == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  // The text with its terminator must fit the bytes given.
  size_t units = wcslen(text) + 1;
  // param counts bytes, not units: "PocketPC" needs 9 units, so 18 bytes.
  if (units * sizeof(WCHAR) > param) return SetLastError(ERROR_INSUFFICIENT_BUFFER), FALSE;
  memcpy(value, text, units * sizeof(WCHAR));
  return TRUE;
}

}  // namespace wce
