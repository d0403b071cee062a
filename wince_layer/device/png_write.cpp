// A PNG file is the signature and three chunks here: IHDR (size, 8-bit RGB), one IDAT holding
// the zlib stream of the rows (each led by filter byte 0) and IEND; each chunk is its length,
// type, body and the CRC-32 of type and body.
#include "png_write.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include <zlib.h>

namespace {

void PutBig32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t>* file, const char type[4], const std::vector<uint8_t>& body) {
  PutBig32(file, static_cast<uint32_t>(body.size()));
  size_t typed = file->size();
  file->insert(file->end(), type, type + 4);
  file->insert(file->end(), body.begin(), body.end());
  uLong crc = crc32(0L, file->data() + typed, static_cast<uInt>(file->size() - typed));
  PutBig32(file, static_cast<uint32_t>(crc));
}

}  // namespace

bool PngWriteRgb(const char* path, int width, int height, const uint8_t* rgb, std::string* error) {
  if (width <= 0 || height <= 0 || width > 0x4000 || height > 0x4000) {
    *error = "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is not written";
    return false;
  }
  size_t row = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((row + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), rgb + static_cast<size_t>(y) * row, rgb + static_cast<size_t>(y + 1) * row);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
    *error = "the pixels could not be compressed";
    return false;
  }
  packed.resize(packed_size);

  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> file(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  PutBig32(&header, static_cast<uint32_t>(width));
  PutBig32(&header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // depth 8, RGB, deflate, filters, no interlace
  Chunk(&file, "IHDR", header);
  Chunk(&file, "IDAT", packed);
  Chunk(&file, "IEND", {});

  FILE* out = fopen(path, "wb");
  if (out == nullptr) {
    *error = std::string(path) + ": " + strerror(errno);
    return false;
  }
  bool written = fwrite(file.data(), 1, file.size(), out) == file.size();
  if (fclose(out) != 0) written = false;
  if (!written) *error = std::string(path) + ": the file could not be written";
  return written;
}
