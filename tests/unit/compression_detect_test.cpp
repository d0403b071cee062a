// Format detection and the gzip member header parser, on byte arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compression/compression_detect.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One input and its expected kind; the text labels the row in failure messages.
struct DetectRow {
  const char* what;
  Bytes bytes;
  CompressionKind kind;
};

// The zlib rows turn on the first two bytes: read big-endian they must divide by 31, as 0x789C =
// 996 * 31 does. 0x8898 and 0x78BB divide too, so only the window size and the dictionary bit
// reject them. The LZMA-alone rows hold a properties byte, four bytes of dictionary size and eight
// of unpacked size, both little-endian; pairs such as 225 and 226 sit on either side of a limit.
const DetectRow kDetectRows[] = {
    {"empty", {}, kCompressionRaw},
    {"one byte", {0x1F}, kCompressionRaw},
    {"gzip magic", {0x1F, 0x8B}, kCompressionGzip},
    {"zlib default", {0x78, 0x9C}, kCompressionZlib},
    {"zlib best", {0x78, 0xDA}, kCompressionZlib},
    {"zlib fastest", {0x78, 0x01}, kCompressionZlib},
    {"zlib 256-byte window", {0x08, 0x1D}, kCompressionZlib},
    {"zlib window 15 bits+1", {0x88, 0x98}, kCompressionRaw},  // b0 >> 4 = 8
    {"zlib with preset dictionary bit", {0x78, 0xBB}, kCompressionRaw},
    {"zlib bad check", {0x78, 0x9D}, kCompressionRaw},
    {"method 7", {0x77, 0x9C}, kCompressionRaw},
    {"lzma-alone lc3 lp0 pb2, 8 MB, size 4096",
     {0x5D, 0x00, 0x00, 0x80, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
     kCompressionLzma},
    {"lzma-alone properties 225", {225, 0, 0, 1, 0, 5, 0, 0, 0, 0, 0, 0, 0}, kCompressionLzma},
    {"lzma-alone properties 226", {226, 0, 0, 1, 0, 5, 0, 0, 0, 0, 0, 0, 0}, kCompressionRaw},
    {"lzma-alone dictionary 0x900000", {0x5D, 0x00, 0x00, 0x90, 0x00, 1, 0, 0, 0, 0, 0, 0, 0}, kCompressionLzma},
    {"lzma-alone dictionary 0x900001", {0x5D, 0x01, 0x00, 0x90, 0x00, 1, 0, 0, 0, 0, 0, 0, 0}, kCompressionRaw},
    {"lzma-alone unknown size", {0x5D, 0, 0, 0x80, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kCompressionRaw},
    {"lzma-alone size of 4 GB", {0x5D, 0, 0, 0x80, 0, 0, 0, 0, 0, 1, 0, 0, 0}, kCompressionRaw},
    {"lzma-alone cut to 12 bytes", {0x5D, 0, 0, 0x80, 0, 0, 0x10, 0, 0, 0, 0, 0}, kCompressionRaw},
    {"plain image, architecture 0, no FPU", {0x5A, 0x56, 0x39, 0x4B, 0, 0x0A, 4, 0, 0, 0, 0, 0, 0}, kCompressionRaw},
    {"plain image, old ABI form", {0x5A, 0x56, 0x39, 0x4B, 0x05, 0x10, 0, 0, 0, 0, 0, 0, 0}, kCompressionRaw},
    {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'}, kCompressionRaw},
};

TEST(CompressionDetectTest, Table) {
  for (const DetectRow& row : kDetectRows) {
    SCOPED_TRACE(row.what);
    // The empty row passes length 0 with a pointer that may be null, so the length has to be
    // looked at before any byte is.
    EXPECT_EQ(CompressionDetect(row.bytes.data(), uint32_t(row.bytes.size())), row.kind);
  }
}

TEST(CompressionDetectTest, ImageMagicAloneWouldPassTheLzmaRules) {
  // The reason the image magic is looked for before the LZMA-alone test.
  Bytes image = {0x5A, 0x56, 0x39, 0x4B, 0, 0x0A, 4, 0, 0, 0, 0, 0, 0};
  // Read as LZMA-alone, the image has properties 0x5A = 90, dictionary size 0x4B3956 and unpacked
  // size 0x40A, all within the limits the table pins.
  EXPECT_EQ(CompressionIsLzmaAloneHeader(image.data(), 13), 1);
  EXPECT_EQ(CompressionDetect(image.data(), 13), kCompressionRaw);
}

TEST(CompressionDetectTest, LzmaSizeIsLittleEndian64) {
  Bytes h = {0x5D, 0, 0, 0x80, 0, 0x78, 0x56, 0x34, 0x12, 0x01, 0, 0, 0x80};
  // The size starts at offset 5, after the properties and dictionary size. No length is passed, so
  // the caller must supply all 13 bytes. The set top byte shows that the upper half is kept.
  EXPECT_EQ(CompressionLzmaAloneSize(h.data()), 0x8000000112345678ull);
}

// A gzip header with every optional field: FEXTRA "ab", FNAME "n", FCOMMENT "cc", FHCRC.
Bytes FullHeader() {
  // Flags 0x1E are the four optional fields together. The length adds up as 10 fixed bytes, 2 + 2
  // for the extra field, 2 for the name, 3 for the comment and 2 for the checksum, 21 in all.
  return {0x1F, 0x8B, 8, 0x1E, 1, 2, 3, 4, 0, 3, 2, 0, 'a', 'b', 'n', 0, 'c', 'c', 0, 0x12, 0x34};
}

// The expected length is the offset of the first byte after the header, or -1 for a header that is
// refused.
struct GzipRow {
  const char* what;
  Bytes header;
  int32_t length;
};

const GzipRow kGzipRows[] = {
    {"minimal", {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3}, 10},
    {"FTEXT only", {0x1F, 0x8B, 8, 0x01, 0, 0, 0, 0, 0, 3}, 10},
    {"FNAME", {0x1F, 0x8B, 8, 0x08, 0, 0, 0, 0, 0, 3, 'f', '.', 'b', 0}, 14},
    {"empty FNAME", {0x1F, 0x8B, 8, 0x08, 0, 0, 0, 0, 0, 3, 0}, 11},
    {"FCOMMENT", {0x1F, 0x8B, 8, 0x10, 0, 0, 0, 0, 0, 3, 'x', 0}, 12},
    {"FEXTRA empty", {0x1F, 0x8B, 8, 0x04, 0, 0, 0, 0, 0, 3, 0, 0}, 12},
    {"FEXTRA 0x0102 long",
     [] {
       // The extra field's length is little-endian: 02 01 means 0x102 = 258. Read the other way
       // round it would be 513, more than the data holds.
       Bytes h = {0x1F, 0x8B, 8, 0x04, 0, 0, 0, 0, 0, 3, 0x02, 0x01};
       h.resize(h.size() + 0x102, 'e');
       return h;
     }(),
     12 + 0x102},
    {"FHCRC", {0x1F, 0x8B, 8, 0x02, 0, 0, 0, 0, 0, 3, 0xAA, 0xBB}, 12},
    {"all fields", FullHeader(), 21},
    {"NUL inside FEXTRA is data", {0x1F, 0x8B, 8, 0x0C, 0, 0, 0, 0, 0, 3, 1, 0, 0, 'n', 0}, 15},
    {"bad magic", {0x1F, 0x8C, 8, 0, 0, 0, 0, 0, 0, 3}, -1},
    {"method 7", {0x1F, 0x8B, 7, 0, 0, 0, 0, 0, 0, 3}, -1},
    {"reserved flag 0x20", {0x1F, 0x8B, 8, 0x20, 0, 0, 0, 0, 0, 3}, -1},
    {"reserved flag 0x80", {0x1F, 0x8B, 8, 0x80, 0, 0, 0, 0, 0, 3}, -1},
    {"FNAME without NUL", {0x1F, 0x8B, 8, 0x08, 0, 0, 0, 0, 0, 3, 'a', 'b'}, -1},
    {"FEXTRA longer than the data", {0x1F, 0x8B, 8, 0x04, 0, 0, 0, 0, 0, 3, 0xFF, 0xFF, 1, 2}, -1},
};

TEST(CompressionGzipHeaderTest, Table) {
  for (const GzipRow& row : kGzipRows) {
    SCOPED_TRACE(row.what);
    // A copy, because the table is constant and bytes are appended below.
    Bytes data = row.header;
    EXPECT_EQ(CompressionGzipHeaderLength(data.data(), uint32_t(data.size())), row.length);
    // Refused rows must stop here, since the appended bytes could complete them: the zero at their
    // end would terminate the open name "ab" and give a length of 16.
    if (row.length < 0) continue;
    // Deflate data after the header does not change where the header ends.
    data.insert(data.end(), {0x4B, 0x4C, 0x02, 0x00});
    EXPECT_EQ(CompressionGzipHeaderLength(data.data(), uint32_t(data.size())), row.length);
  }
}

// Cuts each valid header at every shorter length, from 0 up to one byte short. The result is the
// same -1 as for a malformed header, so a caller cannot tell the two apart by it.
TEST(CompressionGzipHeaderTest, EveryCutHeaderIsIncomplete) {
  for (const GzipRow& row : kGzipRows) {
    if (row.length < 0) continue;
    SCOPED_TRACE(row.what);
    // The vector still holds the full header, so a parser that read past the given length would
    // find the remaining bytes and return a length instead of -1.
    for (int32_t n = 0; n < row.length; ++n)
      EXPECT_EQ(CompressionGzipHeaderLength(row.header.data(), uint32_t(n)), -1) << "cut at " << n;
  }
}

}  // namespace
