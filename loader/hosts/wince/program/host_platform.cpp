// Platform roles of loader_wince: the main window made and destroyed with the process's run,
// signature checks through CryptoAPI, the host's own extensions, the data folder and the
// instruction cache.
#include "host/host_platform.h"

#include <string.h>

#include "clib/format.h"
#include "host/host_upcalls.h"
#include "extensions/wince_contacts.h"
#include "device_info/wince_device.h"
#include "program/wince_entry.h"
#include "extensions/wince_location.h"
#include "extensions/wince_text_input.h"
#include <stdlib.h>
#include "clib/strings.h"
#include "window/wince_activity.h"
#include "wince_api.h"
#include "program/wince_launch.h"
#include "program/wince_least.h"
#include "device_info/wince_phone.h"
#include "program/wince_text.h"

namespace {

enum : uint32_t {
  kModulePathUnits = wce::MAX_PATH,
  kFolderLimit = 127,
  kSha1Bytes = 20,
};

}  // namespace

int HostPlatformInit() {
  if (CreateMainWindow() == 0) return 0;
  ReportError("%s", "Couldn't initialize window.");
  DebugBreakIfAttached();
  DestroyMainWindow();
  return 1;
}
void HostPlatformTerminate() {
  DestroyMainWindow();
  WriteExitStatus(0);
}

// No CPU facts yet: the converters keep to the base instructions.
int HostPlatformCpuHasVectorUnit() { return 0; }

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
  ReportError("%s", text);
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
