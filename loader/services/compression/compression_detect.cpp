#include "compression/compression_detect.h"

namespace {

enum : uint8_t {
  kGzipMagic0 = 0x1F,
  kGzipMagic1 = 0x8B,
  kGzipMethodDeflate = 8,
  kGzipFlagHeaderCrc = 0x02,
  kGzipFlagExtra = 0x04,
  kGzipFlagName = 0x08,
  kGzipFlagComment = 0x10,
  kGzipFlagsReserved = 0xE0,
};

// Bytes of the application image magic in file order ("ZV9K"). Such a header can also
// pass the LZMA-alone test (properties 0x5A, a dictionary of 0x4B3956 and zero bytes
// 9-12 for architecture 0 without FPU), so it is looked for first.
const uint8_t kImageMagic[4] = {0x5A, 0x56, 0x39, 0x4B};

uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int IsZlibHeader(uint8_t b0, uint8_t b1) {
  return (b0 & 0x0F) == 8 && (b0 >> 4) <= 7 && (b1 & 0x20) == 0 && (b0 * 256u + b1) % 31 == 0;
}

int StartsWithImageMagic(const uint8_t* bytes, uint32_t count) {
  if (count < 4) return 0;
  for (int i = 0; i < 4; ++i)
    if (bytes[i] != kImageMagic[i]) return 0;
  return 1;
}

}  // namespace

CompressionKind CompressionDetectPrefix(const uint8_t* bytes, uint32_t count) {
  if (count < 2) return kCompressionRaw;
  if (bytes[0] == kGzipMagic0 && bytes[1] == kGzipMagic1) return kCompressionGzip;
  if (IsZlibHeader(bytes[0], bytes[1])) return kCompressionZlib;
  return kCompressionDetect;
}

int CompressionIsLzmaAloneHeader(const uint8_t* bytes, uint32_t count) {
  if (count < kLzmaAloneHeaderSize) return 0;
  if (bytes[0] > kLzmaMaxProperties) return 0;
  if (ReadLe32(bytes + 1) > kLzmaMaxDictionary) return 0;
  // Only a known size below 4 GB: an unknown size (all ones) is not taken as LZMA.
  if (ReadLe32(bytes + 9) != 0) return 0;
  return 1;
}

uint64_t CompressionLzmaAloneSize(const uint8_t* header) {
  return uint64_t(ReadLe32(header + 5)) | uint64_t(ReadLe32(header + 9)) << 32;
}

CompressionKind CompressionDetect(const uint8_t* bytes, uint32_t count) {
  CompressionKind prefix = CompressionDetectPrefix(bytes, count);
  if (prefix != kCompressionDetect) return prefix;
  if (StartsWithImageMagic(bytes, count)) return kCompressionRaw;
  if (CompressionIsLzmaAloneHeader(bytes, count)) return kCompressionLzma;
  return kCompressionRaw;
}

int32_t CompressionGzipHeaderLength(const uint8_t* data, uint32_t count) {
  // ID1 ID2 CM FLG, then MTIME (4), XFL and OS.
  if (count < 10) return -1;
  if (data[0] != kGzipMagic0 || data[1] != kGzipMagic1) return -1;
  if (data[2] != kGzipMethodDeflate) return -1;
  uint8_t flags = data[3];
  if (flags & kGzipFlagsReserved) return -1;
  uint32_t at = 10;
  if (flags & kGzipFlagExtra) {
    if (count - at < 2) return -1;
    uint32_t extra = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8;
    at += 2;
    if (count - at < extra) return -1;
    at += extra;
  }
  const uint8_t textFlags[2] = {kGzipFlagName, kGzipFlagComment};
  for (uint8_t flag : textFlags) {
    if (!(flags & flag)) continue;
    while (at < count && data[at] != 0) ++at;
    if (at == count) return -1;
    ++at;  // the NUL
  }
  if (flags & kGzipFlagHeaderCrc) {
    if (count - at < 2) return -1;
    at += 2;
  }
  return int32_t(at);
}
