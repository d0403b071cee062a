/*
 * Turns raw header bytes into fields, then into checked offsets and block sizes for the load.
 * ImageHeaderDecode runs first, then ImageHeaderCheck; the extension, if the version has one, is
 * read before ImageLayoutCheck, which needs its values. No state is kept: a check stops at its
 * first failure, fills the caller's fault and returns 1.
 */
#include "image/image_format.h"

namespace {

int Fail(ImageFault* fault, const char* format, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0,
         uintptr_t d = 0) {
  fault->format = format;
  fault->args[0] = a;
  fault->args[1] = b;
  fault->args[2] = c;
  fault->args[3] = d;
  for (int i = 4; i < 8; ++i) fault->args[i] = 0;
  return 1;
}

// a + b, or 1 when the sum leaves 32 bits.
int AddChecked(uint32_t a, uint32_t b, uint32_t* sum) {
  // Comparing with the room left above a avoids a sum that wraps: with a = 0xFFFFFFF0, b = 0xF
  // passes and b = 0x10 fails, leaving *sum as it was.
  if (b > 0xFFFFFFFFu - a) return 1;
  *sum = a + b;
  return 0;
}

}  // namespace


void ImageHeaderDecode(const uint8_t* b, ImageHeader* h) {
  h->magic = ImageLoadU32(b + 0);
  h->abiVersion = ImageLoadU32(b + 4);
  h->architecture = b[10];
  h->needsFpu = b[11];
  h->sectionsSize = ImageLoadU32(b + 16);
  h->codeDataBytes = ImageLoadU32(b + 24);
  h->memorySize = ImageLoadU32(b + 28);
  h->signatureSize = ImageLoadU32(b + 36);
  h->entryOffset = ImageLoadU32(b + 40);
  h->configOffset = ImageLoadU32(b + 44);
  h->configLength = ImageLoadU32(b + 48);
  h->linkBase = ImageLoadU32(b + 52);
  h->trailerPresent = ImageLoadU32(b + 56);
  h->trailerLength = ImageLoadU32(b + 60);
}

ImageAbi ImageAbiDecode(uint32_t v) {
  ImageAbi abi{};
  // 0x00041D01 has 4 in byte 2, so it is 4.29.1; 0x00001005 has 0 there and is old-form 1.5. The
  // old form drops bits 8 to 11, the current form the top byte.
  if ((v >> 16) & 0xFF) {
    abi.major = (v >> 16) & 0xFF;
    abi.minor = uint8_t(v >> 8);
    abi.revision = uint8_t(v);
  } else {
    abi.oldForm = 1;
    abi.major = v >> 12;
    abi.minor = uint8_t(v);
  }
  return abi;
}

bool ImageHasExtension(const ImageAbi& abi) {
  return !abi.oldForm && (abi.major > 4 || (abi.major == 4 && abi.minor >= 10));
}

int ImageHeaderCheck(const ImageHeader& h, ImageFault* fault) {
  if (h.magic != kImageMagic) return Fail(fault, "Invalid N7Q file - incorrect data");
  ImageAbi abi = ImageAbiDecode(h.abiVersion);
  // Only old-form versions can fail here, all but 1.0 to 1.5; a current-form version that is too
  // new just draws a warning from ImageCompatWarnings.
  if (abi.oldForm && (abi.major != 1 || abi.minor > 5))
    return Fail(fault,
                "Application built for N7Q version %d.%d, which is not compatible with current version %d.%d",
                abi.major, abi.minor, 1, 5);
  return 0;
}

uint32_t ImageExtensionTailBytes(uint32_t length) {
  // The length counts its own 4-byte word: 6 leaves 2 bytes to read, 8 leaves 4, and a longer
  // extension still gives 4, as codePartSize is one word.
  if (length <= 4) return 0;
  return length <= 8 ? length - 4 : 4;
}

