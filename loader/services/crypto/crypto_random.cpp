#include "crypto/crypto.h"
#include "host/host_platform.h"

// Apart from the rest of the module so that only its users need the host's random source.
N7Q_APPCALL uint32_t n7qCryptoRandom() { return HostRandomWord(); }
