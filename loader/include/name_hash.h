// NameHash: the hash that names settings and extensions (part of the application interface,
// so it must stay bit for bit). Bytes count as signed 8-bit values, so 0x80-0xFF add -128..-1.
#pragma once

#include <stdint.h>

// Continues a hash over more text with 'A'-'Z' folded to lower case; a setting's hash is
// NameHashContinue(NameHash(section), key).
constexpr uint32_t NameHashContinue(uint32_t h, const char* text) {
  if (!text) return h;
  for (; *text; ++text) {
    int32_t c = static_cast<int8_t>(*text);
    if (c >= 'A' && c <= 'Z') c += 32;
    h = h * 33u + static_cast<uint32_t>(c);
  }
  return h;
}

enum : uint32_t { kNameHashSeed = 5381 };

constexpr uint32_t NameHash(const char* text) { return NameHashContinue(kNameHashSeed, text); }

// The same rule without case folding (image symbols and export slot names).
constexpr uint32_t NameHashExact(const char* text) {
  uint32_t h = kNameHashSeed;
  if (!text) return h;
  for (; *text; ++text) h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*text)));
  return h;
}
