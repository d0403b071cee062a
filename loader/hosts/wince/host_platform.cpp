// Platform and device roles of loader_wince: the main window, its settings and the exit
// path, the device's facts and texts, the error prompt as a message box, debug output to the
// system debugger, random words and signature checks through CryptoAPI, the data folder, the
// instruction cache and the keep-awake requests.
#include <stdlib.h>
#include <string.h>

#include "clib/format.h"
#include "clib/strings.h"
#include "host/host_platform.h"
#include "host/host_upcalls.h"
#include "wince_activity.h"
#include "wince_api.h"
#include "wince_contacts.h"
#include "wince_device.h"
#include "wince_entry.h"
#include "wince_services.h"
#include "wince_launch.h"
#include "wince_location.h"
#include "wince_text_input.h"
#include "wince_least.h"
#include "wince_phone.h"
#include "wince_text.h"

namespace {

enum : int64_t { kKeepAwakeEveryMs = 500 };
enum : wce::UINT {
  kRedrawScreenFlags = wce::RDW_INVALIDATE | wce::RDW_INTERNALPAINT | wce::RDW_ERASE | wce::RDW_ALLCHILDREN |
                       wce::RDW_UPDATENOW,
};
enum : uint32_t {
  kDebugUnits = 256,
  kModulePathUnits = wce::MAX_PATH,
  kFolderLimit = 127,
  kPlatformBytes = 256,
  kPromptBytes = 1024,
  kPhoneUnits = 31,
  kSha1Bytes = 20,
};
enum : int { kKeySoftB = 210, kKeyLeftSoftKey = 73 };
enum : uint32_t { kFeatureVfp10 = 9, kFeatureVfpSingle = 15, kFeatureVfpDouble = 16 };

// The error prompt's box for each choice set: the line naming the buttons and the style.
struct PromptRow {
  const char* buttons;
  wce::UINT style;
};
const PromptRow kPromptRows[] = {
    {"\nOK-Continue", wce::MB_OK | wce::MB_ICONEXCLAMATION},
    {"\nOK-Continue   Cancel-Stop", wce::MB_OKCANCEL | wce::MB_ICONEXCLAMATION},
    {"\nAbort-Stop   Retry-Continue    Ignore-Ignore all", wce::MB_ABORTRETRYIGNORE | wce::MB_ICONEXCLAMATION},
};

int PromptAnswer(int choiceSet, int button) {
  switch (choiceSet) {
    case 0: return 0;
    case 1: return button == wce::IDOK ? 0 : 1;
    default: return button == wce::IDABORT ? 1 : button == wce::IDRETRY ? 0 : 2;
  }
}

struct ProcessorRow {
  wce::DWORD type;
  const char* name;
};
const ProcessorRow kProcessors[] = {
    {wce::PROCESSOR_ARM720, "ARM720"},       {wce::PROCESSOR_ARM820, "ARM820"},
    {wce::PROCESSOR_ARM920, "ARM920"},       {wce::PROCESSOR_STRONGARM, "STRONGARM"},
    {wce::PROCESSOR_ARM_7TDMI, "ARM_7TDMI"},
};

// Appends up to limit bytes of text at out[used], never splitting a character's bytes.
uint32_t AppendCut(char* out, uint32_t used, const char* text, uint32_t limit) {
  uint32_t n = 0;
  while (text[n] && used + n < limit) ++n;
  if (text[n]) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  memcpy(out + used, text, n);
  out[used + n] = 0;
  return used + n;
}

// The model text, read once; "LGE" on a screen with a side of 400 pixels is the CT810.
const char* ModelText() {
  WinceDeviceState* d = WinceDeviceStateGet();
  if (!d->modelRead) {
    d->modelRead = 1;
    wce::WCHAR wide[kModelTextBytes / 2] = {};
    d->modelText[0] = 0;
    if (wce::SystemParametersInfoW(wce::SPI_GETOEMINFO, sizeof wide, wide, 0)) {
      wide[kModelTextBytes / 2 - 1] = 0;
      size_t n = wce::wcstombs(d->modelText, wide, kModelTextBytes - 1);
      d->modelText[n < kModelTextBytes ? n : kModelTextBytes - 1] = 0;
    }
    if (strcmp(d->modelText, "LGE") == 0 &&
        (wce::GetSystemMetrics(wce::SM_CXSCREEN) == 400 || wce::GetSystemMetrics(wce::SM_CYSCREEN) == 400)) {
      StrLCopy(d->modelText, "LGE CT810", kModelTextBytes);
    }
  }
  return d->modelText;
}

bool PowerStatus(wce::SYSTEM_POWER_STATUS_EX2* status) {
  if (wce::GetSystemPowerStatusEx2(status, sizeof *status, wce::FALSE) != 0) return true;
  wince_services.SetError(kErrDevice, 1, kErrorLevelRejected);
  return false;
}

bool Version(wce::OSVERSIONINFOW* version) {
  *version = wce::OSVERSIONINFOW{};
  version->dwOSVersionInfoSize = sizeof *version;
  return wce::GetVersionExW(version) != 0;
}

}  // namespace