int ImageLayoutCheck(const ImageHeader& h, uint32_t extensionLength, uint32_t codePartSize,
                     uint32_t stubArea, ImageLayout* out, ImageFault* fault) {
  ImageLayout l{};
  l.abi = ImageAbiDecode(h.abiVersion);
  l.linkBase = (l.abi.oldForm && l.abi.minor != 5) ? uint32_t(kImageOldFormLinkBase) : h.linkBase;
  l.extensionLength = extensionLength > 8 ? 8 : extensionLength;
  l.codePartSize = codePartSize;
  l.extensionEnd = kImageHeaderSize;
  if (ImageHasExtension(l.abi)) l.extensionEnd += 4 + ImageExtensionTailBytes(extensionLength);

  if (h.memorySize % 4 != 0)
    return Fail(fault, "Invalid N7Q file - memorySize %u is not a multiple of %u", h.memorySize, 4);
  if (h.codeDataBytes > h.memorySize)
    return Fail(fault, "Invalid N7Q file - codeDataBytes %u exceeds memorySize %u", h.codeDataBytes,
                h.memorySize);
  if (codePartSize != 0) {
    if (codePartSize % 4 != 0)
      return Fail(fault, "Invalid N7Q file - codePartSize %u is not a multiple of %u", codePartSize, 4);
    if (codePartSize > h.codeDataBytes)
      return Fail(fault, "Invalid N7Q file - codePartSize %u exceeds codeDataBytes %u", codePartSize,
                  h.codeDataBytes);
  }
  l.imagePartSize = codePartSize ? codePartSize : h.memorySize;
  // The checks above give codePartSize <= codeDataBytes <= memorySize, so this cannot wrap. The
  // data block includes the tail past the stored bytes, which the load zero-fills.
  l.dataPartSize = codePartSize ? h.memorySize - codePartSize : 0;
  // The code block also holds the stubs and the callback table, and is rounded up to a page.
  if (l.imagePartSize > 0xFFFFFFFFu - stubArea - 4095)
    return Fail(fault, "Invalid N7Q file - image size %u leaves no room for %u bytes of stubs",
                l.imagePartSize, stubArea);
  // The entry is called through a pointer: bit 0 set selects Thumb state, else ARM, whose
  // instructions lie on words. Either way the first instruction must be stored code.
  uint32_t code = codePartSize ? codePartSize : h.codeDataBytes;
  uint32_t thumb = h.entryOffset & 1;
  uint32_t first = h.entryOffset - thumb;
  if (!thumb && first % 4 != 0)
    return Fail(fault, "Invalid N7Q file - entryOffset %u is not a multiple of %u (ARM entry)", h.entryOffset, 4);
  // Testing first >= code before subtracting keeps the difference from wrapping. With 98 bytes of
  // code, Thumb entry 97 starts at 96 and fits, while ARM entry 96 has only 2 bytes left and
  // fails.
  if (first >= code || code - first < (thumb ? 2u : 4u))
    return Fail(fault, "Invalid N7Q file - entryOffset %u lies outside the %u bytes of code", h.entryOffset, code);

  if (h.configLength != 0 && h.configOffset < l.extensionEnd)
    return Fail(fault, "Invalid N7Q file - configOffset %u lies before the end of the header at %u",
                h.configOffset, l.extensionEnd);
  // The load skips forward to configOffset but never back, so the later position counts. With
  // extensionEnd 72, configOffset 80 and configLength 20 put the sections at 100; both 0 put them
  // at 72.
  uint32_t at = h.configOffset > l.extensionEnd ? h.configOffset : l.extensionEnd;
  if (AddChecked(at, h.configLength, &l.sectionsOffset))
    return Fail(fault, "Invalid N7Q file - configLength %u at offset %u passes 4 GB", h.configLength, at);
  if (AddChecked(l.sectionsOffset, h.sectionsSize, &l.codeDataOffset))
    return Fail(fault, "Invalid N7Q file - sectionsSize %u at offset %u passes 4 GB", h.sectionsSize,
                l.sectionsOffset);
  if (AddChecked(l.codeDataOffset, h.codeDataBytes, &l.signatureOffset))
    return Fail(fault, "Invalid N7Q file - codeDataBytes %u at offset %u passes 4 GB", h.codeDataBytes,
                l.codeDataOffset);
  // Both 0 and 0xFFFFFFFF mean no signature; added as a size, the second would fail the 4 GB
  // check.
  l.hasSignature = h.signatureSize != 0 && h.signatureSize != kImageNoSignature;
  uint32_t end = l.signatureOffset;
  if (l.hasSignature && AddChecked(end, h.signatureSize, &end))
    return Fail(fault, "Invalid N7Q file - signatureSize %u at offset %u passes 4 GB", h.signatureSize,
                l.signatureOffset);
  l.hasTrailer = h.trailerPresent != 0 && h.trailerLength != 0;
  uint32_t trailerAt = end;
  if (l.hasTrailer && AddChecked(end, h.trailerLength, &end))
    return Fail(fault, "Invalid N7Q file - trailerLength %u at offset %u passes 4 GB", h.trailerLength,
                trailerAt);
  // ImageLoad compares this with what the source can still deliver before it allocates the blocks.
  l.fileEnd = end;
  *out = l;
  return 0;
}
