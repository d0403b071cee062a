#include "image/image_loader.h"

#include "image/sig_key.h"
#include "gl/gl_entries.h"

namespace {

enum : uint32_t { kPage = 4096, kProtRead = 1, kProtWrite = 2, kProtExec = 4 };

uint32_t PageUp(uint32_t n) { return (n + kPage - 1) & ~(kPage - 1); }

void Report(const ImageLoaderHooks* h, const ImageFault& f) { h->report(f.format, f.args); }

void ReportText(const ImageLoaderHooks* h, const char* text) {
  uintptr_t args[8] = {};
  h->report(text, args);
}

void ReportFatal(const ImageLoaderHooks* h, const ImageFault& f) {
  Report(h, f);
  h->debugBreak();
}

void ReportFatalText(const ImageLoaderHooks* h, const char* text) {
  ReportText(h, text);
  h->debugBreak();
}

void Fill(uint8_t* p, uint32_t n, uint8_t value) {
  for (uint32_t i = 0; i < n; ++i) p[i] = value;
}

// Reads length bytes into buffer in chunks, with progress, a yield per chunk and the hash.
// header: the buffer is the raw header, decoded before the progress value is taken from it.
// buffer NULL: the bytes are passed over (not hashed).
int ImageRead(void* buffer, uint32_t length, ImageContext* image, bool header = false) {
  const ImageLoaderHooks* h = image->hooks;
  uint8_t* position = static_cast<uint8_t*>(buffer);
  uint32_t remaining = length;
  while (remaining) {
    uint32_t chunk = remaining < kImageReadChunk ? remaining : uint32_t(kImageReadChunk);
    uint32_t got = image->readCallback(position, chunk, image->readUser);
    if (got != chunk) return 1;
    image->bytesRead += got;
    if (position) position += got;
    remaining -= got;
    if (header) ImageHeaderDecode(static_cast<uint8_t*>(buffer), &image->header);
    if (void (*progress)(int) = h->progressCallback()) progress(ImageProgressValue(image->bytesRead, image->header));
    if (h->yield()) {
      h->setLoadAborted();
      return 1;
    }
  }
  if (buffer && image->hashing && image->sha1 && length) h->sha1Update(image->sha1, buffer, length);
  return 0;
}

ImageBindTarget BindTarget(const ImageContext* image) {
  const ImageLoaderHooks* h = image->hooks;
  ImageBindTarget target{};
  target.codeBase = image->codeBase;
  target.dataBase = image->dataBase;
  target.codePartSize = image->codePartSize;
  target.imagePartSize = image->layout.imagePartSize;
  target.dataPartSize = image->layout.dataPartSize;
  target.linkBase = image->layout.linkBase;
  target.stubTable = image->stubTable;
  target.stubSize = image->stubSize;
  target.deviceArch = h->deviceArchitecture();
  target.buckets = image->importTable;
  target.alloc = h->osAlloc;
  target.release = h->osFree;
  return target;
}

// Reads length bytes of code or data into place (image offset placed), a chunk at a time;
// each chunk is hashed and then rebased while it is still in the cache.
int ImageReadPlaced(uint8_t* buffer, uint32_t length, uint32_t placed, ImageContext* image,
                    const ImageBindTarget& target) {
  for (uint32_t done = 0; done < length;) {
    uint32_t n = length - done < kImageReadChunk ? length - done : uint32_t(kImageReadChunk);
    if (ImageRead(buffer + done, n, image)) return 1;
    done += n;
    if (image->early.end) ImageEarlyApply(target, image->sections, &image->early, placed + done);
  }
  return 0;
}

// Passes over length bytes, one read chunk at a time. Only a signature that will be checked
// needs them (through the hash); otherwise nothing keeps them and the source may seek.
int ImageSkip(uint32_t length, ImageContext* image) {
  static uint8_t scratch[kImageReadChunk];
  bool hashed = image->sha1 && image->hashing && image->layout.hasSignature;
  while (length) {
    uint32_t n = length < kImageReadChunk ? length : uint32_t(kImageReadChunk);
    if (ImageRead(hashed ? scratch : nullptr, n, image)) return 1;
    length -= n;
  }
  return 0;
}

ImageContext* Fail(ImageContext* image) {
  const ImageLoaderHooks* h = image->hooks;
  h->setLoadingImage(nullptr);
  ImageDestroy(image);
  return nullptr;
}

ImageContext* ReadFailed(ImageContext* image) {
  if (!image->hooks->loadAborted()) ReportFatalText(image->hooks, "Invalid N7Q file - read failed");
  return Fail(image);
}

bool ExportTableUsable(const ExportTableDesc* desc) {
  return desc && desc->functions && desc->count == kImageStubCount;
}

// The relocations and imports that can be applied as the code and data arrive (nothing when
// the table for the imports cannot be had now: the bind after the read reports that).
void PlanEarlyBinding(ImageContext* image) {
  const ImageLoaderHooks* h = image->hooks;
  void* (*alloc)(uint32_t) = h->scratchAlloc ? h->scratchAlloc : h->osAlloc;
  const ExportTableDesc* desc = h->exportTable();
  if (ExportTableUsable(desc)) {
    image->importTable = static_cast<ImportBucketTable*>(alloc(sizeof(ImportBucketTable)));
    if (image->importTable) ImportBucketTableBuild(image->importTable, desc->nameHashes);
  }
  ImageBindTarget target = BindTarget(image);
  target.alloc = alloc;
  ImageEarlyPlan(target, image->sections, image->header.sectionsSize, &image->early);
}

int Bind(ImageContext* image) {
  const ImageLoaderHooks* h = image->hooks;
  const ExportTableDesc* desc = h->exportTable();
  if (!ExportTableUsable(desc)) {
    ReportFatalText(h, "Error loading n7q!\n The export table could not be built");
    return 1;
  }
  if (!image->importTable) {
    image->importTable = static_cast<ImportBucketTable*>(h->osAlloc(sizeof(ImportBucketTable)));
    if (!image->importTable) return 1;
    ImportBucketTableBuild(image->importTable, desc->nameHashes);
  }

  uint32_t bridges[kImageStubCount];
  void* missing = reinterpret_cast<void*>(&GLMissingEntry);
  void* noLibrary = reinterpret_cast<void*>(&GLNoLibraryEntry);
  for (uint32_t j = 0; j < kImageStubCount; ++j) {
    uint8_t flags = desc->flags[j];
    int fast = (flags & kSlotFast) && desc->functions[j] != missing && desc->functions[j] != noLibrary;
    bridges[j] = uint32_t(h->bridgeFor(flags & kSlotResultMask, fast, flags & kSlotNoLock));
  }
  ImageStubsWrite(image->stubTable, image->stubSize, desc->functions, bridges);

  ImageBindTarget target = BindTarget(image);
  // The early entries whose words were never read (the part the load zero-fills) come first,
  // as the walk would have taken them.
  if (image->early.end) ImageEarlyApply(target, image->sections, &image->early, 0xFFFFFFFFu);
  if (image->early.slots) h->osFree(image->early.slots);
  image->early.slots = nullptr;
  static ImageBindFault fault;  // a kilobyte of list text: kept off the application's stack
  int rc = ImageSectionsApply(target, image->sections, image->header.sectionsSize, &fault, &image->early);
  h->osFree(image->importTable);
  image->importTable = nullptr;
  if (rc && fault.fault.format) {
    if (fault.textArgument) {
      uintptr_t args[8] = {reinterpret_cast<uintptr_t>(fault.text)};
      h->report(fault.fault.format, args);
      h->debugBreak();
    } else {
      ReportFatal(h, fault.fault);
    }
  }
  return rc;
}

}  // namespace

