// The device's own facts: processor, platform and maker texts, system version, UI language and
// physical memory (the power supply's status is power.h's).
#pragma once

namespace wce {

typedef WORD LANGID;

// IsProcessorFeaturePresent's ARM features: 0x80000000 + n.
enum : DWORD {
  PF_ARM_V4 = 0x80000001, PF_ARM_V5 = 0x80000002, PF_ARM_V6 = 0x80000003,
  PF_ARM_V7 = 0x80000004, PF_ARM_THUMB = 0x80000005, PF_ARM_JAZELLE = 0x80000006,
  PF_ARM_DSP = 0x80000007, PF_ARM_VFP10 = 0x80000009,
  PF_ARM_VFP_SINGLE_PRECISION = 0x8000000F, PF_ARM_VFP_DOUBLE_PRECISION = 0x80000010,
  PF_ARM_L2CACHE_COPROC = 0x80000017,
};
BOOL IsProcessorFeaturePresent(DWORD feature);

// GetSystemInfo's processor types.
enum : DWORD {
  PROCESSOR_ARM720 = 1824, PROCESSOR_ARM820 = 2080, PROCESSOR_ARM920 = 2336,
  PROCESSOR_STRONGARM = 2577, PROCESSOR_ARM_7TDMI = 70001,
  PROCESSOR_ARCHITECTURE_ARM = 5,
};
struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
static_assert(sizeof(SYSTEM_INFO) == 36);
void GetSystemInfo(SYSTEM_INFO* info);

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;  // the caller's record size: sizeof(OSVERSIONINFOW)
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);
enum : DWORD { VER_PLATFORM_WIN32_CE = 3 };
// FALSE (ERROR_INSUFFICIENT_BUFFER) when the record's size field is not its size.
BOOL GetVersionExW(OSVERSIONINFOW* info);

LANGID GetUserDefaultUILanguage();

struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORD dwTotalPhys;
  DWORD dwAvailPhys;
  DWORD dwTotalPageFile;
  DWORD dwAvailPageFile;
  DWORD dwTotalVirtual;
  DWORD dwAvailVirtual;
};
static_assert(sizeof(MEMORYSTATUS) == 32);
void GlobalMemoryStatus(MEMORYSTATUS* status);

// SystemParametersInfoW (system_parameters.h) gives the platform's and the maker's texts too
// (into value, param bytes with the terminator).
enum : UINT { SPI_GETPLATFORMTYPE = 0x101, SPI_GETOEMINFO = 0x102 };

}  // namespace wce