int HostPlatformInit() {
  if (CreateMainWindow() == 0) return 0;
  wince_services.ReportError("%s", "Couldn't initialize window.");
  DebugBreakIfAttached();
  DestroyMainWindow();
  return 1;
}
void HostPlatformTerminate() {
  DestroyMainWindow();
  WriteExitStatus(0);
}
// The device's facts once per process. The pump's forced sleep and the keep-awake requests
// count from here: the forced sleep on the clock the pump is given (the Timer module's, which
// starts right after the device core, at 0), the keep-awake requests on the host clock.
int HostDeviceInit() {
  WinceDeviceState* d = WinceDeviceStateGet();
  d->processorFeatures = 0;
  for (uint32_t i = 1; i <= 23; ++i) {
    if (wce::IsProcessorFeaturePresent(0x80000000u + i)) d->processorFeatures |= 1u << i;
  }
  WinceActivityState* a = WinceActivityStateGet();
  a->keepAwakeTime = WinceNowMs();
  a->lastForcedSleep = 0;
  d->modelText[0] = 0;
  d->modelRead = 0;
  wce::WCHAR wide[kPlatformBytes / 2] = {};
  char platform[kPlatformBytes] = {};
  if (wce::SystemParametersInfoW(wce::SPI_GETPLATFORMTYPE, sizeof wide, wide, 0)) {
    wide[kPlatformBytes / 2 - 1] = 0;
    wce::wcstombs(platform, wide, kPlatformBytes - 1);
  }
  d->deviceClass = strcmp(platform, "SmartPhone") == 0 ? kDeviceClassSmartPhone
                   : strcmp(platform, "PocketPC") == 0 ? kDeviceClassPocketPc
                                                       : kDeviceClassOther;
  return 0;
}
void HostReleaseDisplay() {
  wince_services.DisplayRestoreOrientation();
  wce::RedrawWindow(nullptr, nullptr, nullptr, kRedrawScreenFlags);
  wince_services.RegistryTweaksRestore();
}
// Once the device core has stopped, the next run is shown anew.
void HostDeviceTerminate(uint32_t) { WinceEntryStateGet()->activity = kActivityNotShown; }
void HostApplyConfig() {
  WinceActivityState* a = WinceActivityStateGet();
  a->sleepInterval = ConfigGetIntDefault("SleepInterval", 200);
  a->sleepAmount = ConfigGetIntDefault("SleepAmount", 1);
  a->disableHotkey = static_cast<uint8_t>(ConfigGetBoolDefault("WinMobDisableHotkey", 0));
  a->redrawWindows = static_cast<uint8_t>(ConfigGetBoolDefault("RedrawWindows", 1));
  a->windowModeInBackground = static_cast<uint8_t>(ConfigGetBoolDefault("UseWindowModeInBackground", 0));
  a->forceHideTaskBar = static_cast<uint8_t>(ConfigGetBoolDefault("WinMobForceHideTaskBar", 0));
  a->delaySuspend = static_cast<uint8_t>(ConfigGetBoolDefault("DelaySuspendAfterResume", 0));
  WindowsKeysRegister();
  ResumeGraceStart();
}
int HostDeviceGetInt(int property) {
  WinceDeviceState* d = WinceDeviceStateGet();
  switch (property) {
    case kDevPropOs: return 4;
    case kDevPropClass: return d->deviceClass;
    case kDevPropId: {
      uint32_t h = 5381;
      for (const char* c = ModelText(); *c; ++c) {
        h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
      }
      return static_cast<int>(h != 0 ? h : 1);
    }
    case kDevPropLanguage: return LanguageIdMap(wce::GetUserDefaultUILanguage());
    case kDevPropRunState: return wince_services.DeviceRunStateGet();
    case kDevPropArchitecture: return ArchitectureFromFeatures(d->processorFeatures);
    case kDevPropBatteryLevel: {
      wce::SYSTEM_POWER_STATUS_EX2 status;
      if (!PowerStatus(&status)) return 0;
      return status.ACLineStatus == wce::AC_LINE_ONLINE ? -1 : status.BatteryLifePercent;
    }
    case kDevPropSoftKeyBLeft: return wince_services.KeyboardAbsToReal(kKeySoftB) == kKeyLeftSoftKey ? 1 : 0;
    case kDevPropMainsPower: {
      wce::SYSTEM_POWER_STATUS_EX2 status;
      if (!PowerStatus(&status)) return 0;
      return status.ACLineStatus == wce::AC_LINE_ONLINE ? 1 : 0;
    }
    case kDevPropOsVersion: {
      wce::OSVERSIONINFOW version;
      if (!Version(&version)) return 0;
      return static_cast<int>((version.dwMajorVersion << 16) + version.dwMinorVersion);
    }
    case kDevPropVfp: {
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
      uint32_t length = kShortTextBytes;
      if (!SimReadImsi(d->simText, &length)) d->simText[0] = 0;
      return d->simText;
    }
    default: WinceRefuse(kErrDevice); return "";
  }
}
// No CPU facts yet: the converters keep to the base instructions.
int HostPlatformCpuHasVectorUnit() { return 0; }
// The system is asked at most every half second, however often the application asks.
void HostDeviceKeepAwake(int, int) {
  WinceActivityState* a = WinceActivityStateGet();
  int64_t now = WinceNowMs();
  if (now - a->keepAwakeTime < kKeepAwakeEveryMs) return;
  wce::SetSystemPowerState(nullptr, wce::POWER_STATE_ON, 0);
  a->keepAwakeTime = now;
}
void HostDeviceNotify(int kind, int value) { wince_services.DeviceNotify(kind, value); }

