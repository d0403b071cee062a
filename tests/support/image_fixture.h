// Test images built in memory and an image loader wired to recording hooks.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "export/export_table.h"
#include "image/image_loader.h"

namespace n7qtest {

// Writes the low byte first and grows the vector with zeros when it ends before at + 4, so an
// offset equal to the size appends. For example 0x00041D01 becomes the bytes 01 1D 04 00.
inline void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
  if (v.size() < at + 4) v.resize(at + 4);
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(value >> (8 * i));
}

inline void AppendU32(std::vector<uint8_t>& v, uint32_t value) { PutU32(v, v.size(), value); }

inline void AppendU16(std::vector<uint8_t>& v, uint16_t value) {
  v.push_back(uint8_t(value));
  v.push_back(uint8_t(value >> 8));
}

// One valid image by default: current ABI, extension, 16 code bytes in 256 of memory.
struct ImageBuilder {
  uint32_t magic = kImageMagic;
  // Build reads bits 16-23 as the major number and bits 8-15 as the minor: here 4 and 0x1D = 29,
  // past the 4.10 threshold, so the default image carries the extension.
  uint32_t abi = 0x00041D01;
  uint8_t architecture = 5;
  uint8_t needsFpu = 0;
  uint32_t memorySize = 256;
  uint32_t codePartSize = 0;
  uint32_t linkBase = 0x10000;
  uint32_t entryOffset = 4;
  uint32_t configOffset = 0;  // 0: right after the extension when there is configuration
  // Build always writes this value into the header, but adds that many bytes of signature only
  // when it is nonzero and below 0x10000.
  uint32_t signatureSize = 0;
  // Zero means the real size is written, so an override cannot force a zero into the header.
  uint32_t sectionsSizeOverride = 0;
  uint32_t trailerLengthOverride = 0;
  bool arch4 = false;  // for tests: run on an ARM4 device
  std::string config;
  std::string trailer;
  std::vector<uint8_t> code = std::vector<uint8_t>(16, 0);
  std::vector<uint8_t> sections;

  // A section is its kind, its size and its body; the size counts the 8 bytes of kind and size
  // too. No padding follows, so a 5-byte body gives a size of 13 and the next section starts
  // unaligned.
  void Raw(uint32_t kind, const std::vector<uint8_t>& body) {
    AppendU32(sections, kind);
    AppendU32(sections, uint32_t(body.size() + 8));
    sections.insert(sections.end(), body.begin(), body.end());
  }
  // The body is a 16-bit count, then the names end to end; the + 1 copies each name's terminating
  // zero, the only separator between them.
  void Symbols(std::initializer_list<const char*> names) {
    std::vector<uint8_t> b;
    AppendU16(b, uint16_t(names.size()));
    for (const char* n : names) b.insert(b.end(), n, n + strlen(n) + 1);
    Raw(0, b);
  }
  // Each record takes 6 bytes, and its 32-bit value goes out high half first, each half low byte
  // first: 0x12345678 becomes 34 12 78 56. AppendU32 would give a different order.
  void Imports(uint32_t kind, std::initializer_list<std::pair<uint32_t, uint16_t>> records) {
    std::vector<uint8_t> b;
    AppendU32(b, uint32_t(records.size()));
    for (auto& r : records) {
      AppendU16(b, uint16_t(r.first >> 16));
      AppendU16(b, uint16_t(r.first));
      AppendU16(b, r.second);
    }
    Raw(kind, b);
  }
  void Relocations(std::initializer_list<uint32_t> places) {
    std::vector<uint8_t> b;
    AppendU32(b, uint32_t(places.size()));
    for (uint32_t p : places) AppendU32(b, p);
    Raw(1, b);
  }

