// The slot table: order, groups, special slots, flags and name hashes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "export/export_table.h"

namespace {

// Checks the constant slot table against figures written out by hand: names, group bounds, special
// slots, flag bytes and name hashes. The arrays run in parallel, so one slot number indexes the
// name, the flags and the hash. The groups follow each other without a gap: 34 EGL slots, 232 GL
// slots from 34 on, and 241 runtime slots from 266 on, 507 in all.
TEST(ExportSlots, GroupsAreSortedAndSized) {
  ASSERT_EQ(kExportSlotCount, 507);
  struct Group {
    int first, count;
    const char* prefix;
    bool sorted;
  } groups[] = {{0, 34, "egl", true}, {34, 232, "gl", true}, {266, 241, "n7q", false}};
  for (const Group& g : groups) {
    for (int i = g.first; i < g.first + g.count; ++i) {
      std::string name = kExportSlotNames[i];
      EXPECT_EQ(name.rfind(g.prefix, 0), 0u) << i << " " << name;
      // The first slot of a group is skipped, as the name before it belongs to another group.
      if (g.sorted && i > g.first) {
        EXPECT_LT(std::string(kExportSlotNames[i - 1]), name) << i;
      }
    }
  }
  EXPECT_STREQ(kExportSlotNames[0], "eglBindAPI");
  EXPECT_STREQ(kExportSlotNames[33], "eglWaitNative");
  EXPECT_STREQ(kExportSlotNames[34], "glActiveTexture");
  EXPECT_STREQ(kExportSlotNames[266], "n7qAccelerometerGetError");
  // The runtime group keeps its own order, which is not sorted.
  EXPECT_STREQ(kExportSlotNames[287], "n7qCompressionDecompressBuffer");
  EXPECT_STREQ(kExportSlotNames[288], "n7qCompressionClose");
  EXPECT_STREQ(kExportSlotNames[506], "n7qVideoUnRegister");
  EXPECT_EQ(N7Q_SLOT_n7qVideoUnRegister, 506);
}

TEST(ExportSlots, SpecialSlots) {
  struct { int slot; const char* name; } rows[] = {{73, "glCurrentPaletteMatrixOES"},
                                                   {174, "glMatrixIndexPointerOES"},
                                                   {265, "glWeightPointerOES"},
                                                   {382, "n7qGLUnused"}};
  int specials = 0;
  for (int i = 0; i < kExportSlotCount; ++i) specials += ExportSlotIsSpecial(i);
  EXPECT_EQ(specials, 4);
  for (auto& r : rows) {
    EXPECT_STREQ(kExportSlotNames[r.slot], r.name);
    EXPECT_TRUE(ExportSlotIsSpecial(r.slot)) << r.name;
  }
  EXPECT_EQ(N7Q_SLOT_n7qGLGetInt, 378);
}

TEST(ExportSlots, FlagCensusPerGroup) {
  using Census = std::map<int, int>;
  auto census = [](int first, int count) {
    Census c;
    // Indexing the map creates an entry for each flag value met, so a value that is not listed
    // below makes the comparison fail as well. The listed counts add up to the group size, for
    // example 1 + 2 + 31 = 34.
    for (int i = first; i < first + count; ++i) c[kExportSlotFlags[i]]++;
    return c;
  };
  EXPECT_EQ(census(0, 34), (Census{{0x24, 1}, {0x64, 2}, {0x74, 31}}));
  EXPECT_EQ(census(34, 232), (Census{{0x60, 21}, {0x70, 197}, {0x71, 7}, {0x74, 7}}));
  EXPECT_EQ(census(266, 241), (Census{{0x00, 15}, {0x01, 5}, {0x04, 160}, {0x08, 4}, {0x10, 7}, {0x11, 6},
                                      {0x12, 2}, {0x14, 37}, {0x18, 2}, {0x54, 1}, {0x58, 2}}));
  // Every GL and EGL slot carries the GL bit, no runtime slot does; bit 0x80 is never set.
  for (int i = 0; i < kExportSlotCount; ++i) {
    EXPECT_EQ(bool(kExportSlotFlags[i] & kSlotGL), i < kExportRuntimeFirst) << kExportSlotNames[i];
    EXPECT_EQ(kExportSlotFlags[i] & 0x80, 0) << kExportSlotNames[i];
  }
  // Every GL/EGL slot but eglSwapBuffers is lock-free; among the runtime slots only the three
  // timer readers are.
  std::map<std::string, int> locked;
  for (int i = 0; i < kExportSlotCount; ++i)
    if (!(kExportSlotFlags[i] & kSlotNoLock)) locked[kExportSlotNames[i]] = i;
  EXPECT_EQ(locked.count("eglSwapBuffers"), 1u);
  // One EGL slot plus the 241 runtime slots less the three timer readers gives 239. The census
  // agrees: one 0x24 among the EGL flags, and one 0x54 and two 0x58 among the runtime flags.
  EXPECT_EQ(locked.size(), 1u + 241u - 3u);
  EXPECT_EQ(kExportSlotFlags[N7Q_SLOT_n7qTimerGetMs], 0x58);
  EXPECT_EQ(kExportSlotFlags[N7Q_SLOT_eglChooseConfig], 0x64);
  EXPECT_EQ(kExportSlotFlags[N7Q_SLOT_glIsTexture], 0x71);
  EXPECT_EQ(kExportSlotFlags[N7Q_SLOT_n7qSocketHostToNet16], 0x12);
}

TEST(ExportSlots, NameHashesKeepCaseAndSignedBytes) {
  // Reference values computed independently of this code base.
  struct { const char* text; uint32_t hash; } rows[] = {
      {"", 0x1505},
      {"A", 0x2b5e6},
      {"a", 0x2b606},
      {"\xE9t\xE9", 0xb865feb},  // bytes above 0x7F count as negative
      {"eglBindAPI", 0x2d2037d4},
      {"glActiveTexture", 0x9357fc85},
      {"n7qFileOpen", 0xb253e4ad},
  };
  // Each step multiplies the hash by 33 and adds the byte, starting from 0x1505. For "A" that is
  // 5381 * 33 + 65 = 177638, or 0x2b5e6; the byte 0xE9 adds -23 instead of 233.
  for (auto& r : rows) EXPECT_EQ(ExportNameHash(r.text), r.hash) << r.text;
  EXPECT_EQ(kExportSlotNameHashes[N7Q_SLOT_glWeightPointerOES], 0x11efd0a8u);
  EXPECT_EQ(kExportSlotNameHashes[N7Q_SLOT_n7qVideoUnRegister], 0x50d7427au);
  for (int i = 0; i < kExportSlotCount; ++i)
    EXPECT_EQ(kExportSlotNameHashes[i], ExportNameHash(kExportSlotNames[i])) << i;
  std::map<uint32_t, int> seen;
  // emplace reports false for a key already present, so two names with the same hash fail here. A
  // lookup by hash alone depends on this.
  for (int i = 0; i < kExportSlotCount; ++i) EXPECT_TRUE(seen.emplace(kExportSlotNameHashes[i], i).second) << i;
}

}  // namespace
