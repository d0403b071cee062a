// Relocation and import encodings on byte buffers.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "export/export_table.h"
#include "image/image_binder.h"

namespace {

uint32_t U32(const uint8_t* p) { return ImageLoadU32(p); }

TEST(ImageEncoding, ArmBranchKeepsTopByteAndChecksRange) {
  struct Row {
    uint32_t insn, place, target;
    int rc;
    uint32_t expect;
  } rows[] = {
      {0xEB000000, 0x1000, 0x1008, 0, 0xEB000000},             // BL to the next-but-one word
      {0xEBFFFFFF, 0x1000, 0x2000, 0, 0xEB0003FE},             // old offset bits replaced
      {0x1A123456, 0x1000, 0x1010, 0, 0x1A000002},             // BNE keeps condition and opcode
      {0xEA000000, 0x0, 0x0 + 8 + (1u << 25) - 4, 0, 0xEA7FFFFF},  // last reachable word
      {0xEA000000, 0x0, 0x0 + 8 + (1u << 25), 1, 0xEA000000},  // 32 MB away: out of range
      {0xEB000000, 0x2000, 0x1000, 1, 0xEB000000},             // backwards: out of range
  };
  for (const Row& r : rows) {
    uint8_t insn[4];
    ImageStoreU32(insn, r.insn);
    EXPECT_EQ(ImageEncodeArmBranch(insn, r.place, r.target), r.rc) << std::hex << r.place << " " << r.target;
    EXPECT_EQ(U32(insn), r.expect) << std::hex << r.place << " " << r.target;
  }
}

TEST(ImageEncoding, ThumbBlAndBlx) {
  struct Row {
    int arch;
    uint32_t place, stub;
    int rc;
    uint16_t first, second;
  } rows[] = {
      // v4T keeps BL and lands on the stub's Thumb prefix: offset d / 2 exactly.
      {0, 0x1000, 0x1404, 0, 0xF000, 0xF800 | 0x200},
      {0, 0x1002, 0x1404, 0, 0xF000, 0xF800 | 0x1FF},  // odd halfword distance stays odd
      // v5 and later: BLX (bit 12 of the second half cleared), odd distances get +1.
      {5, 0x1000, 0x1404, 0, 0xF000, 0xE800 | 0x200},
      {5, 0x1002, 0x1404, 0, 0xF000, 0xE800 | 0x200},
      {2, 0x1002, 0x1404, 0, 0xF000, 0xE800 | 0x200},
      // High offset bits go to the first halfword.
      {5, 0x0, 0x4 + 0x100000, 0, 0xF000 | 0x100, 0xE800},
      // Range: 4 MB is out for both; the +1 of an odd BLX distance can push it out.
      {0, 0x0, 0x4 + (1u << 22), 1, 0xF000, 0xF800},
      {0, 0x2, 0x4 + (1u << 22), 0, 0xF000 | 0x3FF, 0xF800 | 0x7FF},
      {5, 0x2, 0x4 + (1u << 22), 1, 0xF000, 0xF800},
      {5, 0x2000, 0x1000, 1, 0xF000, 0xF800},  // backwards
  };
  for (const Row& r : rows) {
    uint8_t pair[4];
    ImageStoreU16(pair, 0xF000);
    ImageStoreU16(pair + 2, 0xF800);
    EXPECT_EQ(ImageEncodeThumbBl(pair, r.place, r.stub, r.arch), r.rc)
        << "arch " << r.arch << std::hex << " place " << r.place << " stub " << r.stub;
    EXPECT_EQ(ImageLoadU16(pair), r.first) << std::hex << r.place << " " << r.stub;
    EXPECT_EQ(ImageLoadU16(pair + 2), r.second) << std::hex << r.place << " " << r.stub;
  }
}

// A BLX lands at Align(place + 4, 4) + offset; check that against the stub for both place
// alignments, over many distances.
TEST(ImageEncoding, BlxTargetsTheStubWord) {
  for (uint32_t place = 0x100; place < 0x140; place += 2) {
    uint32_t stub = 0x3000;
    uint8_t pair[4];
    ImageStoreU16(pair, 0xF000);
    ImageStoreU16(pair + 2, 0xF800);
    ASSERT_EQ(ImageEncodeThumbBl(pair, place, stub, 5), 0);
    uint32_t h = uint32_t(ImageLoadU16(pair) & 0x7FF) << 11 | (ImageLoadU16(pair + 2) & 0x7FF);
    EXPECT_EQ(((place + 4) & ~3u) + h * 2, stub) << std::hex << place;
  }
}

TEST(ImageStubs, SixteenAndTwentyByteForms) {
  std::vector<void*> functions(kImageStubCount);
  std::vector<uint32_t> bridges(kImageStubCount);
  for (uint32_t i = 0; i < kImageStubCount; ++i) {
    functions[i] = reinterpret_cast<void*>(uintptr_t(0x10000 + i));
    bridges[i] = 0x20000 + i;
  }
  // -1 (unknown) is counted as 0 by ImageDeviceArchitecture before the binder asks; here it
  // is just another value outside 0 and 1.
  EXPECT_EQ(ImageStubSizeFor(-1), 16u);
  struct { int arch; uint32_t size; } archs[] = {{0, 20}, {1, 20}, {2, 16}, {5, 16}, {12, 16}};
  for (auto& a : archs) EXPECT_EQ(ImageStubSizeFor(a.arch), a.size) << a.arch;

  std::vector<uint8_t> t16(kImageStubCount * 16), t20(kImageStubCount * 20);
  ImageStubsWrite(t16.data(), 16, functions.data(), bridges.data());
  ImageStubsWrite(t20.data(), 20, functions.data(), bridges.data());
  uint8_t* s = &t16[7 * 16];
  EXPECT_EQ(U32(s), 0xE59FC000u);
  EXPECT_EQ(U32(s + 4), 0xE59FF000u);
  EXPECT_EQ(U32(s + 8), 0x10007u);
  EXPECT_EQ(U32(s + 12), 0x20007u);
  EXPECT_EQ(ImageStubArmEntry(t16.data(), 16, 7), s);
  s = &t20[506 * 20];
  EXPECT_EQ(ImageLoadU16(s), 0x4778);
  EXPECT_EQ(ImageLoadU16(s + 2), 0x46C0);
  EXPECT_EQ(U32(s + 4), 0xE59FC000u);
  EXPECT_EQ(U32(s + 8), 0xE59FF000u);
  EXPECT_EQ(U32(s + 12), 0x10000u + 506);
  EXPECT_EQ(U32(s + 16), 0x20000u + 506);
  EXPECT_EQ(ImageStubArmEntry(t20.data(), 20, 506), s + 4);
}

TEST(ImportBuckets, LookupByFullHashAndLaterSlotWins) {
  static ImportBucketTable table;
  ImportBucketTableBuild(&table, kExportSlotNameHashes);
  for (int i = 0; i < kExportSlotCount; ++i)
    EXPECT_EQ(ImportBucketLookup(&table, ExportNameHash(kExportSlotNames[i])), i) << kExportSlotNames[i];
  EXPECT_EQ(ImportBucketLookup(&table, ExportNameHash("n7qFileopen")), -1);  // case matters
  // Same bucket, different hash: not found.
  EXPECT_EQ(ImportBucketLookup(&table, kExportSlotNameHashes[5] ^ 0x400), -1);
  std::vector<uint32_t> dup(kExportSlotNameHashes, kExportSlotNameHashes + kExportSlotCount);
  dup[300] = dup[10];
  ImportBucketTableBuild(&table, dup.data());
  EXPECT_EQ(ImportBucketLookup(&table, dup[10]), 300);
}

TEST(UnresolvedList, OncePerNameAndCapped) {
  char list[kUnresolvedListSize] = {0};
  ImageUnresolvedAdd(list, "n7qNope");
  ImageUnresolvedAdd(list, "n7qNope");
  ImageUnresolvedAdd(list, "n7qOther");
  ImageUnresolvedAdd(list, "Nope");  // occurs as part of a listed name: not added again
  EXPECT_STREQ(list, "n7qNope\nn7qOther\n");

  // Fill to just under the cap, then one more name still goes in, the next does not.
  memset(list, 0, sizeof list);
  std::string filler(890, 'x');
  ImageUnresolvedAdd(list, filler.c_str());  // 891 characters
  ImageUnresolvedAdd(list, "abcd");          // 891 <= 896: added, 896 now
  ImageUnresolvedAdd(list, "efgh");          // 896 <= 896: added, 901 now
  ImageUnresolvedAdd(list, "ijkl");          // 901 > 896: dropped
  EXPECT_EQ(strlen(list), 901u);
  EXPECT_EQ(std::string(list).substr(891), "abcd\nefgh\n");

  // A long name near the cap is cut, never written past the buffer.
  memset(list, 0, sizeof list);
  ImageUnresolvedAdd(list, std::string(895, 'y').c_str());  // 896 with its newline
  ImageUnresolvedAdd(list, std::string(500, 'z').c_str());
  EXPECT_EQ(strlen(list), kUnresolvedListSize - 1);
  EXPECT_EQ(list[kUnresolvedListSize - 2], '\n');
}

}  // namespace
