// Header, layout and sections-block checks: one valid fixture, then one mutation per rule.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "export/export_table.h"
#include "image/image_binder.h"
#include "image/image_format.h"

namespace {

// Formats a fault as a user would read it. A format with a string argument needs the list; the
// others take numbers from args. The fault must have been filled in, because an untouched one has
// no format to print, hence the ASSERTs before most calls.
std::string Text(const ImageFault& f, const char* list = nullptr) {
  char buf[2048];
  if (list) snprintf(buf, sizeof buf, f.format, list);
  else snprintf(buf, sizeof buf, f.format, f.args[0], f.args[1], f.args[2], f.args[3]);
  return buf;
}

// The positions that later tests expect follow from these sizes. With an extension of length 8 the
// header ends at 72, the configuration at 82, the sections at 182, the code and data at 4278 and
// the signature at 4418. Memory is twice codeDataBytes, which leaves 4096 zero-filled bytes.
ImageHeader ValidHeader() {
  ImageHeader h{};
  h.magic = kImageMagic;
  h.abiVersion = 0x00041D01;
  h.sectionsSize = 100;
  h.codeDataBytes = 4096;
  h.memorySize = 8192;
  h.configOffset = 72;
  h.configLength = 10;
  h.linkBase = 0x10000;
  h.signatureSize = 140;
  return h;
}

TEST(ImageHeader, AbiForms) {
  struct Row {
    uint32_t word;
    int old, major, minor, revision;
    bool ext, ok;
  } rows[] = {
      {0x00041D01, 0, 4, 29, 1, true, true}, {0x00040A00, 0, 4, 10, 0, true, true},
      {0x00040900, 0, 4, 9, 0, false, true}, {0xFF041D01, 0, 4, 29, 1, true, true},  // byte 3 ignored
      {0x00001005, 1, 1, 5, 0, false, true}, {0x00001004, 1, 1, 4, 0, false, true},
      {0x00002005, 1, 2, 5, 0, false, false}, {0x00001006, 1, 1, 6, 0, false, false},
      {0x01001005, 1, 4097, 5, 0, false, false},  // the major is all 20 bits above 12, not its low byte
  };
  for (const Row& r : rows) {
    ImageAbi abi = ImageAbiDecode(r.word);
    EXPECT_EQ(abi.oldForm, r.old) << std::hex << r.word;
    EXPECT_EQ(abi.major, r.major) << std::hex << r.word;
    EXPECT_EQ(abi.minor, r.minor) << std::hex << r.word;
    EXPECT_EQ(abi.revision, r.revision) << std::hex << r.word;
    EXPECT_EQ(ImageHasExtension(abi), r.ext) << std::hex << r.word;
    // Everything but the version word is valid here, so the result of the header check depends on
    // that word alone.
    ImageHeader h = ValidHeader();
    h.abiVersion = r.word;
    ImageFault f{};
    EXPECT_EQ(ImageHeaderCheck(h, &f), r.ok ? 0 : 1) << std::hex << r.word;
  }
  ImageHeader h = ValidHeader();
  h.abiVersion = 0x00002005;
  ImageFault f{};
  // ASSERT rather than EXPECT: had the check passed, the fault would hold no format and Text would
  // hand a null one to snprintf.
  ASSERT_EQ(ImageHeaderCheck(h, &f), 1);
  EXPECT_EQ(Text(f), "Application built for N7Q version 2.5, which is not compatible with current version 1.5");
  h.abiVersion = 0x01001005;
  ASSERT_EQ(ImageHeaderCheck(h, &f), 1);
  EXPECT_EQ(Text(f), "Application built for N7Q version 4097.5, which is not compatible with current version 1.5");
  // Starting again from a valid header removes the bad version, so only the magic can cause the
  // refusal.
  h = ValidHeader();
  h.magic = 0x4B39565B;
  ASSERT_EQ(ImageHeaderCheck(h, &f), 1);
  EXPECT_EQ(Text(f), "Invalid N7Q file - incorrect data");
}

TEST(ImageHeader, DecodeFieldOffsets) {
  uint8_t raw[64];
  // Every byte holds its own offset, so a decoded value spells out where it was read. sectionsSize
  // as 0x13121110 means bytes 16 to 19, lowest byte first, while architecture and needsFpu are the
  // single bytes 10 and 11.
  for (int i = 0; i < 64; ++i) raw[i] = uint8_t(i);
  ImageHeader h;
  ImageHeaderDecode(raw, &h);
  EXPECT_EQ(h.magic, 0x03020100u);
  EXPECT_EQ(h.architecture, 10);
  EXPECT_EQ(h.needsFpu, 11);
  EXPECT_EQ(h.sectionsSize, 0x13121110u);
  EXPECT_EQ(h.codeDataBytes, 0x1B1A1918u);
  EXPECT_EQ(h.memorySize, 0x1F1E1D1Cu);
  EXPECT_EQ(h.signatureSize, 0x27262524u);
  EXPECT_EQ(h.entryOffset, 0x2B2A2928u);
  EXPECT_EQ(h.configOffset, 0x2F2E2D2Cu);
  EXPECT_EQ(h.configLength, 0x33323130u);
  EXPECT_EQ(h.linkBase, 0x37363534u);
  EXPECT_EQ(h.trailerPresent, 0x3B3A3938u);
  EXPECT_EQ(h.trailerLength, 0x3F3E3D3Cu);
}

TEST(ImageLayout, ValidImagePositions) {
  ImageHeader h = ValidHeader();
  ImageLayout l{};
  ImageFault f{};
  // The arguments after the header are the extension length, the code part size (0 for an image in
  // one piece) and the room to keep for stubs.
  ASSERT_EQ(ImageLayoutCheck(h, 8, 0, kImageMaxStubArea, &l, &f), 0) << Text(f);
  // Each position is the previous one plus a size: 72 + 10 of configuration = 82, + 100 of
  // sections = 182, + 4096 of code and data = 4278, + 140 of signature = 4418.
  EXPECT_EQ(l.extensionEnd, 72u);
  EXPECT_EQ(l.sectionsOffset, 82u);
  EXPECT_EQ(l.codeDataOffset, 182u);
  EXPECT_EQ(l.signatureOffset, 182u + 4096);
  EXPECT_EQ(l.fileEnd, 182u + 4096 + 140);
  EXPECT_EQ(l.imagePartSize, 8192u);
  EXPECT_TRUE(l.hasSignature);
  // Extension lengths: 4 none, 6 two bytes, 20 four bytes read and 12 passed over.
  struct { uint32_t length, tail, end; } ext[] = {{4, 0, 68}, {6, 2, 70}, {8, 4, 72}, {20, 4, 72}};
  // The end is always 68 plus the tail bytes that are read. Length 20 therefore still ends at 72,
  // since the 12 bytes passed over do not move the position.
  for (auto& e : ext) {
    EXPECT_EQ(ImageExtensionTailBytes(e.length), e.tail) << e.length;
    ASSERT_EQ(ImageLayoutCheck(h, e.length, 0, kImageMaxStubArea, &l, &f), 0);
    EXPECT_EQ(l.extensionEnd, e.end) << e.length;
  }
  // No configuration: a configOffset before the extension's end does not matter; the
  // sections start where the reader stands.
  h.configLength = 0;
  // Offset 0 would be refused with a configuration present, because it lies before the extension's
  // end.
  h.configOffset = 0;
  ASSERT_EQ(ImageLayoutCheck(h, 4, 0, kImageMaxStubArea, &l, &f), 0);
  EXPECT_EQ(l.sectionsOffset, 68u);
  // Old form below 1.5 is relocated as linked at 0x8000; 1.5 keeps its field.
  h.abiVersion = 0x1004;
  // The old form has no extension, so the length is 0 and the reader stands right behind the 64
  // header bytes.
  ASSERT_EQ(ImageLayoutCheck(h, 0, 0, kImageMaxStubArea, &l, &f), 0);
  EXPECT_EQ(l.linkBase, 0x8000u);
  EXPECT_EQ(l.extensionEnd, 64u);
  h.abiVersion = 0x1005;
  ASSERT_EQ(ImageLayoutCheck(h, 0, 0, kImageMaxStubArea, &l, &f), 0);
  EXPECT_EQ(l.linkBase, 0x10000u);
  // signatureSize 0xFFFFFFFF is no signature.
  h.signatureSize = 0xFFFFFFFF;
  ASSERT_EQ(ImageLayoutCheck(h, 0, 0, kImageMaxStubArea, &l, &f), 0);
  EXPECT_FALSE(l.hasSignature);
  // The entry's first instruction may be the last one stored: a word for ARM, a halfword
  // for Thumb (bit 0 set).
  for (uint32_t entry : {0u, 4092u, 4095u, 1u}) {
    // Offset 4092 is a whole ARM word ending at 4096. Offset 4095 is Thumb code at 4094, whose
    // halfword also ends at 4096.
    h = ValidHeader();
    h.entryOffset = entry;
    EXPECT_EQ(ImageLayoutCheck(h, 8, 0, kImageMaxStubArea, &l, &f), 0) << entry << " " << Text(f);
  }
  // A split image.
  h = ValidHeader();
  // The first 1024 bytes form the code part. The data part takes the rest of memorySize, 7168
  // bytes, which includes the zero-filled end.
  ASSERT_EQ(ImageLayoutCheck(h, 8, 1024, kImageMaxStubArea, &l, &f), 0);
  EXPECT_EQ(l.imagePartSize, 1024u);
  EXPECT_EQ(l.dataPartSize, 8192u - 1024);
}

// Each row breaks one rule of the valid header and expects the exact text, so the numbers show
// which value was judged. Sums are checked against 4 GB before they can wrap: sectionsSize
// 4294967216 at offset 82 would end at 4294967298, two bytes past 2^32. Likewise memorySize
// 0xFFFFF000 leaves 4096 bytes below 4 GB, too few for 18332 bytes of stubs.
TEST(ImageLayout, EveryRuleHasItsMessage) {
  struct Row {
    const char* what;
    std::function<void(ImageHeader&, uint32_t& codePart)> mutate;
    const char* message;
  } rows[] = {
      {"memorySize unaligned", [](ImageHeader& h, uint32_t&) { h.memorySize = 8190; },
       "Invalid N7Q file - memorySize 8190 is not a multiple of 4"},
      {"codeDataBytes above memorySize", [](ImageHeader& h, uint32_t&) { h.codeDataBytes = 8196; },
       "Invalid N7Q file - codeDataBytes 8196 exceeds memorySize 8192"},
      {"codePartSize unaligned", [](ImageHeader&, uint32_t& c) { c = 1026; },
       "Invalid N7Q file - codePartSize 1026 is not a multiple of 4"},
      {"codePartSize above codeDataBytes", [](ImageHeader&, uint32_t& c) { c = 4100; },
       "Invalid N7Q file - codePartSize 4100 exceeds codeDataBytes 4096"},
      {"entryOffset near 4 GB", [](ImageHeader& h, uint32_t&) { h.entryOffset = 0xFFFFFFF0; },
       "Invalid N7Q file - entryOffset 4294967280 lies outside the 4096 bytes of code"},
      {"entry in the zero-filled memory", [](ImageHeader& h, uint32_t&) { h.entryOffset = 4096; },
       "Invalid N7Q file - entryOffset 4096 lies outside the 4096 bytes of code"},
      {"Thumb entry just past the code", [](ImageHeader& h, uint32_t&) { h.entryOffset = 4097; },
       "Invalid N7Q file - entryOffset 4097 lies outside the 4096 bytes of code"},
      {"entry in the data part", [](ImageHeader& h, uint32_t& c) { c = 1024; h.entryOffset = 1024; },
       "Invalid N7Q file - entryOffset 1024 lies outside the 1024 bytes of code"},
      {"ARM entry on a halfword", [](ImageHeader& h, uint32_t&) { h.entryOffset = 4094; },
       "Invalid N7Q file - entryOffset 4094 is not a multiple of 4 (ARM entry)"},
      {"memorySize near 4 GB",
       [](ImageHeader& h, uint32_t&) { h.memorySize = 0xFFFFF000; h.codeDataBytes = 0; },
       "Invalid N7Q file - image size 4294963200 leaves no room for 18332 bytes of stubs"},
      {"config before the extension end", [](ImageHeader& h, uint32_t&) { h.configOffset = 70; },
       "Invalid N7Q file - configOffset 70 lies before the end of the header at 72"},
      {"configLength wraps", [](ImageHeader& h, uint32_t&) { h.configLength = 0xFFFFFFF0; },
       "Invalid N7Q file - configLength 4294967280 at offset 72 passes 4 GB"},
      {"sectionsSize wraps", [](ImageHeader& h, uint32_t&) { h.sectionsSize = 0xFFFFFFB0; },
       "Invalid N7Q file - sectionsSize 4294967216 at offset 82 passes 4 GB"},
      {"codeDataBytes wraps",
       [](ImageHeader& h, uint32_t&) { h.sectionsSize = 0xFFFFFF00; h.codeDataBytes = 4096; },
       "Invalid N7Q file - codeDataBytes 4096 at offset 4294967122 passes 4 GB"},
      {"signatureSize wraps", [](ImageHeader& h, uint32_t&) { h.signatureSize = 0xFFFFFFF0; },
       "Invalid N7Q file - signatureSize 4294967280 at offset 4278 passes 4 GB"},
      {"trailerLength wraps",
       [](ImageHeader& h, uint32_t&) { h.trailerPresent = 1; h.trailerLength = 0xFFFFFFF0; },
       "Invalid N7Q file - trailerLength 4294967280 at offset 4418 passes 4 GB"},
  };
  for (const Row& r : rows) {
    ImageHeader h = ValidHeader();
    // The code part size is an argument of the layout check and no header field, so mutate
    // receives it separately.
    uint32_t codePart = 0;
    r.mutate(h, codePart);
    ImageLayout l{};
    ImageFault f{};
    ASSERT_EQ(ImageLayoutCheck(h, 8, codePart, kImageMaxStubArea, &l, &f), 1) << r.what;
    EXPECT_EQ(Text(f), r.message) << r.what;
  }
}

// A placed image of 256 bytes at link base 0x8000 with a sections block built per case.
struct Placed {
  // Places are judged against this size: a four-byte word may start at 252 at the latest.
  static constexpr uint32_t kSize = 256;
  // One buffer holds the image and, straight after it, the stub table, which keeps the stubs
  // within branch range. It must not be resized later, since target points into it.
  std::vector<uint8_t> code = std::vector<uint8_t>(kSize + kImageStubCount * 16 + 8192);
  ImportBucketTable buckets;
  ImageBindTarget target{};
  // target points at this object's own code and buckets, so a copied Placed would still refer to
  // the original. Each test therefore builds its own.
  Placed() {
    ImportBucketTableBuild(&buckets, kExportSlotNameHashes);
    target.codeBase = code.data();
    target.imagePartSize = kSize;
    target.linkBase = 0x8000;
    target.stubTable = code.data() + kSize;
    // Stub size and architecture belong together: 16 bytes goes with 5, while 0 and 1 need 20. A
    // test that changes one sets the other too.
    target.stubSize = 16;
    target.deviceArch = 5;
    target.buckets = &buckets;
    // The lambda adapts malloc's size_t parameter to uint32_t; free already has the right form.
    // The two must stay a pair, since release receives what alloc returned.
    target.alloc = [](uint32_t n) { return malloc(n); };
    target.release = free;
  }
};

// Builds a sections block byte by byte, lowest byte first, so neither padding nor the host's byte
// order can alter it. Records are appended in call order, and that order matters because imports
// need a symbols record before them.
struct Sections {
  std::vector<uint8_t> bytes;
  void U32(uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i))); }
  void U16(uint16_t v) { bytes.push_back(uint8_t(v)); bytes.push_back(uint8_t(v >> 8)); }
  // The stored size counts the record's own 8-byte head, so an empty body is written as 8, the
  // smallest size the binder accepts.
  void Record(uint32_t kind, const std::vector<uint8_t>& body) {
    U32(kind);
    U32(uint32_t(body.size() + 8));
    bytes.insert(bytes.end(), body.begin(), body.end());
  }
  // The body is a two-byte count followed by the names, each with its terminating zero. Imports
  // refer to a name by its position in this list.
  void Symbols(std::initializer_list<const char*> names) {
    std::vector<uint8_t> b = {uint8_t(names.size()), uint8_t(names.size() >> 8)};
    for (const char* n : names) b.insert(b.end(), n, n + strlen(n) + 1);
    Record(kSectionSymbols, b);
  }
  // After a four-byte count come records of six bytes: the high half of the place, its low half,
  // then the symbol index. Place 0x00010004 is thus stored as 01 00 04 00, which differs from a
  // plain 32-bit value.
  void Imports(uint32_t kind, std::initializer_list<std::pair<uint32_t, uint16_t>> records) {
    std::vector<uint8_t> b;
    uint32_t n = uint32_t(records.size());
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(n >> (8 * i)));
    for (auto& r : records) {
      uint16_t parts[3] = {uint16_t(r.first >> 16), uint16_t(r.first), r.second};
      for (uint16_t p : parts) { b.push_back(uint8_t(p)); b.push_back(uint8_t(p >> 8)); }
    }
    Record(kind, b);
  }
  // A four-byte count, then one four-byte image offset for each word that holds an address.
  void Relocations(std::initializer_list<uint32_t> places) {
    std::vector<uint8_t> b;
    uint32_t n = uint32_t(places.size());
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(n >> (8 * i)));
    for (uint32_t p : places) for (int i = 0; i < 4; ++i) b.push_back(uint8_t(p >> (8 * i)));
    Record(kSectionPointerRelocations, b);
  }
};

