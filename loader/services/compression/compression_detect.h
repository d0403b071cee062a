// Stream format detection and the gzip member header, kept free of stream state so that
// they can be checked (and fuzzed) on plain byte arrays.
#pragma once

#include <stdint.h>

enum CompressionKind : int32_t {
  kCompressionDetect = 0,  // open argument only
  kCompressionRaw = 1,
  kCompressionZlib = 2,
  kCompressionGzip = 3,
  kCompressionLzma = 4,
};

enum : uint32_t {
  kLzmaAloneHeaderSize = 13,  // 5 property bytes, then the 64-bit uncompressed size
  kLzmaMaxProperties = 225,
  kLzmaMaxDictionary = 0x900000,
};

// Classifies the first bytes of a stream from the first two; kCompressionDetect means
// "neither gzip nor zlib: look at 13 bytes".
CompressionKind CompressionDetectPrefix(const uint8_t* bytes, uint32_t count);
// Classifies the first bytes of a stream (at most 13 are looked at): gzip, zlib, an
// LZMA-alone header of known size, or raw. A plain application image is always raw.
CompressionKind CompressionDetect(const uint8_t* bytes, uint32_t count);
// 1 when bytes 0-12 are an LZMA-alone header this loader accepts.
int CompressionIsLzmaAloneHeader(const uint8_t* bytes, uint32_t count);
// The uncompressed size of an LZMA-alone header (bytes 5-12, little-endian).
uint64_t CompressionLzmaAloneSize(const uint8_t* header);

// Length of the gzip member header at the start of data when it parses completely within
// count bytes (magic, method 8, no reserved flags, the optional fields); -1 otherwise.
int32_t CompressionGzipHeaderLength(const uint8_t* data, uint32_t count);
