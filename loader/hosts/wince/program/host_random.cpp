// Random roles of loader_wince: random words through CryptoAPI.
#include "host/host_random.h"

#include "device_info/wince_device.h"

uint32_t HostRandomWord() {
  wce::HCRYPTPROV provider = CryptoProvider();
  uint32_t word = 0;
  if (!provider || !wce::CryptGenRandom(provider, sizeof word, reinterpret_cast<wce::BYTE*>(&word))) return 0;
  return word;
}