// Runs the binder on the block and patches p's buffers in place. The answer is "ok" or the
// finished message, so one string comparison covers both outcomes; textArgument tells whether the
// format wants the text or the numbers.
std::string Apply(Placed& p, const Sections& s) {
  ImageBindFault f{};
  if (ImageSectionsApply(p.target, s.bytes.data(), uint32_t(s.bytes.size()), &f) == 0) return "ok";
  return Text(f.fault, f.textArgument ? f.text : nullptr);
}

// One import of each kind and one relocation, at places that do not overlap: 0 to 3, 6 to 9, 16 to
// 19 and 20 to 23.
TEST(ImageSections, BindsEveryKind) {
  Placed p;
  ImageStoreU32(&p.code[0], 0xEB000000);   // BL n7qFileOpen
  ImageStoreU16(&p.code[6], 0xF000);       // Thumb BL n7qFileClose at an odd halfword
  ImageStoreU16(&p.code[8], 0xF800);
  ImageStoreU32(&p.code[16], 0x8000 + 0x40);  // pointer into the image
  Sections s;
  s.Symbols({"n7qFileOpen", "n7qFileClose", "n7qMalloc"});
  s.Imports(kSectionArmImports, {{0, 0}});
  s.Imports(kSectionThumbImports, {{6, 1}});
  s.Imports(kSectionDataImports, {{20, 2}});
  s.Relocations({16});
  ASSERT_EQ(Apply(p, s), "ok");
  // Addresses are compared in their low 32 bits, which is all an image word can hold. Differences
  // still come out right on a 64-bit host.
  uint32_t base = uint32_t(uintptr_t(p.code.data()));
  uint32_t stubs = base + Placed::kSize;
  uint32_t open = stubs + 16 * N7Q_SLOT_n7qFileOpen;
  // An ARM branch counts words from its own address plus 8.
  EXPECT_EQ(ImageLoadU32(&p.code[0]), 0xEB000000u | ((open - base - 8) >> 2));
  uint32_t close = stubs + 16 * N7Q_SLOT_n7qFileClose;
  // Each halfword carries 11 bits of the offset, the high ones first, counted in halfwords.
  uint32_t h = uint32_t(ImageLoadU16(&p.code[6]) & 0x7FF) << 11 | (ImageLoadU16(&p.code[8]) & 0x7FF);
  // BLX rounds its base down to a word: with the buffer on a word boundary, base + 10 becomes base
  // + 8.
  EXPECT_EQ(((base + 6 + 4) & ~3u) + 2 * h, close);
  EXPECT_EQ(ImageLoadU16(&p.code[8]) & 0xF800, 0xE800);
  EXPECT_EQ(ImageLoadU32(&p.code[20]), stubs + 16 * N7Q_SLOT_n7qMalloc);
  // The link base gives way to the real one: 0x8040 is 0x40 bytes into the image and becomes base
  // + 0x40.
  EXPECT_EQ(ImageLoadU32(&p.code[16]), base + 0x40);
}

