// The device's facts as a test sets them (a reset gives the defaults below).
#pragma once

namespace wce {

struct WinceDeviceFacts {
  DWORD arm_features;           // bit n: IsProcessorFeaturePresent(0x80000000 + n)
  WCHAR platform_type[64];      // SPI_GETPLATFORMTYPE
  WCHAR oem_info[128];          // SPI_GETOEMINFO
  DWORD major, minor, build;    // GetVersionExW
  DWORD processor_type;         // GetSystemInfo
  LANGID ui_language;           // GetUserDefaultUILanguage
  DWORD total_phys, avail_phys; // GlobalMemoryStatus, bytes
};
// ARMv5TE with Thumb and DSP, no VFP; "PocketPC", "n7q device", 5.2.1, StrongARM, US English,
// 64 MB with 32 MB free. (The power status: WinceSetPowerStatus.)
WinceDeviceFacts WinceDeviceDefaults();
void WinceSetDeviceFacts(const WinceDeviceFacts& facts);
WinceDeviceFacts WinceDeviceFactsGet();
// The processor's features (what IsProcessorFeaturePresent answers) as a device with that
// processor has them, by name: "ARMv4", "ARMv4T", "ARMv5TE" (the default), "ARMv5TEJ",
// "ARMv6" or "ARMv7", each alone or followed by "+VFP" (a VFP unit with single and double
// precision), case ignored. The other facts stay. false, changing nothing, for any other name.
bool WinceSetProcessor(const char* name);

}  // namespace wce