  // Lays out the header, extension, padding, configuration, sections, code, signature and trailer
  // in that order. Header bytes not set here stay zero. The builder itself is unchanged, so a test
  // can alter one field and build again.
  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> out(64, 0);
    bool ext = ((abi >> 16) & 0xFF) && (((abi >> 16) & 0xFF) > 4 || (((abi >> 16) & 0xFF) == 4 && ((abi >> 8) & 0xFF) >= 10));
    uint32_t headerEnd = ext ? 72 : 64;
    // An explicit offset beyond the header is reached by zero padding: 80 after a 72-byte header
    // adds 8 bytes. One inside the header is still written to the field, but the configuration
    // then follows the header directly.
    uint32_t cfgOffset = configOffset ? configOffset : (config.empty() ? 0 : headerEnd);
    PutU32(out, 0, magic);
    PutU32(out, 4, abi);
    out[10] = architecture;
    out[11] = needsFpu;
    // The override changes only this field, not the bytes that follow, which lets a test make the
    // header disagree with the contents.
    PutU32(out, 16, sectionsSizeOverride ? sectionsSizeOverride : uint32_t(sections.size()));
    PutU32(out, 24, uint32_t(code.size()));
    PutU32(out, 28, memorySize);
    PutU32(out, 36, signatureSize);
    PutU32(out, 40, entryOffset);
    PutU32(out, 44, cfgOffset);
    PutU32(out, 48, uint32_t(config.size()));
    PutU32(out, 52, linkBase);
    PutU32(out, 56, trailer.empty() ? 0 : 1);
    PutU32(out, 60, trailerLengthOverride ? trailerLengthOverride : uint32_t(trailer.size()));
    // These two words take the 64-byte header to 72 bytes, which must match headerEnd above.
    if (ext) {
      AppendU32(out, 8);
      AppendU32(out, codePartSize);
    }
    while (out.size() < cfgOffset) out.push_back(0);
    out.insert(out.end(), config.begin(), config.end());
    out.insert(out.end(), sections.begin(), sections.end());
    out.insert(out.end(), code.begin(), code.end());
    // Larger sizes stay a claim in the header, so a test can declare a huge signature without the
    // image growing to hold it.
    if (signatureSize && signatureSize != 0xFFFFFFFF && signatureSize < 0x10000) {
      std::vector<uint8_t> sig(signatureSize, 0);
      // A nonzero mark that the signatureCheck hook picks up in verifiedFirstByte, showing that
      // the block was handed over from its proper start.
      if (signatureSize > 8) sig[8] = 0x5A;
      out.insert(out.end(), sig.begin(), sig.end());
    }
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
  }
};

// An image loader whose hooks record what the loader asks of the runtime.
struct FakeLoader {
  struct protection {
    void* address;
    uint32_t length;
    uint32_t protection;
  };
  std::vector<std::string> messages;
  int breaks = 0;
  int architecture = 5;
  std::string abi;
  std::vector<int> progress;
  int yields = 0;
  // With n here, the n-th yield and all later ones return 1; zero never asks to quit.
  int quitAfterYields = 0;
  bool aborted = false;
  ImageContext* loadingImage = nullptr;
  uint32_t appImageSize = 0;
  // Points into this object's own functions array, so a copied FakeLoader would still refer to the
  // original's.
  ExportTableDesc desc{};
  void* functions[kExportSlotCount];
  int starts = 0;  // digests started
  size_t hashed = 0;
  bool required = false;
  int verifyResult = 0;
  uint32_t verifiedLength = 0;     // the signature block's size as handed over
  int verifiedFirstByte = -1;      // its ninth byte (the signature's first), when it has one
  // Blocks handed out and not yet freed, over the OS, heap and code hooks together; back at zero
  // once everything has been released.
  int live = 0;
  int allocations = 0;
  // The n-th allocation fails, counted from 1 across all three allocators since construction, so
  // zero fails none.
  int failAllocation = 0;
  int failProtect = 0;     // the n-th protect call fails (0: none)
  int flushResult = 0;     // answer of the cache flush
  uint64_t allocatedBytes = 0;  // over all allocations, freed or not
  uint32_t largestAllocation = 0;
  std::vector<protection> protections;
  std::pair<void*, uint32_t> flushed{nullptr, 0};
  void* callbackTable = nullptr;
  void* forgotten = nullptr;
  std::vector<uint8_t> lastImage;
  size_t readAt = 0;
  std::vector<uint32_t> reads;   // lengths asked for, passed-over ones included
  uint64_t passedOver = 0;       // bytes the loader asked to pass over (buffer NULL)
  ImageLoaderHooks hooks{};      // sourceLimit and memoryFits stay NULL unless a test sets them