TEST(ImageSections, DataImportsTakeTheArmEntryOf20ByteStubs) {
  Placed p;
  p.target.stubSize = 20;
  p.target.deviceArch = 0;
  ImageStoreU16(&p.code[0], 0xF000);
  ImageStoreU16(&p.code[2], 0xF800);
  Sections s;
  s.Symbols({"n7qFree"});
  s.Imports(kSectionDataImports, {{8, 0}});
  s.Imports(kSectionThumbImports, {{0, 0}});
  ASSERT_EQ(Apply(p, s), "ok");
  uint32_t stub = uint32_t(uintptr_t(p.code.data())) + Placed::kSize + 20 * N7Q_SLOT_n7qFree;
  // The first four bytes of a 20-byte stub are Thumb code. A data import is a plain address with
  // bit 0 clear, so it has to name the ARM code behind them.
  EXPECT_EQ(ImageLoadU32(&p.code[8]), stub + 4);
  // v4T keeps BL and lands on the Thumb prefix at the stub's start.
  uint32_t h = uint32_t(ImageLoadU16(&p.code[0]) & 0x7FF) << 11 | (ImageLoadU16(&p.code[2]) & 0x7FF);
  EXPECT_EQ(uint32_t(uintptr_t(p.code.data())) + 4 + 2 * h, stub);
  EXPECT_EQ(ImageLoadU16(&p.code[2]) & 0xF800, 0xF800);
}

