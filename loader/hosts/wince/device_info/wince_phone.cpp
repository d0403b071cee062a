// The SIM manager and TAPI calls behind the phone number and SIM identity properties.
#include "device_info/wince_phone.h"

#include <stdlib.h>
#include <string.h>

namespace {

enum : wce::DWORD {
  kGsmDirectory = 0x7F20,
  kImsiFile = 0x6F07,
  kImsiRecordBytes = 128,
  kTapiVersion = 0x00020000,
  kFirstCapsBytes = 512,
  kMinImsiText = 20,
};

// A capability record read as TAPI asks: 512 bytes first, again with the size it needs.
// Returns the record (malloc'd, the caller frees it) or null.
template <typename Caps, typename Read>
Caps* ReadCaps(Read read) {
  wce::DWORD size = kFirstCapsBytes;
  for (int attempt = 0; attempt < 2; ++attempt) {
    Caps* caps = static_cast<Caps*>(calloc(1, size));
    if (!caps) return nullptr;
    caps->dwTotalSize = size;
    if (read(caps) != 0) {
      free(caps);
      return nullptr;
    }
    if (caps->dwNeededSize <= caps->dwTotalSize) return caps;
    size = caps->dwNeededSize;
    free(caps);
  }
  return nullptr;
}

// The text of a record's variable part, when it lies within what TAPI filled in.
const wce::WCHAR* TextIn(const void* record, wce::DWORD used, wce::DWORD offset, wce::DWORD size,
                         uint32_t* units) {
  if (size < sizeof(wce::WCHAR) || offset > used || size > used - offset || offset % 2 != 0) return nullptr;
  *units = size / sizeof(wce::WCHAR);
  return reinterpret_cast<const wce::WCHAR*>(static_cast<const uint8_t*>(record) + offset);
}

bool IsCellularLine(const wce::LINEDEVCAPS* caps) {
  static const wce::WCHAR kCellular[] = u"Cellular Line";
  uint32_t units = 0;
  const wce::WCHAR* name = TextIn(caps, caps->dwUsedSize, caps->dwLineNameOffset, caps->dwLineNameSize, &units);
  if (!name) return false;
  uint32_t n = 0;
  while (n < units && name[n]) ++n;
  return n == 13 && memcmp(name, kCellular, 13 * sizeof(wce::WCHAR)) == 0;
}

}  // namespace

int SimReadImsiRecord(uint8_t* buffer, uint32_t* size) {
  if (!buffer || !size) return 0;
  wce::HSIM sim = nullptr;
  if (wce::SimInitialize(wce::SIM_INIT_NONE, nullptr, 0, &sim) != wce::S_OK) return 0;
  wce::SIMRECORDINFO info = {};
  info.cbSize = sizeof info;
  int ok = 0;
  bool found = wce::SimGetRecordInfo(sim, kGsmDirectory, &info) == wce::S_OK ||
               wce::SimGetRecordInfo(sim, kImsiFile, &info) == wce::S_OK;
  if (found && wce::SimGetRecordInfo(sim, kImsiFile, &info) == wce::S_OK &&
      info.dwRecordType == wce::SIM_RECORDTYPE_TRANSPARENT) {
    wce::DWORD read = 0;
    if (wce::SimReadRecord(sim, kImsiFile, wce::SIM_RECORDTYPE_TRANSPARENT, 1, buffer, *size, &read) == wce::S_OK) {
      *size = read;
      ok = 1;
    }
  }
  wce::SimDeinitialize(sim);
  return ok;
}

int SimReadImsi(char* buffer, uint32_t* length) {
  if (!buffer || !length || *length < kMinImsiText) return 0;
  uint8_t record[kImsiRecordBytes];
  uint32_t read = sizeof record;
  if (!SimReadImsiRecord(record, &read)) return 0;
  uint32_t capacity = *length;
  memset(buffer, 0, capacity);
  if (read >= capacity / 2 || read < 2) return 0;
  // The count byte names the bytes after it; a card may claim more than it gave.
  uint32_t n = record[0];
  if (n > read - 1) n = read - 1;
  if (n < 1) return 0;
  // The first byte holds one digit in its high half; the terminator always keeps its place.
  uint32_t digits = 0;
  buffer[digits++] = static_cast<char>('0' + (record[1] >> 4));
  for (uint32_t i = 2; i <= n && digits < capacity - 1; ++i) {
    uint8_t halves[2] = {static_cast<uint8_t>(record[i] & 0x0F), static_cast<uint8_t>(record[i] >> 4)};
    for (uint8_t h : halves) {
      if (h != 0x0F && digits < capacity - 1) buffer[digits++] = static_cast<char>('0' + h);
    }
  }
  *length = digits;
  return 1;
}

int TapiReadLineNumber(wce::WCHAR* buffer, uint32_t capacity, uint32_t addressPlusOne) {
  if (!buffer || capacity == 0) return 1;
  wce::HLINEAPP app = 0;
  wce::DWORD devices = 0, version = kTapiVersion;
  wce::LINEINITIALIZEEXPARAMS params = {};
  params.dwTotalSize = sizeof params;
  params.dwOptions = wce::LINEINITIALIZEEXOPTION_USEEVENT;
  if (wce::lineInitializeEx(&app, nullptr, nullptr, u"DuVide_Red", &devices, &version, &params) != 0) return 1;
  int result = 1;
  wce::DWORD cellular = devices;
  wce::DWORD agreed = 0;
  for (wce::DWORD device = 0; device < devices && cellular == devices; ++device) {
    wce::LINEEXTENSIONID extension;
    if (wce::lineNegotiateAPIVersion(app, device, kTapiVersion, kTapiVersion, &agreed, &extension) != 0) continue;
    wce::LINEDEVCAPS* caps = ReadCaps<wce::LINEDEVCAPS>(
        [&](wce::LINEDEVCAPS* c) { return wce::lineGetDevCaps(app, device, agreed, 0, c); });
    if (caps && IsCellularLine(caps)) cellular = device;
    free(caps);
  }
  if (cellular < devices) {
    wce::LINEADDRESSCAPS* caps = ReadCaps<wce::LINEADDRESSCAPS>([&](wce::LINEADDRESSCAPS* c) {
      return wce::lineGetAddressCaps(app, cellular, addressPlusOne - 1, agreed, 0, c);
    });
    if (caps) {
      buffer[0] = 0;
      uint32_t units = 0;
      const wce::WCHAR* address = TextIn(caps, caps->dwUsedSize, caps->dwAddressOffset, caps->dwAddressSize, &units);
      if (address) {
        // The record's text need not end in a terminator: copied bounded, then terminated.
        wce::WCHAR text[64];
        uint32_t n = 0;
        while (n < units && n + 1 < 64 && address[n]) text[n] = address[n], ++n;
        text[n] = 0;
        wce::StringCchCopyW(buffer, capacity, text);
      }
      result = 0;
      free(caps);
    }
  }
  wce::lineShutdown(app);
  return result;
}