  // The hooks carry no user pointer and find their recorder here. The newest FakeLoader takes the
  // place over, so only one can be in use at a time.
  static FakeLoader*& Current() {
    static FakeLoader* current;
    return current;
  }
  // Packs the three choices into a recognisable number, so a test can tell which bridge was asked
  // for: class 2, fast, with locking gives 0xB0000210.
  static uint32_t Bridge(int resultClass, int fast, int noLock) {
    return 0xB0000000u | uint32_t(resultClass) << 8 | uint32_t(fast ? 1 : 0) << 4 | uint32_t(noLock ? 1 : 0);
  }

  FakeLoader() {
    Current() = this;
    // Made-up addresses 16 apart, to be compared and not called: slot 3 is 0x40000030.
    for (int i = 0; i < kExportSlotCount; ++i) functions[i] = reinterpret_cast<void*>(uintptr_t(0x40000000u + 16u * i));
    desc = ExportTableDesc{kExportSlotCount, kExportSlotNameHashes, functions, kExportSlotFlags};
    // Eight arguments are passed whatever the format uses, so the array must hold at least eight;
    // text beyond 2047 characters is cut.
    hooks.report = [](const char* format, const uintptr_t* a) {
      char text[2048];
      snprintf(text, sizeof text, format, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
      Current()->messages.push_back(text);
    };
    hooks.debugBreak = [] { Current()->breaks++; };
    hooks.deviceArchitecture = [] { return Current()->architecture; };
    hooks.imageAbi = [](const ImageAbi& abi, int arch, int fpu) {
      char text[64];
      snprintf(text, sizeof text, "%d.%d.%d arch %d fpu %d", abi.major, abi.minor, abi.revision, arch, fpu);
      Current()->abi = text;
    };
    hooks.oldAbi = [](const ImageAbi& abi) {
      char text[32];
      snprintf(text, sizeof text, "old %d.%d", abi.major, abi.minor);
      Current()->abi = text;
    };
    hooks.progressCallback = []() -> void (*)(int) { return [](int p) { Current()->progress.push_back(p); }; };
    hooks.yield = [] {
      FakeLoader* f = Current();
      ++f->yields;
      return f->quitAfterYields && f->yields >= f->quitAfterYields ? 1 : 0;
    };
    hooks.loadAborted = [] { return Current()->aborted ? 1 : 0; };
    hooks.setLoadAborted = [] { Current()->aborted = true; };
    hooks.setLoadingImage = [](ImageContext* image) { Current()->loadingImage = image; };
    hooks.setAppImageSize = [](uint32_t size) { Current()->appImageSize = size; };
    hooks.exportTable = []() -> const ExportTableDesc* { return &Current()->desc; };
    // The handle only has to be non-null: the update and finish hooks ignore it, and the digest
    // comes out as zeros whatever was hashed.
    hooks.sha1Start = []() -> void* {
      ++Current()->starts;
      return reinterpret_cast<void*>(uintptr_t(0x5A1));
    };
    hooks.sha1Update = [](void*, const void*, uint32_t length) { Current()->hashed += length; };
    hooks.sha1Finish = [](void*, uint8_t* digest) {
      if (digest) memset(digest, 0, 20);
    };
    hooks.signatureCheck = [](const uint8_t* block, uint32_t size, const uint8_t*) {
      Current()->verifiedLength = size;
      if (size > 8) Current()->verifiedFirstByte = block[8];
      return Current()->verifyResult;
    };
    hooks.signatureRequired = [] { return Current()->required ? 1 : 0; };
    hooks.osAlloc = [](uint32_t size) -> void* { return Current()->Alloc(size, 16); };
    hooks.osFree = [](void* block) { Current()->Free(block); };
    // The loader heap hands out zero-filled blocks.
    hooks.heapAlloc = [](uint32_t size) -> void* {
      void* p = Current()->Alloc(size, 16);
      // Alloc fills blocks with 0xCD, so this hook has to clear them again.
      if (p) memset(p, 0, size);
      return p;
    };
    hooks.heapFree = [](void* block) { Current()->Free(block); };
    hooks.codeAlloc = [](uint32_t size) -> void* { return Current()->Alloc(size, 4096); };
    hooks.codeFree = [](void* block) { Current()->Free(block); };
    // The call is recorded before the outcome is chosen, so a failing one is in protections too.
    // With failProtect at 2, the second call returns 1 and the others 0.
    hooks.protect = [](void* address, uint32_t length, uint32_t protection) {
      FakeLoader* f = Current();
      f->protections.push_back({address, length, protection});
      return int(f->protections.size()) == f->failProtect ? 1 : 0;
    };
    hooks.cacheFlush = [](void* start, uint32_t length) {
      Current()->flushed = {start, length};
      return Current()->flushResult;
    };
    hooks.bridgeFor = [](int resultClass, int fast, int noLock) -> uintptr_t {
      return Bridge(resultClass, fast, noLock);
    };
    hooks.callbackTableInit = [](void* table) { Current()->callbackTable = table; };
    hooks.callbackTableForget = [](void* table) { Current()->forgotten = table; };
  }
  // Clears the pointer only if no newer FakeLoader has replaced it. Afterwards the hooks have no
  // recorder, so images must be released before this object goes.
  ~FakeLoader() {
    if (Current() == this) Current() = nullptr;
  }

  // A call made to fail still counts in allocations but leaves the byte totals and live alone.
  // Size 0 asks for one byte, so that success is not mistaken for failure.
  void* Alloc(uint32_t size, size_t align) {
    if (++allocations == failAllocation) return nullptr;
    allocatedBytes += size;
    if (size > largestAllocation) largestAllocation = size;
    void* p = nullptr;
    if (posix_memalign(&p, align, size ? size : 1)) return nullptr;
    memset(p, 0xCD, size);  // not zeroed, like OS memory
    ++live;
    return p;
  }
  void Free(void* block) {
    if (!block) return;
    --live;
    free(block);
  }

  // Keeps its own copy of the bytes and rewinds the reader, but clears no records: messages,
  // counts and the failure counters run on over several loads.
  ImageContext* Load(const std::vector<uint8_t>& bytes, int bind = 1) {
    lastImage = bytes;
    readAt = 0;
    return ImageLoad("test.n7q", &Read, this, bind, &hooks);
  }
  // Gives what is left when less than length remains: at 90 of 100 bytes a request for 64 returns
  // 10, and the next returns 0. The clamp keeps readAt within the image, so the subtraction cannot
  // wrap. A null buffer moves on without copying.
  static uint32_t Read(void* buffer, uint32_t length, void* user) {
    FakeLoader* f = static_cast<FakeLoader*>(user);
    f->reads.push_back(length);
    size_t n = f->lastImage.size() - f->readAt;
    if (n > length) n = length;
    if (!buffer) f->passedOver += n;
    else if (n) memcpy(buffer, f->lastImage.data() + f->readAt, n);
    f->readAt += n;
    return uint32_t(n);
  }
  // The bytes the image still holds after what has been read: a source that knows its size.
  static uint64_t Remaining(void* user) {
    FakeLoader* f = static_cast<FakeLoader*>(user);
    return f->lastImage.size() - f->readAt;
  }
  // Every message is followed by a bar, the last included: two messages give "a|b|", none an empty
  // string.
  std::string Messages() const {
    std::string all;
    for (const std::string& m : messages) all += m + "|";
    return all;
  }
};

}  // namespace n7qtest
