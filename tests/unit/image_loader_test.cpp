// ImageLoad against test hooks: the whole reading path, its failures and their messages.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "export/export_table.h"
#include "image/image_loader.h"
#include "image_fixture.h"
#include "gl/gl_entries.h"

namespace {

using n7qtest::FakeLoader;
using n7qtest::ImageBuilder;

TEST(ImageLoad, LoadsPlacesAndBinds) {
  FakeLoader f;
  ImageBuilder b;
  b.config = "[N7Q]\nKey=1\n";
  b.memorySize = 256;
  b.code.assign(64, 0);
  n7qtest::PutU32(b.code, 0, 0xEB000000);      // BL n7qFileOpen
  n7qtest::PutU32(b.code, 8, 0x10000 + 0x20);  // pointer to image offset 0x20
  b.Symbols({"n7qFileOpen", "n7qFree"});
  b.Imports(kSectionArmImports, {{0, 0}});
  b.Imports(kSectionDataImports, {{12, 1}});
  b.Relocations({8});
  b.trailer = "TAIL";
  ImageContext* image = f.Load(b.Build());
  ASSERT_NE(image, nullptr) << f.Messages();
  EXPECT_TRUE(f.messages.empty()) << f.Messages();
  EXPECT_EQ(f.loadingImage, nullptr);
  uint8_t* code = image->codeBase;
  uint32_t base = uint32_t(uintptr_t(code));
  EXPECT_EQ(ImageLoadU32(code + 8), base + 0x20);
  EXPECT_EQ(ImageLoadU32(code + 12), base + 256 + 16 * N7Q_SLOT_n7qFree);
  EXPECT_EQ(ImageLoadU32(code) & 0xFF000000u, 0xEB000000u);
  // Stubs carry the table's function and the chosen bridge; the rest of memory is zero.
  uint8_t* stub = image->stubTable + 16 * N7Q_SLOT_n7qFree;
  EXPECT_EQ(ImageLoadU32(stub + 8), uint32_t(uintptr_t(f.functions[N7Q_SLOT_n7qFree])));
  EXPECT_EQ(ImageLoadU32(stub + 12), FakeLoader::Bridge(0, 0, 0));  // n7qFree: 0x00, locked void
  for (uint32_t i = 64; i < 256; ++i) ASSERT_EQ(code[i], 0) << i;
  EXPECT_EQ(f.callbackTable, image->stubTable + 507 * 16);
  EXPECT_EQ(f.flushed, std::make_pair(static_cast<void*>(code), uint32_t(20480)));
  EXPECT_TRUE(f.protections.empty());  // only split images change protection
  EXPECT_EQ(ImageEntryPoint(image), reinterpret_cast<AppEntryFunction>(code + 4));
  EXPECT_STREQ(ImagePath(image), "test.n7q");
  EXPECT_EQ(f.appImageSize, 256u);
  EXPECT_EQ(f.abi, "4.29.1 arch 5 fpu 0");
  // No signature is checked: the configuration and the trailer are passed over, and nothing
  // is hashed.
  EXPECT_EQ(f.passedOver, b.config.size() + b.trailer.size());
  EXPECT_EQ(f.starts, 0);
  EXPECT_EQ(f.hashed, 0u);
  ImageDestroy(image);
  EXPECT_EQ(f.forgotten, f.callbackTable);
  EXPECT_EQ(f.live, 0) << "blocks left allocated";
}

TEST(ImageLoad, StubFlagsAndGlSlotsLoseTheFastBridge) {
  FakeLoader f;
  ImageBuilder b;
  f.functions[N7Q_SLOT_glClear] = reinterpret_cast<void*>(&GLMissingEntry);
  ImageContext* image = f.Load(b.Build());
  ASSERT_NE(image, nullptr) << f.Messages();
  struct { int slot; uint32_t bridge; } rows[] = {
      {N7Q_SLOT_glClear, FakeLoader::Bridge(0, 0, 1)},              // 0x70 with GLMissingEntry: not fast
      {N7Q_SLOT_glClearColor, FakeLoader::Bridge(0, 1, 1)},         // 0x70
      {N7Q_SLOT_n7qTimerGetMs, FakeLoader::Bridge(8, 1, 1)},        // 0x58
      {N7Q_SLOT_eglSwapBuffers, FakeLoader::Bridge(4, 0, 0)},       // 0x24
      {N7Q_SLOT_n7qSocketHostToNet16, FakeLoader::Bridge(2, 1, 0)}, // 0x12
  };
  for (auto& r : rows) EXPECT_EQ(ImageLoadU32(image->stubTable + 16 * r.slot + 12), r.bridge) << r.slot;
  ImageDestroy(image);
}

TEST(ImageLoad, TwentyByteStubsOnArmV4Devices) {
  FakeLoader f;
  f.architecture = 0;
  ImageBuilder b;
  b.code.assign(16, 0);
  b.Symbols({"n7qMalloc"});
  b.Imports(kSectionDataImports, {{0, 0}});
  ImageContext* image = f.Load(b.Build());
  ASSERT_NE(image, nullptr) << f.Messages();
  EXPECT_EQ(image->stubSize, 20u);
  EXPECT_EQ(image->codeSize, 256u + 507 * 20 + 8192);
  EXPECT_EQ(ImageLoadU32(image->codeBase), uint32_t(uintptr_t(image->stubTable)) + 20 * N7Q_SLOT_n7qMalloc + 4);
  EXPECT_EQ(ImageLoadU16(image->stubTable), 0x4778);
  ImageDestroy(image);
}

TEST(ImageLoad, SplitImage) {
  FakeLoader f;
  ImageBuilder b;
  b.memorySize = 0x200;
  b.codePartSize = 0x80;
  b.code.assign(0x100, 0xAA);
  n7qtest::PutU32(b.code, 0, 0x10000 + 0x80);   // into the data part
  n7qtest::PutU32(b.code, 0x84, 0x10000 + 4);   // data part pointing at code
  b.Relocations({0, 0x84});
  ImageContext* image = f.Load(b.Build());
  ASSERT_NE(image, nullptr) << f.Messages();
  ASSERT_NE(image->dataBase, nullptr);
  EXPECT_EQ(ImageLoadU32(image->codeBase), uint32_t(uintptr_t(image->dataBase)));
  EXPECT_EQ(ImageLoadU32(image->dataBase + 4), uint32_t(uintptr_t(image->codeBase)) + 4);
  EXPECT_EQ(image->dataBase[0x7F], 0xAA);  // last stored data byte
  for (uint32_t i = 0x80; i < 0x180; ++i) ASSERT_EQ(image->dataBase[i], 0) << i;
  EXPECT_EQ(image->codeSize, 0x80u + 507 * 16 + 8192);
  EXPECT_EQ(image->stubTable, image->codeBase + 0x80);
  // Code read-and-execute, then the callback table's pages writable again.
  ASSERT_EQ(f.protections.size(), 2u);
  EXPECT_EQ(f.protections[0].address, image->codeBase);
  EXPECT_EQ(f.protections[0].length, 20480u);
  EXPECT_EQ(f.protections[0].protection, 5u);
  uintptr_t table = uintptr_t(image->stubTable) + 507 * 16;
  EXPECT_EQ(uintptr_t(f.protections[1].address), table & ~uintptr_t(4095));
  EXPECT_EQ(uintptr_t(f.protections[1].address) + f.protections[1].length,
            (table + 8192 + 4095) & ~uintptr_t(4095));
  EXPECT_EQ(f.protections[1].protection, 7u);
  ImageDestroy(image);
  EXPECT_EQ(f.live, 0);
}

// Relocations and imports are applied to each chunk of code and data as it arrives. Every
// chunk edge gets places that end before it, straddle it and start at it, from several
// sections whose words overlap; the result must be, byte for byte, that of the walk over the
// sections after the whole image is read, at the same addresses.
TEST(ImageLoad, EarlyBindingAtEveryChunkEdgeGivesTheWalksResult) {
  struct Row {
    const char* what;
    uint32_t memorySize, codePartSize, stored;
  } rows[] = {
      {"plain", 3 * 0x8000 + 0x140, 0, 3 * 0x8000 + 0x40},
      {"split", 3 * 0x8000 + 0x200, 0x8000 + 0x20, 2 * 0x8000 + 0x100},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ImageBuilder b;
    b.memorySize = r.memorySize;
    b.codePartSize = r.codePartSize;
    b.code.resize(r.stored);
    for (uint32_t i = 0; i + 4 <= r.stored; i += 4) n7qtest::PutU32(b.code, i, 0x10000 + (i * 7) % r.memorySize);
    // The edges: every chunk end of the code part, then of the data part (or the one part).
    std::vector<uint32_t> edges;
    uint32_t inCode = r.codePartSize ? r.codePartSize : r.stored;
    for (uint32_t e = 0x8000; e < inCode; e += 0x8000) edges.push_back(e);
    if (r.codePartSize) {
      edges.push_back(r.codePartSize);
      for (uint32_t e = r.codePartSize + 0x8000; e < r.stored; e += 0x8000) edges.push_back(e);
    }
    // In file order: data imports across each edge (a word stored before all of it arrived
    // would lose its last bytes to the read), relocations from 12 bytes before each edge to 4
    // after it, data imports over the word before each edge (they must land after the
    // relocation that starts 2 bytes later and arrives a chunk later), then calls.
    std::vector<uint8_t> across, relocations, before, calls;
    uint32_t acrossCount = 0, relocationCount = 0, beforeCount = 0, callCount = 0;
    auto import = [](std::vector<uint8_t>& body, uint32_t place, uint16_t symbol) {
      n7qtest::AppendU16(body, uint16_t(place >> 16));
      n7qtest::AppendU16(body, uint16_t(place));
      n7qtest::AppendU16(body, symbol);
    };
    for (uint32_t e : edges) {
      // No word lies across the end of the code part: the image has no such place.
      bool partEnd = r.codePartSize && e == r.codePartSize;
      if (!partEnd) {
        import(across, e - 3, 1);
        ++acrossCount;
      }
      for (uint32_t place = e - 12; place <= e + 4; place += (place < e - 6 ? 6 : 1)) {
        if (partEnd && place < e && place + 4 > e) continue;
        n7qtest::AppendU32(relocations, place);
        ++relocationCount;
      }
      import(before, e - 4, 1);
      ++beforeCount;
      if (e < inCode || !r.codePartSize) {
        n7qtest::PutU32(b.code, e - 16, 0xEB000000);  // BL n7qFileOpen, in the code
        import(calls, e - 16, 0);
        ++callCount;
      }
    }
    // One place in the part that is zero-filled after the load, never read.
    n7qtest::AppendU32(relocations, r.memorySize - 8);
    ++relocationCount;
    b.Symbols({"n7qFileOpen", "n7qFree"});
    auto section = [&](uint32_t kind, uint32_t count, const std::vector<uint8_t>& records) {
      std::vector<uint8_t> body;
      n7qtest::AppendU32(body, count);
      body.insert(body.end(), records.begin(), records.end());
      b.Raw(kind, body);
    };
    section(kSectionDataImports, acrossCount, across);
    section(kSectionPointerRelocations, relocationCount, relocations);
    section(kSectionDataImports, beforeCount, before);
    section(kSectionArmImports, callCount, calls);
    uint32_t runEnd = uint32_t(b.sections.size());
    // Places going down: this section and what follows wait for the walk.
    b.Relocations({edges[0] + 8, edges[0] - 20});
    b.Imports(kSectionDataImports, {{edges[0] + 6, 1}});

    FakeLoader f;
    ImageContext* image = f.Load(b.Build());
    ASSERT_NE(image, nullptr) << f.Messages();
    EXPECT_EQ(image->early.end, runEnd);
    uint8_t* code = image->codeBase;
    uint8_t* dataPart = image->dataBase;
    auto byteAt = [&](uint32_t offset) -> uint8_t& {
      return r.codePartSize && offset >= r.codePartSize ? dataPart[offset - r.codePartSize] : code[offset];
    };
    std::vector<uint8_t> loaded(r.memorySize);
    for (uint32_t i = 0; i < r.memorySize; ++i) loaded[i] = byteAt(i);
    // A plain relocation shows that the words were rebased at all.
    uint32_t clean = edges[0] - 12;
    uint32_t word = ImageLoadU32(&b.code[clean]) - 0x10000;
    uint32_t rebased = r.codePartSize && word >= r.codePartSize
                           ? uint32_t(uintptr_t(dataPart)) + word - r.codePartSize
                           : uint32_t(uintptr_t(code)) + word;
    EXPECT_EQ(ImageLoadU32(&loaded[clean]), rebased);

    // The walk alone over the bytes as stored, at the same addresses.
    for (uint32_t i = 0; i < r.memorySize; ++i) byteAt(i) = i < r.stored ? b.code[i] : 0xCD;
    ImportBucketTable buckets;
    ImportBucketTableBuild(&buckets, kExportSlotNameHashes);
    ImageBindTarget t{};
    t.codeBase = code;
    t.dataBase = dataPart;
    t.codePartSize = r.codePartSize;
    t.imagePartSize = image->layout.imagePartSize;
    t.dataPartSize = image->layout.dataPartSize;
    t.linkBase = 0x10000;
    t.stubTable = image->stubTable;
    t.stubSize = image->stubSize;
    t.deviceArch = f.architecture;
    t.buckets = &buckets;
    t.alloc = [](uint32_t n) { return malloc(n); };
    t.release = free;
    static ImageBindFault fault;
    ASSERT_EQ(ImageSectionsApply(t, b.sections.data(), uint32_t(b.sections.size()), &fault), 0);
    for (uint32_t i = r.stored; i < r.memorySize; ++i) byteAt(i) = 0;
    for (uint32_t i = 0; i < r.memorySize; ++i) ASSERT_EQ(loaded[i], byteAt(i)) << "image offset 0x" << std::hex << i;
    ImageDestroy(image);
    EXPECT_EQ(f.live, 0);
  }
}

TEST(ImageLoad, ProgressReachesThirtyFiveAtHalfway) {
  ImageHeader h{};
  h.sectionsSize = 36;
  h.codeDataBytes = 800;
  h.signatureSize = 100;  // 936 with the other two, 1000 with the header
  EXPECT_EQ(ImageProgressValue(500, h), 35);
  EXPECT_EQ(ImageProgressValue(1000, h), 70);
  EXPECT_EQ(ImageProgressValue(0, h), 0);
  // A total that wraps to 0 gives 0 without dividing.
  ImageHeader wrapped{};
  wrapped.codeDataBytes = 0xFFFFFFC0;
  EXPECT_EQ(ImageProgressValue(100, wrapped), 0);
  // Large images do not wrap the percentage.
  ImageHeader big{};
  big.codeDataBytes = 64u << 20;
  EXPECT_EQ(ImageProgressValue(32u << 20, big), 34);

  FakeLoader f;
  ImageBuilder b;
  b.code.assign(70000, 1);
  b.memorySize = 70000;
  ImageContext* image = f.Load(b.Build());
  ASSERT_NE(image, nullptr) << f.Messages();
  ASSERT_GE(f.progress.size(), 3u);  // chunks of at most 32768 bytes, a value after each
  EXPECT_EQ(f.progress.back(), ImageProgressValue(uint32_t(f.lastImage.size()), image->header));
  for (size_t i = 1; i < f.progress.size(); ++i) EXPECT_GE(f.progress[i], f.progress[i - 1]) << i;
  EXPECT_EQ(f.yields, int(f.progress.size()));
  for (uint32_t r : f.reads) EXPECT_LE(r, 32768u);
  ImageDestroy(image);
}

TEST(ImageLoad, QuitWhileReadingEndsQuietly) {
  FakeLoader f;
  f.quitAfterYields = 2;
  ImageBuilder b;
  ImageContext* image = f.Load(b.Build());
  EXPECT_EQ(image, nullptr);
  EXPECT_TRUE(f.aborted);
  EXPECT_TRUE(f.messages.empty()) << f.Messages();
  EXPECT_EQ(f.live, 0);
  // Once aborted, later read failures stay quiet too.
  FakeLoader g;
  g.aborted = true;
  std::vector<uint8_t> bytes = b.Build();
  bytes.resize(40);
  EXPECT_EQ(g.Load(bytes), nullptr);
  EXPECT_TRUE(g.messages.empty());
}

TEST(ImageLoad, Signatures) {
  struct Row {
    const char* what;
    bool required;
    uint32_t signatureSize;
    int verifyResult;
    const char* message;
  } rows[] = {
#define N7Q_UNSIGNED_TEXT                                                                              \
  "Signature required on n7q file\nSign the image (tools/n7qconv/n7qconv.py convert app.elf -o app.n7q " \
  "--sign key.json) or run it on a loader copy patched for unsigned images (tools/sigkey_patch.py "      \
  "loader_copy --flag 0xFF)"
      {"unsigned, not required", false, 0, 0, nullptr},
      {"signed, not required: not checked", false, 140, 1, nullptr},
      // The refusal says both ways out.
      {"unsigned, required", true, 0, 0, N7Q_UNSIGNED_TEXT},
      {"0xFFFFFFFF is no signature", true, 0xFFFFFFFF, 0, N7Q_UNSIGNED_TEXT},
      {"valid", true, 140, 0, nullptr},
      {"invalid", true, 140, 1, "Incorrect signature in n7q file"},
      // The check refuses a block too short for its two fixed fields; the loader hands it
      // over whole rather than reaching into it.
      {"shorter than its fields", true, 8, 1, "Incorrect signature in n7q file"},
#undef N7Q_UNSIGNED_TEXT
  };
  for (const Row& r : rows) {
    FakeLoader f;
    f.required = r.required;
    f.verifyResult = r.verifyResult;
    ImageBuilder b;
    b.signatureSize = r.signatureSize;
    ImageContext* image = f.Load(b.Build());
    if (r.message) {
      EXPECT_EQ(image, nullptr) << r.what;
      EXPECT_EQ(f.Messages(), std::string(r.message) + "|") << r.what;
      EXPECT_EQ(f.breaks, 1) << r.what;
    } else {
      EXPECT_NE(image, nullptr) << r.what << " " << f.Messages();
    }
    // The digest is made exactly when a signature is required.
    EXPECT_EQ(f.starts, r.required ? 1 : 0) << r.what;
    EXPECT_EQ(f.hashed != 0, r.required) << r.what;
    if (r.required && (r.signatureSize == 140 || r.signatureSize == 8)) {
      EXPECT_EQ(f.verifiedLength, r.signatureSize) << r.what;  // the whole block as stored
      EXPECT_EQ(f.verifiedFirstByte, r.signatureSize == 140 ? 0x5A : -1) << r.what;
    }
    ImageDestroy(image);
    EXPECT_EQ(f.live, 0) << r.what;
  }
}

TEST(ImageLoad, OldFormImages) {
  struct Row {
    uint32_t abi;
    bool ok;
    uint32_t linkBase;
  } rows[] = {{0x1005, true, 0x10000}, {0x1004, true, 0x8000}, {0x2005, false, 0}};
  for (const Row& r : rows) {
    FakeLoader f;
    ImageBuilder b;
    b.abi = r.abi;
    b.linkBase = 0x10000;
    b.code.assign(16, 0);
    n7qtest::PutU32(b.code, 0, r.linkBase + 8);
    b.Relocations({0});
    ImageContext* image = f.Load(b.Build());
    if (!r.ok) {
      EXPECT_EQ(image, nullptr);
      EXPECT_EQ(f.Messages(),
                "Application built for N7Q version 2.5, which is not compatible with current version 1.5|");
      EXPECT_EQ(f.abi, "old 2.5");
      continue;
    }
    ASSERT_NE(image, nullptr) << std::hex << r.abi << f.Messages();
    EXPECT_EQ(ImageLoadU32(image->codeBase), uint32_t(uintptr_t(image->codeBase)) + 8) << std::hex << r.abi;
    EXPECT_EQ(f.abi, "") << "old-form images are not checked";
    ImageDestroy(image);
  }
}

TEST(ImageLoad, ExportTableMissingFailsTheLoad) {
  FakeLoader f;
  f.desc.functions = nullptr;
  ImageBuilder b;
  EXPECT_EQ(f.Load(b.Build()), nullptr);
  EXPECT_EQ(f.Messages(), "Error loading n7q!\n The export table could not be built|");
  EXPECT_EQ(f.live, 0);
}

TEST(ImageLoad, AllocationFailuresFailWithoutMessage) {
  // Fail the n-th allocation for every n until the load succeeds.
  for (int n = 1; n < 20; ++n) {
    FakeLoader f;
    f.failAllocation = n;
    ImageBuilder b;
    b.codePartSize = 0x80;
    b.memorySize = 0x100;
    b.code.assign(0x100, 0);
    b.signatureSize = 140;
    b.trailer = "T";
    b.Symbols({"n7qFree"});
    b.Imports(kSectionDataImports, {{0, 0}});
    ImageContext* image = f.Load(b.Build());
    if (image) {
      ImageDestroy(image);
      EXPECT_GT(n, 5);
      break;
    }
    EXPECT_TRUE(f.messages.empty()) << n << ": " << f.Messages();
    EXPECT_EQ(f.live, 0) << n;
    // Only a callback table that was set up is forgotten: a failure after the code block
    // but before the stub table must not hand on an address made from a null table.
    EXPECT_EQ(f.forgotten, f.callbackTable) << n;
  }
}

// The allocation right after the code block (the sections buffer) fails: the code block is
// freed, and no callback table is forgotten, since none was set up.
TEST(ImageLoad, FailureAfterTheCodeBlockForgetsNoTable) {
  for (bool split : {false, true}) {
    FakeLoader f;
    ImageBuilder b;
    if (split) b.codePartSize = 8;
    b.Symbols({"n7qFree"});
    b.Imports(kSectionDataImports, {{0, 0}});
    // heap context, [data block], code block, then the sections buffer
    f.failAllocation = split ? 4 : 3;
    EXPECT_EQ(f.Load(b.Build()), nullptr);
    EXPECT_EQ(f.allocations, f.failAllocation) << split;
    EXPECT_EQ(f.callbackTable, nullptr) << split;
    EXPECT_EQ(f.forgotten, nullptr) << split;
    EXPECT_EQ(f.live, 0) << split;
  }
}

// Making the code executable and flushing the cache are part of the load: when either
// fails, the load fails with its message and frees everything.
TEST(ImageLoad, ProtectionAndFlushFailuresFailTheLoad) {
  struct Row {
    const char* what;
    int failProtect;
    int failFlush;
    const char* prefix;
  } rows[] = {
      {"code read-and-execute", 1, 0, "Error loading n7q!\n The code could not be made read-and-execute (16384 bytes at "},
      {"callback table writable again", 2, 0, "Error loading n7q!\n The callback table could not be made writable again ("},
      {"cache flush", 0, 1, "Error loading n7q!\n The instruction cache could not be flushed (16384 bytes at "},
  };
  for (const Row& r : rows) {
    FakeLoader f;
    f.failProtect = r.failProtect;
    f.flushResult = r.failFlush;
    ImageBuilder b;
    b.memorySize = 0x100;
    b.codePartSize = 0x10;
    b.code.assign(0x20, 0);
    EXPECT_EQ(f.Load(b.Build()), nullptr) << r.what;
    ASSERT_EQ(f.messages.size(), 1u) << r.what << f.Messages();
    EXPECT_EQ(f.messages[0].rfind(r.prefix, 0), 0u) << r.what << ": " << f.messages[0];
    EXPECT_EQ(f.breaks, 1) << r.what;
    EXPECT_EQ(f.live, 0) << r.what;
    EXPECT_EQ(f.loadingImage, nullptr) << r.what;
    EXPECT_EQ(f.forgotten, f.callbackTable) << r.what;
  }
  // An unsplit image changes no protection, but its flush failing still fails the load.
  FakeLoader f;
  f.flushResult = 1;
  ImageBuilder b;
  EXPECT_EQ(f.Load(b.Build()), nullptr);
  EXPECT_TRUE(f.protections.empty());
  EXPECT_EQ(f.messages.size(), 1u) << f.Messages();
  EXPECT_EQ(f.live, 0);
}

// Every prefix of a valid image is a clean failure with the read-failure message.
TEST(ImageLoad, TruncatedAnywhere) {
  ImageBuilder b;
  b.config = "[N7Q]\n";
  b.codePartSize = 0x40;
  b.memorySize = 0x100;
  b.code.assign(0x80, 0);
  b.Symbols({"n7qFree"});
  b.Imports(kSectionDataImports, {{0, 0}});
  b.signatureSize = 140;
  b.trailer = "TRAILER";
  std::vector<uint8_t> full = b.Build();
  for (size_t cut = 0; cut < full.size(); ++cut) {
    FakeLoader f;
    std::vector<uint8_t> part(full.begin(), full.begin() + cut);
    ASSERT_EQ(f.Load(part), nullptr) << cut;
    ASSERT_EQ(f.Messages(), "Invalid N7Q file - read failed|") << cut;
    ASSERT_EQ(f.live, 0) << cut;
  }
  FakeLoader f;
  ImageContext* image = f.Load(full);
  EXPECT_NE(image, nullptr) << f.Messages();
  ImageDestroy(image);
}

TEST(ImageLoad, MalformedHeaders) {
  struct Row {
    const char* what;
    std::function<void(ImageBuilder&)> mutate;
    const char* message;
  } rows[] = {
      {"magic", [](ImageBuilder& b) { b.magic = 0x12345678; }, "Invalid N7Q file - incorrect data"},
      {"memorySize unaligned", [](ImageBuilder& b) { b.memorySize = 258; },
       "Invalid N7Q file - memorySize 258 is not a multiple of 4"},
      {"codeDataBytes above memorySize", [](ImageBuilder& b) { b.memorySize = 16; b.code.assign(20, 0); },
       "Invalid N7Q file - codeDataBytes 20 exceeds memorySize 16"},
      {"codePartSize above codeDataBytes", [](ImageBuilder& b) { b.codePartSize = 0x40; b.code.assign(0x20, 0); },
       "Invalid N7Q file - codePartSize 64 exceeds codeDataBytes 32"},
      {"codePartSize unaligned", [](ImageBuilder& b) { b.codePartSize = 6; },
       "Invalid N7Q file - codePartSize 6 is not a multiple of 4"},
      {"entry outside the code", [](ImageBuilder& b) { b.entryOffset = 0xFFFFFFF0; },
       "Invalid N7Q file - entryOffset 4294967280 lies outside the 16 bytes of code"},
      {"memorySize 4 GB", [](ImageBuilder& b) { b.memorySize = 0xFFFFFFFC; },
       "Invalid N7Q file - image size 4294967292 leaves no room for 16304 bytes of stubs"},
      {"config before the extension", [](ImageBuilder& b) { b.config = "x"; b.configOffset = 64; },
       "Invalid N7Q file - configOffset 64 lies before the end of the header at 72"},
      {"sectionsSize wraps", [](ImageBuilder& b) { b.sectionsSizeOverride = 0xFFFFFFF0; },
       "Invalid N7Q file - sectionsSize 4294967280 at offset 72 passes 4 GB"},
      {"signatureSize wraps", [](ImageBuilder& b) { b.signatureSize = 0xFFFFFFF0; },
       "Invalid N7Q file - signatureSize 4294967280 at offset 88 passes 4 GB"},
      {"trailer wraps", [](ImageBuilder& b) { b.trailerLengthOverride = 0xFFFFFFFF; b.trailer = "x"; },
       "Invalid N7Q file - trailerLength 4294967295 at offset 88 passes 4 GB"},
      {"unknown section", [](ImageBuilder& b) { b.Raw(9, {}); }, "Unknown section type 9"},
      {"unresolved", [](ImageBuilder& b) { b.Symbols({"n7qNope", "n7qNope2"}); b.Imports(4, {{0, 0}, {4, 0}, {8, 1}}); },
       "Error loading n7q!\n Functions required by game but not defined in loader:\nn7qNope\nn7qNope2\n"},
      {"thumb on ARM4", [](ImageBuilder& b) { b.Symbols({"n7qFree"}); b.Imports(3, {{0, 0}}); b.arch4 = true; },
       "This n7q image contains thumb code, it cannot run on a ARM4 processor"},
      {"place outside", [](ImageBuilder& b) { b.Symbols({"n7qFree"}); b.Imports(4, {{0xFD, 0}}); },
       "Invalid N7Q file - import place 0xfd lies outside the image"},
      // Bound while the image is read up to the failing import, the rest left to the walk.
      {"unresolved after bound ones",
       [](ImageBuilder& b) {
         b.Symbols({"n7qFree", "n7qNope"});
         b.Imports(4, {{0, 0}, {4, 1}, {8, 0}, {12, 1}});
       },
       "Error loading n7q!\n Functions required by game but not defined in loader:\nn7qNope\n"},
      {"symbol index after bound ones",
       [](ImageBuilder& b) {
         b.Symbols({"n7qFree"});
         b.Imports(4, {{0, 0}, {4, 3}});
       },
       "Invalid N7Q file - symbol index 3 out of range (1 symbols)"},
      {"unresolved in a later section",
       [](ImageBuilder& b) {
         b.Symbols({"n7qFree", "n7qNope"});
         b.Imports(4, {{0, 0}});
         b.Relocations({4});
         b.Imports(4, {{8, 0}, {12, 1}});
       },
       "Error loading n7q!\n Functions required by game but not defined in loader:\nn7qNope\n"},
  };
  for (const Row& r : rows) {
    FakeLoader f;
    ImageBuilder b;
    b.code.assign(16, 0);
    r.mutate(b);
    if (b.arch4) f.architecture = 1;
    ImageContext* image = f.Load(b.Build());
    EXPECT_EQ(image, nullptr) << r.what;
    EXPECT_EQ(f.Messages(), std::string(r.message) + "|") << r.what;
    EXPECT_EQ(f.breaks, 1) << r.what;
    EXPECT_EQ(f.live, 0) << r.what;
    EXPECT_EQ(f.loadingImage, nullptr) << r.what;
  }
}

// Gaps, configuration text and trailers of any size are passed over one read chunk at a
// time and never held: the memory a load takes does not grow with them, and the number of
// reads grows by one per 32 KB.
TEST(ImageLoad, PassedOverPartsAreNeitherHeldNorReadInSmallPieces) {
  const uint32_t kBig = 1u << 20;
  struct Row {
    const char* what;
    uint32_t gap;
    uint32_t config;
    uint32_t trailer;
  } rows[] = {
      {"gap before the configuration", kBig, 4, 0},
      {"configuration text", 0, kBig, 0},
      {"trailer", 0, 0, kBig},
  };
  for (const Row& r : rows) {
    FakeLoader f;
    ImageBuilder b;
    b.config.assign(r.config, 'c');
    if (r.gap) b.configOffset = 72 + r.gap;
    b.trailer.assign(r.trailer, 't');
    ImageContext* image = f.Load(b.Build());
    ASSERT_NE(image, nullptr) << r.what << f.Messages();
    EXPECT_EQ(f.passedOver, uint64_t(r.gap) + r.config + r.trailer) << r.what;
    // The code block (image, stubs, callback table) is the largest block; nothing else
    // approaches a megabyte.
    EXPECT_EQ(f.largestAllocation, image->codeSize) << r.what;
    EXPECT_LT(f.allocatedBytes, 64u << 10) << r.what;
    EXPECT_LE(f.reads.size(), kBig / 32768 + 8) << r.what;
    for (uint32_t n : f.reads) EXPECT_LE(n, 32768u) << r.what;
    // Progress and the quit check still come after every chunk.
    EXPECT_EQ(f.yields, int(f.reads.size())) << r.what;
    EXPECT_EQ(f.progress.size(), f.reads.size()) << r.what;
    ImageDestroy(image);
    EXPECT_EQ(f.live, 0) << r.what;
  }
}

// When a signature will be checked, every byte before the signature block is read and
// hashed, the gap and the configuration included; the trailer is still passed over.
TEST(ImageLoad, SignedImagesHashWhatTheyPassOverBeforeTheSignature) {
  FakeLoader f;
  f.required = true;
  ImageBuilder b;
  b.config = "[N7Q]\nKey=1\n";
  b.configOffset = 72 + 40000;
  b.signatureSize = 140;
  b.trailer.assign(50000, 't');
  ImageContext* image = f.Load(b.Build());
  ASSERT_NE(image, nullptr) << f.Messages();
  EXPECT_EQ(f.hashed, f.lastImage.size() - 140 - b.trailer.size());
  EXPECT_EQ(f.passedOver, b.trailer.size());
  ImageDestroy(image);
}

// Blocks sized by header fields are refused before anything is allocated for them when the
// device cannot hold them: the load ends without a message of its own (the out-of-memory
// condition is recorded for the caller's message) and reads nothing past the header.
TEST(ImageLoad, MoreMemoryThanTheDeviceHasIsRefusedBeforeAllocating) {
  struct Row {
    const char* what;
    std::function<void(ImageBuilder&)> mutate;
    uint64_t asked;  // what the loader must ask the device for
  } rows[] = {
      {"memorySize", [](ImageBuilder& b) { b.memorySize = 0x80000000u; }, 0x80000000ull + 16304},
      {"memorySize just above", [](ImageBuilder& b) { b.memorySize = (1u << 20) - 16304 + 4; },
       (1ull << 20) + 4},
      {"split data part", [](ImageBuilder& b) { b.memorySize = 0x10000000; b.codePartSize = 16; },
       0x10000000ull + 16304},
      {"sectionsSize", [](ImageBuilder& b) { b.sectionsSizeOverride = 0x40000000; },
       256ull + 16304 + 0x40000000},
      {"signatureSize", [](ImageBuilder& b) { b.signatureSize = 0x40000000; }, 256ull + 16304 + 0x40000000},
  };
  static uint64_t asked;
  for (const Row& r : rows) {
    FakeLoader f;
    asked = 0;
    f.hooks.memoryFits = [](uint64_t bytes) {
      asked = bytes;
      return bytes <= (1u << 20) ? 1 : 0;
    };
    ImageBuilder b;
    r.mutate(b);
    EXPECT_EQ(f.Load(b.Build()), nullptr) << r.what;
    EXPECT_EQ(asked, r.asked) << r.what;
    EXPECT_TRUE(f.messages.empty()) << r.what << f.Messages();
    EXPECT_EQ(f.allocations, 1) << r.what << ": only the context";
    EXPECT_EQ(f.largestAllocation, sizeof(ImageContext)) << r.what;
    EXPECT_EQ(f.readAt, 72u) << r.what << ": header and extension only";
    EXPECT_EQ(f.appImageSize, b.memorySize) << r.what << ": shown by the out-of-memory message";
    EXPECT_EQ(f.live, 0) << r.what;
  }
  // Exactly what fits loads.
  FakeLoader f;
  f.hooks.memoryFits = [](uint64_t bytes) { return bytes <= (1u << 20) ? 1 : 0; };
  ImageBuilder b;
  b.memorySize = (1u << 20) - 16304;
  ImageContext* image = f.Load(b.Build());
  EXPECT_NE(image, nullptr) << f.Messages();
  ImageDestroy(image);
}

// A header that claims more bytes than the source can still deliver fails as a read failure
// at once: nothing is allocated for the claimed sizes and nothing more is read.
TEST(ImageLoad, ClaimsBeyondTheSourceFailBeforeAllocating) {
  struct Row {
    const char* what;
    std::function<void(ImageBuilder&)> mutate;
    uint32_t configOffset;  // written into the built header when non-zero
  } rows[] = {
      {"sectionsSize", [](ImageBuilder& b) { b.sectionsSizeOverride = 1u << 20; }, 0},
      {"signatureSize", [](ImageBuilder& b) { b.signatureSize = 1u << 20; }, 0},
      {"trailerLength", [](ImageBuilder& b) { b.trailer = "x"; b.trailerLengthOverride = 0x40000000; }, 0},
      {"configOffset", [](ImageBuilder& b) { b.config = "x"; }, 0x7FFF0000},
      {"one byte short", [](ImageBuilder& b) { b.trailer = "x"; b.trailerLengthOverride = 2; }, 0},
  };
  for (const Row& r : rows) {
    FakeLoader f;
    f.hooks.sourceLimit = FakeLoader::Remaining;
    ImageBuilder b;
    r.mutate(b);
    std::vector<uint8_t> bytes = b.Build();
    if (r.configOffset) n7qtest::PutU32(bytes, 44, r.configOffset);
    EXPECT_EQ(f.Load(bytes), nullptr) << r.what;
    EXPECT_EQ(f.Messages(), "Invalid N7Q file - read failed|") << r.what;
    EXPECT_EQ(f.readAt, 72u) << r.what;
    EXPECT_LE(f.largestAllocation, sizeof(ImageContext)) << r.what;
    EXPECT_EQ(f.live, 0) << r.what;
  }
  // A source that holds exactly the image loads it.
  FakeLoader f;
  f.hooks.sourceLimit = FakeLoader::Remaining;
  ImageBuilder b;
  b.trailer = "xy";
  ImageContext* image = f.Load(b.Build());
  EXPECT_NE(image, nullptr) << f.Messages();
  ImageDestroy(image);
}

}  // namespace
