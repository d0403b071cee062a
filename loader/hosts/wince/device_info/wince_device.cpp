// The device's facts: the language and architecture tables and the kept crypto provider.
#include "device_info/wince_device.h"

namespace {

WinceDeviceState device_state;

// Primary language (low 10 bits) -> language number; the two with a sub-language rule and
// Serbo-Croatian are decided in LanguageIdMap.
struct LanguageRow {
  uint16_t primary;
  uint8_t number;
};
const LanguageRow kLanguages[] = {
    {0x01, 33}, {0x02, 39}, {0x03, 41}, {0x05, 10}, {0x06, 11}, {0x07, 3},  {0x08, 22}, {0x09, 1},
    {0x0A, 4},  {0x0B, 12}, {0x0C, 2},  {0x0D, 47}, {0x0E, 13}, {0x0F, 27}, {0x10, 5},  {0x11, 23},
    {0x12, 26}, {0x14, 14}, {0x15, 15}, {0x16, 6},  {0x18, 64}, {0x19, 16}, {0x1B, 18}, {0x1C, 31},
    {0x1D, 20}, {0x1E, 29}, {0x1F, 8},  {0x20, 74}, {0x21, 49}, {0x22, 21}, {0x23, 37}, {0x24, 19},
    {0x25, 42}, {0x26, 55}, {0x27, 56}, {0x29, 43}, {0x2A, 76}, {0x2B, 34}, {0x2C, 35}, {0x2D, 4},
    {0x2F, 57}, {0x36, 30}, {0x37, 45}, {0x39, 48}, {0x3E, 58}, {0x3F, 52}, {0x41, 67}, {0x43, 75},
    {0x45, 38}, {0x46, 63}, {0x47, 46}, {0x49, 69}, {0x4A, 70}, {0x4B, 51}, {0x4C, 59}, {0x4E, 60},
    {0x50, 62}, {0x52, 77}, {0x55, 40}, {0x56, 6},
};
// Serbian in Latin and Cyrillic script, which share Croatian's primary id.
const uint16_t kSerbianIds[] = {0x081A, 0x0C1A, 0x141A, 0x181A, 0x1C1A};

// The processor feature masks (bits 1-7) whose architecture is named outright.
struct ArchitectureRow {
  uint32_t mask;
  int architecture;
};
const ArchitectureRow kArchitectures[] = {
    {0x02, 1}, {0x22, 0}, {0x26, 3}, {0x2E, 5}, {0x66, 4}, {0xA6, 3}, {0xE6, 4},
};

}  // namespace

WinceDeviceState* WinceDeviceStateGet() { return &device_state; }

int LanguageIdMap(wce::LANGID id) {
  uint16_t primary = id & 0x3FF, sub = id >> 10;
  if (primary == 0x04) return sub == 2 ? 24 : 25;
  if (primary == 0x13) return sub == 2 ? 28 : 7;
  if (primary == 0x1A) {
    for (uint16_t serbian : kSerbianIds)
      if (id == serbian) return 17;
    return 9;
  }
  for (const LanguageRow& row : kLanguages)
    if (row.primary == primary) return row.number;
  return 0;
}

int ArchitectureFromFeatures(uint32_t features) {
  uint32_t m = features & 0xFE;
  for (const ArchitectureRow& row : kArchitectures)
    if (row.mask == m) return row.architecture;
  if (m & 0x08) return 5;
  if (!(m & 0x04)) return 0;
  if (!(m & 0x40)) return 3;
  return 4;
}

wce::HCRYPTPROV CryptoProvider() {
  if (device_state.cryptoProvider == 0) {
    wce::HCRYPTPROV provider = 0;
    if (wce::CryptAcquireContextW(&provider, nullptr, nullptr, wce::PROV_RSA_FULL, wce::CRYPT_VERIFYCONTEXT)) {
      device_state.cryptoProvider = provider;
    }
  }
  return device_state.cryptoProvider;
}