// Offsets 0 to 127 belong to the code part and 128 to 639 to the data part, in separate buffers.
// Both the place to patch and the address stored there must be mapped to the right part.
TEST(ImageSections, SplitImageRebasesAtTheBoundary) {
  Placed p;
  std::vector<uint8_t> data(512);
  p.target.codePartSize = 128;
  p.target.imagePartSize = 128;
  p.target.dataBase = data.data();
  p.target.dataPartSize = 512;
  // Words at 0x8000 + 127 (last code byte) and 0x8000 + 128 (first data byte).
  ImageStoreU32(&p.code[0], 0x8000 + 127);
  // 0x8080 is offset 128, so it becomes the start of the data buffer and not the byte after the
  // code part.
  ImageStoreU32(&p.code[4], 0x8000 + 128);
  ImageStoreU32(&data[0], 0x8000 + 128 + 20);  // a place in the data part: offset 128
  ImageStoreU32(&data[508], 0x8000);           // last word of the data part: offset 636
  Sections s;
  s.Relocations({0, 4, 128, 636});
  ASSERT_EQ(Apply(p, s), "ok");
  uint32_t code = uint32_t(uintptr_t(p.code.data())), dat = uint32_t(uintptr_t(data.data()));
  EXPECT_EQ(ImageLoadU32(&p.code[0]), code + 127);
  EXPECT_EQ(ImageLoadU32(&p.code[4]), dat);
  EXPECT_EQ(ImageLoadU32(&data[0]), dat + 20);
  EXPECT_EQ(ImageLoadU32(&data[508]), code);
  // One word past either part is rejected.
  for (uint32_t place : {125u, 637u}) {
    Sections bad;
    bad.Relocations({place});
    char expect[96];
    snprintf(expect, sizeof expect, "Invalid N7Q file - relocation place 0x%x lies outside the image", place);
    EXPECT_EQ(Apply(p, bad), expect);
  }
}

