// SHA-1 (FIPS 180-1) over a caller-held context.
#pragma once

#include <stdint.h>

struct Sha1Context {
  uint32_t h[5];
  uint32_t bitsLow;   // message length in bits, low and high words
  uint32_t bitsHigh;
  uint8_t block[64];  // the bytes of the incomplete block
};

enum : uint32_t { kSha1DigestBytes = 20 };

// Initial chaining values, length 0.
void Sha1Reset(Sha1Context* context);
// Hashes length more bytes.
void Sha1Feed(Sha1Context* context, const uint8_t* data, uint32_t length);
// Pads, writes the 20-byte digest and leaves the context spent (reset it to reuse).
void Sha1Final(Sha1Context* context, uint8_t* digest);
// Overwrites the whole context with zeros.
void Sha1Wipe(Sha1Context* context);