// A message box on the main window; the text and as much of its button line as fits in 1023
// bytes, as UTF-8.
int HostErrorPrompt(int choiceSet, const char* text) {
  if (choiceSet < 0 || choiceSet > 2) return 1;
  const PromptRow& row = kPromptRows[choiceSet];
  char message[kPromptBytes];
  uint32_t used = AppendCut(message, 0, text ? text : "", kPromptBytes - 1);
  AppendCut(message, used, row.buttons, kPromptBytes - 1);
  wce::WCHAR wide[kPromptBytes];
  if (Utf8ToUtf16(message, -1, wide, kPromptBytes) < 0) wide[kPromptBytes - 1] = 0;
  static const char kCaption[] = "Velmora v4.4.3 [269633]";
  wce::WCHAR caption[sizeof kCaption];
  wce::mbstowcs(caption, kCaption, sizeof kCaption);
  int button = wce::MessageBoxW(WinceEntryStateGet()->mainWindow, wide, caption, row.style);
  return PromptAnswer(choiceSet, button);
}
void HostDebugPrint(const char* text) {
  if (!text) return;
  // A longer text is cut to what fits before the terminator.
  wce::WCHAR wide[kDebugUnits] = {};
  Utf8ToUtf16(text, -1, wide, kDebugUnits - 1);
  wce::OutputDebugStringW(wide);
}
void HostExit(int status) {
  WriteExitStatus(status);
  exit(status);
}
// No crash capture in this host: nothing to write, no crash log.
void HostCrashWrite(int, const char*, uint32_t) {}
int HostCrashLogCreate(const char*) { return -1; }
void HostCrashLogClose(int) {}
void HostCrashExit(int status) { _Exit(status); }
uint32_t HostRandomWord() {
  wce::HCRYPTPROV provider = CryptoProvider();
  uint32_t word = 0;
  if (!provider || !wce::CryptGenRandom(provider, sizeof word, reinterpret_cast<wce::BYTE*>(&word))) return 0;
  return word;
}