int ImageProgressValue(uint32_t bytesRead, const ImageHeader& header) {
  uint32_t total = header.sectionsSize + header.codeDataBytes + header.signatureSize + kImageHeaderSize;
  if (total == 0) return 0;
  // 64-bit so that images above 42 MB do not wrap the percentage.
  uint64_t p = uint64_t(bytesRead) * 100 / total;
  uint64_t value = p * 70 / 100;
  return value > 0x7FFFFFFF ? 0x7FFFFFFF : int(value);
}

uint32_t ImageStubTableSize(ImageContext* image) {
  image->stubSize = ImageStubSizeFor(image->hooks->deviceArchitecture());
  return kImageStubCount * image->stubSize + kImageDynamicCallbackBytes;
}

ImageContext* ImageLoad(const char* path, ImageReadCallback readCallback, void* readUser, int bindImports,
                        const ImageLoaderHooks* h) {
  ImageContext* image = static_cast<ImageContext*>(h->heapAlloc(sizeof(ImageContext)));
  if (!image) return nullptr;
  image->hooks = h;
  h->setLoadingImage(image);
  uint32_t n = 0;
  for (; path && path[n] && n < kImagePathSize - 1; ++n) image->path[n] = path[n];
  image->path[n] = 0;
  image->readCallback = readCallback;
  image->readUser = readUser;
  // Only a signature check reads the digest: without one, nothing is hashed.
  if (h->signatureRequired()) {
    image->hashing = 1;
    image->sha1 = h->sha1Start();
  }

  uint8_t raw[kImageHeaderSize];
  if (ImageRead(raw, sizeof raw, image, true)) return ReadFailed(image);
  const ImageHeader& hd = image->header;
  ImageFault fault{};
  ImageAbi abi = ImageAbiDecode(hd.abiVersion);
  if (ImageHeaderCheck(hd, &fault)) {
    ReportFatal(h, fault);
    if (hd.magic == kImageMagic) h->oldAbi(abi);
    return Fail(image);
  }
  if (!abi.oldForm) h->imageAbi(abi, hd.architecture, hd.needsFpu);

  if (ImageHasExtension(abi)) {
    uint8_t word[4] = {0, 0, 0, 0};
    if (ImageRead(word, 4, image)) return ReadFailed(image);
    image->extensionLength = ImageLoadU32(word);
    uint32_t tail = ImageExtensionTailBytes(image->extensionLength);
    uint8_t part[4] = {0, 0, 0, 0};
    if (tail && ImageRead(part, tail, image)) return ReadFailed(image);
    image->codePartSize = ImageLoadU32(part);
    if (image->extensionLength > 8) image->extensionLength = 8;
  }

  uint32_t stubArea = ImageStubTableSize(image);
  if (ImageLayoutCheck(hd, image->extensionLength, image->codePartSize, stubArea, &image->layout, &fault)) {
    ReportFatal(h, fault);
    return Fail(image);
  }
  const ImageLayout& l = image->layout;
  h->setAppImageSize(hd.memorySize);
  image->codeSize = l.imagePartSize + stubArea;
  // Nothing is allocated for an image the device cannot hold, nor for bytes the file cannot
  // deliver (the read would fail anyway, after the allocation).
  uint64_t blocks = uint64_t(image->codeSize) + l.dataPartSize + hd.sectionsSize;
  if (l.hasSignature) blocks += hd.signatureSize;
  if (h->memoryFits && !h->memoryFits(blocks)) return Fail(image);
  if (h->sourceLimit && l.fileEnd > image->bytesRead &&
      l.fileEnd - image->bytesRead > h->sourceLimit(image->readUser))
    return ReadFailed(image);
  if (image->codePartSize) {
    // A data part of 0 bytes still gets a block, so that a NULL always means failure.
    image->dataBase = static_cast<uint8_t*>(h->osAlloc(l.dataPartSize ? l.dataPartSize : 4));
    if (!image->dataBase) return Fail(image);
  }
  image->codeBase = static_cast<uint8_t*>(h->codeAlloc(image->codeSize));
  if (!image->codeBase) return Fail(image);
  if (hd.sectionsSize) {
    image->sections = static_cast<uint8_t*>(h->osAlloc(hd.sectionsSize));
    if (!image->sections) return Fail(image);
  }
  if (l.hasSignature) {
    image->signature = static_cast<uint8_t*>(h->osAlloc(hd.signatureSize));
    if (!image->signature) return Fail(image);
  }
  image->stubTable = image->codeBase + l.imagePartSize;
  h->callbackTableInit(image->stubTable + kImageStubCount * image->stubSize);

  if (image->bytesRead < hd.configOffset && ImageSkip(hd.configOffset - image->bytesRead, image))
    return ReadFailed(image);
  if (hd.configLength && ImageSkip(hd.configLength, image)) return ReadFailed(image);
  if (hd.sectionsSize && ImageRead(image->sections, hd.sectionsSize, image)) return ReadFailed(image);
  if (bindImports && hd.sectionsSize) PlanEarlyBinding(image);
  ImageBindTarget target = BindTarget(image);
  uint32_t inCode = image->codePartSize ? image->codePartSize : hd.codeDataBytes;
  if (ImageReadPlaced(image->codeBase, inCode, 0, image, target)) return ReadFailed(image);
  if (image->codePartSize && ImageReadPlaced(image->dataBase, hd.codeDataBytes - inCode, inCode, image, target))
    return ReadFailed(image);
  if (l.hasSignature) {
    image->hashing = 0;
    if (ImageRead(image->signature, hd.signatureSize, image)) return ReadFailed(image);
  }
  if (l.hasTrailer && ImageSkip(hd.trailerLength, image)) return ReadFailed(image);

  uint8_t digest[20] = {};
  if (image->sha1) {
    h->sha1Finish(image->sha1, digest);
    image->sha1 = nullptr;
  }
  if (h->signatureRequired()) {
    if (!l.hasSignature) {
      // The fix goes with the refusal: the loader as built accepts signed images only.
      ReportFatalText(h,
                      "Signature required on n7q file\n"
                      "Sign the image (tools/n7qconv/n7qconv.py convert app.elf -o app.n7q --sign key.json) or "
                      "run it on a loader copy patched for unsigned images "
                      "(tools/sigkey_patch.py loader_copy --flag 0xFF)");
      return Fail(image);
    }
    if (h->signatureCheck(image->signature, hd.signatureSize, digest)) {
      ReportFatalText(h, "Incorrect signature in n7q file");
      return Fail(image);
    }
  }

  if (bindImports && Bind(image)) return Fail(image);

  if (image->codePartSize) {
    uint32_t stored = hd.codeDataBytes - image->codePartSize;
    Fill(image->dataBase + stored, l.dataPartSize - stored, 0);
  } else {
    Fill(image->codeBase + hd.codeDataBytes, hd.memorySize - hd.codeDataBytes, 0);
  }

  if (image->codePartSize) {
    uint32_t length = PageUp(image->codeSize);
    if (h->protect(image->codeBase, length, kProtRead | kProtExec)) {
      ReportFatal(h, {"Error loading n7q!\n The code could not be made read-and-execute (%u bytes at %p)",
                      {length, reinterpret_cast<uintptr_t>(image->codeBase)}});
      return Fail(image);
    }
    uintptr_t table = reinterpret_cast<uintptr_t>(image->stubTable) + kImageStubCount * image->stubSize;
    uintptr_t from = table & ~uintptr_t(kPage - 1);
    uintptr_t to = (table + kImageDynamicCallbackBytes + kPage - 1) & ~uintptr_t(kPage - 1);
    if (h->protect(reinterpret_cast<void*>(from), uint32_t(to - from), kProtRead | kProtWrite | kProtExec)) {
      ReportFatal(h, {"Error loading n7q!\n The callback table could not be made writable again (%u bytes at %p)",
                      {uint32_t(to - from), from}});
      return Fail(image);
    }
  }

  h->osFree(image->signature);
  image->signature = nullptr;
  h->osFree(image->trailer);
  image->trailer = nullptr;
  h->osFree(image->sections);
  image->sections = nullptr;
  if (h->cacheFlush(image->codeBase, PageUp(image->codeSize))) {
    // Instruction fetch could still see stale bytes where the image and its stubs now are.
    ReportFatal(h, {"Error loading n7q!\n The instruction cache could not be flushed (%u bytes at %p)",
                    {PageUp(image->codeSize), reinterpret_cast<uintptr_t>(image->codeBase)}});
    return Fail(image);
  }
  h->setLoadingImage(nullptr);
  return image;
}

void ImageDestroy(ImageContext* image) {
  if (!image) return;
  const ImageLoaderHooks* h = image->hooks;
  if (image->importTable) h->osFree(image->importTable);
  if (image->early.slots) h->osFree(image->early.slots);
  if (image->sha1) h->sha1Finish(image->sha1, nullptr);
  if (image->sections) h->osFree(image->sections);
  if (image->dataBase) h->osFree(image->dataBase);
  if (image->codeBase) {
    // The stub table (and the callback table after it) is set only once every block of the
    // load is allocated; before that there is no table to forget.
    if (image->stubTable) h->callbackTableForget(image->stubTable + kImageStubCount * image->stubSize);
    h->codeFree(image->codeBase);
  }
  if (image->signature) h->osFree(image->signature);
  if (image->trailer) h->osFree(image->trailer);
  h->heapFree(image);
}

AppEntryFunction ImageEntryPoint(const ImageContext* image) {
  if (!image || !image->codeBase) return nullptr;
  return reinterpret_cast<AppEntryFunction>(image->codeBase + image->header.entryOffset);
}

const char* ImagePath(const ImageContext* image) { return image ? image->path : nullptr; }
