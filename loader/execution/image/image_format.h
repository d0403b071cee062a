// The application image format: the 64-byte header, the optional extension, and the checks
// that every size and offset must pass before anything is allocated for the image.
#pragma once

#include <stdint.h>

#include "export_slots.h"

enum : uint32_t {
  kImageMagic = 0x4B39565A,  // "ZV9K"
  kImageHeaderSize = 64,
  kImageNoSignature = 0xFFFFFFFF,
  kImageOldFormLinkBase = 0x8000,
  kImageStubCount = N7Q_SLOT_COUNT,  // one import stub per export slot
  kImageDynamicCallbackBytes = 8192,
  kImageMaxStubArea = kImageStubCount * 20 + kImageDynamicCallbackBytes,
};

// A failed check: a ReportError format and its arguments (words: %u, %d, %s, %p), at most eight.
struct ImageFault {
  const char* format;
  uintptr_t args[8];
};

// The header's fields as stored (reserved fields dropped).
struct ImageHeader {
  uint32_t magic;
  uint32_t abiVersion;
  uint8_t architecture;
  uint8_t needsFpu;
  uint32_t sectionsSize;
  uint32_t codeDataBytes;
  uint32_t memorySize;
  uint32_t signatureSize;
  uint32_t entryOffset;
  uint32_t configOffset;
  uint32_t configLength;
  uint32_t linkBase;
  uint32_t trailerPresent;
  uint32_t trailerLength;
};

// The ABI version word decoded.
struct ImageAbi {
  uint8_t oldForm;   // byte 2 of the word is 0
  uint32_t major;    // old form: the whole word shifted right by 12 (up to 20 bits)
  uint8_t minor;
  uint8_t revision;  // current form only
};

// What the loader derives from header and extension: where every part of the plain byte
// sequence lies and how big the blocks are.
struct ImageLayout {
  ImageAbi abi;
  uint32_t linkBase;          // effective (old-form images below 1.5 use 0x8000)
  uint32_t extensionLength;   // 0 when there is none, else at most 8
  uint32_t codePartSize;      // 0 = not split
  uint32_t extensionEnd;      // offset just past the extension bytes read
  uint32_t sectionsOffset;
  uint32_t codeDataOffset;
  uint32_t signatureOffset;
  uint32_t fileEnd;           // end of the plain byte sequence
  uint32_t imagePartSize;     // bytes of the code block that hold the image (or code part)
  uint32_t dataPartSize;      // bytes of the data block (split images), else 0
  uint8_t hasSignature;
  uint8_t hasTrailer;
};

// Inline: the relocation and binding loops make one call per word otherwise.
inline uint32_t ImageLoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t ImageLoadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void ImageStoreU32(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  p[2] = uint8_t(value >> 16);
  p[3] = uint8_t(value >> 24);
}
inline void ImageStoreU16(uint8_t* p, uint16_t value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
}

// Decodes the 64 header bytes (no checks).
void ImageHeaderDecode(const uint8_t* bytes, ImageHeader* header);
ImageAbi ImageAbiDecode(uint32_t abiVersion);
// True when the image carries the extension (ABI 4.10 or later, current form).
bool ImageHasExtension(const ImageAbi& abi);
// Magic and the old-form compatibility rule; 0 ok, 1 with fault filled.
int ImageHeaderCheck(const ImageHeader& header, ImageFault* fault);
// Extension bytes after its length word: how many to read into codePartSize.
uint32_t ImageExtensionTailBytes(uint32_t extensionLength);
// Every size and offset check, in file order; fills layout. extensionLength and
// codePartSize as read (both 0 without an extension). stubArea: ImageStubTableSize.
int ImageLayoutCheck(const ImageHeader& header, uint32_t extensionLength, uint32_t codePartSize,
                     uint32_t stubArea, ImageLayout* layout, ImageFault* fault);
