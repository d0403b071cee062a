#include "crypto/crypto.h"
#include "error_state.h"
#include "host/host_random.h"

// Apart from the rest of the module so that only its users need the host's random source.
//
// The host answers 0 when its source has failed. A working source gives 0 once in 2^32
// words, so a 0 is asked for once more: two in a row mean the source has failed.
N7Q_APPCALL uint32_t n7qCryptoRandom() {
  uint32_t word = HostRandomWord();
  if (word == 0) word = HostRandomWord();
  if (word == 0) SetError(kErrCrypto, kCryptoErrFailure, kErrorLevelRejected);
  return word;
}