TEST(ImageSections, UnresolvedNamesListedOnce) {
  Placed p;
  Sections s;
  s.Symbols({"n7qNoSuchThing", "n7qMalloc", "n7qAlsoMissing"});
  // Symbol 0 is imported three times but listed once, and the resolved n7qMalloc does not appear.
  // The second missing name shows that binding goes on past the first one to collect them all.
  s.Imports(kSectionDataImports, {{0, 0}, {4, 1}, {8, 0}, {12, 2}, {16, 0}});
  EXPECT_EQ(Apply(p, s),
            "Error loading n7q!\n Functions required by game but not defined in loader:\n"
            "n7qNoSuchThing\nn7qAlsoMissing\n");
}

// raw writes words as they are, for heads whose size field Record would never produce. Count
// 0x40000001 times 4 wraps to 4 in 32 bits, which would seem to fit the 4 bytes left, yet it must
// be refused. Place 253 ends one byte past the 256-byte image, and 0xFFFFFFFE would wrap to 2 if 4
// were simply added.
TEST(ImageSections, MalformedBlocksFailCleanly) {
  auto raw = [](std::initializer_list<uint32_t> words) {
    Sections s;
    for (uint32_t w : words) s.U32(w);
    return s;
  };
  struct Row {
    const char* what;
    std::function<Sections()> make;
    const char* message;
  } rows[] = {
      {"empty block", [] { return Sections{}; }, "ok"},
      {"count-0 symbols", [] { Sections s; s.Symbols({}); return s; }, "ok"},
      {"name ends on the last byte",
       [] { Sections s; s.Record(0, {1, 0, 'n', '7', 0}); return s; }, "ok"},
      {"short head", [&] { Sections s = raw({0}); return s; },
       "Invalid N7Q file - section record at offset 0: 4 bytes left, head needs 8"},
      {"size below 8", [&] { return raw({1, 4}); },
       "Invalid N7Q file - section record at offset 0: size 4 is below 8"},
      {"size past the block", [&] { return raw({1, 16, 0}); },
       "Invalid N7Q file - section record at offset 0: size 16 runs past the block (12 left)"},
      {"unknown kind", [&] { return raw({7, 8}); }, "Unknown section type 7"},
      {"symbols without count", [] { Sections s; s.Record(0, {1}); return s; },
       "Invalid N7Q file - symbols section of 1 bytes has no room for its count"},
      {"name runs past its record", [] { Sections s; s.Record(0, {1, 0, 'a', 'b'}); return s; },
       "Symbol table error"},
      {"second name missing", [] { Sections s; s.Record(0, {2, 0, 'a', 0}); return s; },
       "Symbol table error"},
      {"relocations without count", [&] { return raw({1, 10, 0}); },
       "Invalid N7Q file - relocation section of 2 bytes has no room for its count"},
      {"relocation count too big", [&] { return raw({1, 16, 2, 0}); },
       "Invalid N7Q file - relocation count 2 does not fit in its 8-byte section"},
      {"relocation count wraps", [&] { return raw({1, 16, 0x40000001, 0}); },
       "Invalid N7Q file - relocation count 1073741825 does not fit in its 8-byte section"},
      {"relocation outside", [] { Sections s; s.Relocations({253}); return s; },
       "Invalid N7Q file - relocation place 0xfd lies outside the image"},
      {"relocation at 4 GB", [] { Sections s; s.Relocations({0xFFFFFFFE}); return s; },
       "Invalid N7Q file - relocation place 0xfffffffe lies outside the image"},
      {"imports before symbols", [] { Sections s; s.Imports(2, {{0, 0}}); return s; },
       "Invalid N7Q file - import section before any symbols section"},
      {"import count too big", [&] { Sections s; s.Symbols({"n7qFree"}); s.Record(4, {2, 0, 0, 0, 0, 0}); return s; },
       "Invalid N7Q file - import count 2 does not fit in its 6-byte section"},
      {"import without count", [&] { Sections s; s.Symbols({"n7qFree"}); s.Record(3, {0}); return s; },
       "Invalid N7Q file - import section of 1 bytes has no room for its count"},
      {"symbol index out of range", [] { Sections s; s.Symbols({"n7qFree"}); s.Imports(4, {{0, 1}}); return s; },
       "Invalid N7Q file - symbol index 1 out of range (1 symbols)"},
      {"import place outside", [] { Sections s; s.Symbols({"n7qFree"}); s.Imports(4, {{0x10000, 0}}); return s; },
       "Invalid N7Q file - import place 0x10000 lies outside the image"},
      {"import high half counts", [] { Sections s; s.Symbols({"n7qFree"}); s.Imports(2, {{0x00010004, 0}}); return s; },
       "Invalid N7Q file - import place 0x10004 lies outside the image"},
  };
  for (const Row& r : rows) {
    // A new image for each row, so nothing patched for one row can influence the next.
    Placed p;
    EXPECT_EQ(Apply(p, r.make()), r.message) << r.what;
  }
}