int CryptoRsaVerify(const uint8_t* signature, int signatureLength, const uint8_t* hash, int hashLength,
                        const uint8_t* modulus, int modulusLength, const uint8_t* exponent, int exponentLength) {
  // The hash object takes a SHA-1 value, and the key's exponent is one 32-bit word (leading
  // zero bytes aside): anything else cannot be the checked key and hash.
  if (!signature || !hash || !modulus || !exponent || signatureLength <= 0 || modulusLength <= 0 ||
      exponentLength <= 0 || hashLength != static_cast<int>(kSha1Bytes)) {
    return 1;
  }
  int skip = 0;
  while (skip < exponentLength - 4 && exponent[skip] == 0) ++skip;
  if (exponentLength - skip > 4) return 1;
  uint32_t e = 0;
  for (int i = skip; i < exponentLength; ++i) e = (e << 8) | exponent[i];
  if (modulusLength > 0x7FFFFFFF - 20) return 1;

  wce::HCRYPTPROV provider = CryptoProvider();
  if (!provider) return 1;
  uint8_t* reversedSignature = static_cast<uint8_t*>(malloc(static_cast<size_t>(signatureLength)));
  uint8_t* blob = static_cast<uint8_t*>(malloc(static_cast<size_t>(modulusLength) + 20));
  int result = 1;
  wce::HCRYPTHASH hashObject = 0;
  wce::HCRYPTKEY key = 0;
  if (reversedSignature && blob) {
    for (int i = 0; i < signatureLength; ++i) reversedSignature[i] = signature[signatureLength - 1 - i];
    wce::BLOBHEADER header = {wce::PUBLICKEYBLOB, wce::CUR_BLOB_VERSION, 0, wce::CALG_RSA_SIGN};
    wce::RSAPUBKEY rsa = {wce::RSA1_MAGIC, static_cast<wce::DWORD>(modulusLength) * 8, e};
    memcpy(blob, &header, sizeof header);
    memcpy(blob + sizeof header, &rsa, sizeof rsa);
    for (int i = 0; i < modulusLength; ++i) blob[20 + i] = modulus[modulusLength - 1 - i];
    if (wce::CryptCreateHash(provider, wce::CALG_SHA1, 0, 0, &hashObject) &&
        wce::CryptSetHashParam(hashObject, wce::HP_HASHVAL, hash, 0) &&
        wce::CryptImportKey(provider, blob, static_cast<wce::DWORD>(modulusLength) + 20, 0, 0, &key)) {
      if (wce::CryptVerifySignatureW(hashObject, reversedSignature, static_cast<wce::DWORD>(signatureLength), key,
                                     nullptr, 0)) {
        result = 0;
      } else if (wce::GetLastError() == wce::NTE_BAD_SIGNATURE) {
        wce::SetLastError(wce::ERROR_SUCCESS);
      }
    }
  }
  if (key) wce::CryptDestroyKey(key);
  if (hashObject) wce::CryptDestroyHash(hashObject);
  free(blob);
  free(reversedSignature);
  return result;
}
int HostExec(const char* path, int exitAfter) { return LaunchPath(path, exitAfter); }
// One call per extension of this host's own.
void HostPlatformExtensionsRegister() {
  ExtRegisterOSReadString();
  ExtRegisterLocation();
  ExtRegisterContacts();
}

namespace {

// Says why the program's folder cannot be used, once a process: the File module's start, the
// drive set-up and the exit status each ask for the folder.
void FolderRefused(const char* text) {
  WinceEntryState* entry = WinceEntryStateGet();
  if (entry->folderReported) return;
  entry->folderReported = 1;
  wince_services.ReportError("%s", text);
}

}  // namespace

// The data folder: the executable's folder, in the system's narrow text. The path is asked
// with room for the longest the system has; only a folder that does not fit the data folder's
// limit, or a path the system had to cut (its folder may be longer), is refused.
int HostPlatformCurrentFolder(char* out, uint32_t size) {
  if (!out || size == 0) return 1;
  out[0] = 0;
  wce::WCHAR path[kModulePathUnits];
  wce::DWORD units = wce::GetModuleFileNameW(nullptr, path, kModulePathUnits);
  if (units == 0) {
    FolderRefused("Can't find the program's folder: the system names no path for it");
    return 1;
  }
  if (units >= kModulePathUnits) {
    char text[96];
    StrNPrintf(text, sizeof text, "Can't find the program's folder: its path is longer than %u characters",
               kModulePathUnits - 1);
    FolderRefused(text);
    return 1;
  }
  // The system's narrow text takes one byte a unit.
  char narrow[kModulePathUnits + 1];
  size_t bytes = wce::wcstombs(narrow, path, kModulePathUnits);
  narrow[bytes < kModulePathUnits ? bytes : kModulePathUnits] = 0;
  uint32_t cut = 0;
  for (uint32_t i = 0; narrow[i]; ++i) {
    if (narrow[i] == '\\') cut = i;
  }
  narrow[cut] = 0;
  uint32_t limit = size - 1 < kFolderLimit ? size - 1 : kFolderLimit;
  if (cut > limit) {
    char text[kModulePathUnits + 96];
    StrNPrintf(text, sizeof text, "Can't use the program's folder %s: it is longer than %u characters", narrow, limit);
    FolderRefused(text);
    return 1;
  }
  for (uint32_t i = 0; i <= cut; ++i) out[i] = narrow[i];
  return 0;
}

// No writability test: ram:// is the data folder whatever it allows.
int HostPlatformFolderWritable(const char*) { return 1; }
const char* HostPlatformHomeFolder() { return nullptr; }
// This build always has its window: N7Q_HEADLESS is not read.
int HostPlatformHeadlessRequested() { return 0; }
// The whole instruction cache, whatever range is named.
int HostPlatformCacheFlush(void*, uint32_t) {
  return wce::FlushInstructionCache(wce::GetCurrentProcess(), nullptr, 0) ? 0 : 1;
}