TEST(ImageSections, ArchitectureAndRangeFailures) {
  Placed p;
  // Architecture 1 is ARM4, which has no Thumb state, so the import is refused whatever its
  // distance.
  p.target.deviceArch = 1;
  p.target.stubSize = 20;
  Sections s;
  s.Symbols({"n7qFree"});
  s.Imports(kSectionThumbImports, {{0, 0}});
  EXPECT_EQ(Apply(p, s), "This n7q image contains thumb code, it cannot run on a ARM4 processor");

  // Stubs placed 32 MB after an ARM branch, and 4 MB after a Thumb BL.
  struct { uint32_t kind, gap; const char* prefix; } rows[] = {
      {kSectionArmImports, 32u << 20, "ARM relocation out of range! "},
      {kSectionThumbImports, 4u << 20, "Thumb relocation out of range! "},
  };
  for (auto& r : rows) {
    Placed far;
    // The gap alone is not quite out of reach, because an ARM branch counts from place + 8 and a
    // Thumb one from place + 4. The 16 bytes per slot in front of n7qFree's stub carry it over the
    // limit, so the symbol used must not be slot 0.
    std::vector<uint8_t> big(r.gap + kImageStubCount * 16);
    far.target.codeBase = big.data();
    far.target.stubTable = big.data() + r.gap;
    Sections imports;
    imports.Symbols({"n7qFree"});
    imports.Imports(r.kind, {{0, 0}});
    std::string text = Apply(far, imports);
    // rfind with position 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(text.rfind(r.prefix, 0), 0u) << text;
    char pointers[64];
    uint8_t* target = far.target.stubTable + 16 * N7Q_SLOT_n7qFree;
    // The buffer's address differs from run to run, so the expected pair, the branch's place and
    // then the stub, is printed here with the same %p.
    snprintf(pointers, sizeof pointers, "%p -> %p ", static_cast<void*>(big.data()), static_cast<void*>(target));
    EXPECT_EQ(text.substr(strlen(r.prefix)), pointers);
  }
}

}  // namespace
