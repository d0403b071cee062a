// loader_wince's allocation family on ARM: every entry of it gives memory that code can run
// from, from any thread, and keeps the C library's contracts (contents kept by a realloc,
// NULL for an impossible size, the old block left alone when a realloc fails).
#include <gtest/gtest.h>
#include <errno.h>
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

// mprotect calls made by the family, counted while `counting` is set.
extern "C" int __real_mprotect(void* address, size_t length, int protection);
namespace {
bool counting = false;
int mprotects = 0;
}  // namespace
extern "C" int __wrap_mprotect(void* address, size_t length, int protection) {
  if (counting) ++mprotects;
  return __real_mprotect(address, length, protection);
}

namespace {

// mov r0, #value; bx lr
void PlaceReturn(void* block, uint8_t value) {
  uint32_t code[2] = {0xE3A00000u | value, 0xE12FFF1Eu};
  memcpy(block, code, sizeof(code));
  __builtin___clear_cache(static_cast<char*>(block), static_cast<char*>(block) + sizeof(code));
}

int RunCode(void* block) { return reinterpret_cast<int (*)()>(block)(); }

struct Entry {
  const char* name;
  void* (*allocate)();
};

void* ViaPosixMemalign() {
  void* block = nullptr;
  return posix_memalign(&block, 64, 100) == 0 ? block : nullptr;
}

const Entry kEntries[] = {
    {"malloc", [] { return malloc(100); }},
    {"calloc", [] { return calloc(10, 10); }},
    {"realloc of nothing", [] { return realloc(nullptr, 100); }},
    {"realloc grown", [] { return realloc(malloc(8), 70000); }},
    {"memalign", [] { return memalign(256, 100); }},
    {"aligned_alloc", [] { return aligned_alloc(64, 128); }},
    {"posix_memalign", ViaPosixMemalign},
    {"valloc", [] { return valloc(100); }},
    {"large malloc", [] { return malloc(1 << 20); }},
    {"operator new", [] { return static_cast<void*>(new uint32_t[64]); }},
};

TEST(ExecutableHeapTest, EveryEntryGivesRunnableMemory) {
  uint8_t value = 1;
  for (const Entry& entry : kEntries) {
    void* block = entry.allocate();
    ASSERT_NE(nullptr, block) << entry.name;
    PlaceReturn(block, value);
    EXPECT_EQ(value, RunCode(block)) << entry.name;
    if (std::string(entry.name) == "operator new")
      delete[] static_cast<uint32_t*>(block);
    else
      free(block);
    value++;
  }
}

TEST(ExecutableHeapTest, ThreadsAllocateAndRunAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 300; ++i) {
        void* block = malloc(16 + (i * 97) % 5000);
        if (!block) {
          wrong[t]++;
          continue;
        }
        uint8_t value = static_cast<uint8_t>(t * 50 + i % 50);
        PlaceReturn(block, value);
        if (RunCode(block) != value) wrong[t]++;
        block = realloc(block, 6000 + i);
        if (!block || RunCode(block) != value) wrong[t]++;
        free(block);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), wrong);
}

TEST(ExecutableHeapTest, TheCLibraryContractsHold) {
  char* text = static_cast<char*>(malloc(10));
  ASSERT_NE(nullptr, text);
  strcpy(text, "kept");
  char* grown = static_cast<char*>(realloc(text, 100000));
  ASSERT_NE(nullptr, grown);
  EXPECT_STREQ("kept", grown);

  errno = 0;
  // Through volatile copies: the compiler can neither see that this realloc must fail nor
  // warn that the block is read after it.
  volatile size_t huge = SIZE_MAX - 100;
  char* volatile held = grown;
  EXPECT_EQ(nullptr, realloc(held, huge));
  EXPECT_STREQ("kept", held) << "a failed realloc leaves the block as it was";
  free(held);

  errno = 0;
  EXPECT_EQ(nullptr, malloc(SIZE_MAX - 100));
  EXPECT_EQ(ENOMEM, errno);
  EXPECT_EQ(nullptr, calloc(SIZE_MAX / 2, 4)) << "an overflowing product";
  void* block = nullptr;
  EXPECT_EQ(EINVAL, posix_memalign(&block, 3, 100));
  EXPECT_EQ(nullptr, block);
  char* zeroed = static_cast<char*>(calloc(1000, 1));
  ASSERT_NE(nullptr, zeroed);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(0, zeroed[i]) << i;
  free(zeroed);
}

// Blocks on pages already made executable skip the system call; these catch a page held
// executable after the system took it back or gave it anew.
TEST(ExecutableHeapTest, PagesGivenBackAndTakenAgainRun) {
  // Blocks mapped on their own come and go with their mapping: a second one at the same
  // place is a fresh mapping.
  for (int i = 0; i < 3; ++i) {
    void* large = malloc(2 << 20);
    ASSERT_NE(nullptr, large);
    PlaceReturn(static_cast<char*>(large) + (1 << 20), static_cast<uint8_t>(40 + i));
    EXPECT_EQ(40 + i, RunCode(static_cast<char*>(large) + (1 << 20))) << "large block " << i;
    free(large);
  }
  // The arena emptied and trimmed, then filled again: its pages must still run.
  std::vector<void*> blocks;
  for (int i = 0; i < 64; ++i) blocks.push_back(malloc(60000));
  for (void* block : blocks) free(block);
  malloc_trim(0);
  blocks.clear();
  for (int i = 0; i < 64; ++i) {
    void* block = malloc(60000);
    ASSERT_NE(nullptr, block);
    char* last = static_cast<char*>(block) + 60000 - 8;
    PlaceReturn(last, static_cast<uint8_t>(i));
    EXPECT_EQ(i, RunCode(last)) << "arena block " << i;
    blocks.push_back(block);
  }
  for (void* block : blocks) free(block);
}

TEST(ExecutableHeapTest, ReallocKeepsABlockThatFits) {
  char* block = static_cast<char*>(malloc(4000));
  ASSERT_NE(nullptr, block);
  // A neighbour behind it, so that the block is not simply the arena's top.
  char* neighbour = static_cast<char*>(malloc(64));
  PlaceReturn(block, 7);
  uintptr_t where = reinterpret_cast<uintptr_t>(block);
  char* shrunk = static_cast<char*>(realloc(block, 1000));
  EXPECT_EQ(where, reinterpret_cast<uintptr_t>(shrunk)) << "a smaller size fits where the block is";
  EXPECT_EQ(7, RunCode(shrunk));
  // The room the shrink freed behind it takes the block's growth.
  char* grown = static_cast<char*>(realloc(shrunk, 3500));
  EXPECT_EQ(where, reinterpret_cast<uintptr_t>(grown)) << "the block grows into the room behind it";
  EXPECT_EQ(7, RunCode(grown));
  free(grown);
  free(neighbour);
}

// A block mapped on its own that code has run in: the system's mremap would fail on it (and
// under the emulator leave its pages unreadable), so it grows by a fresh block and a copy,
// keeping its contents and its code; while it fits its mapping it stays there without a
// system call.
TEST(ExecutableHeapTest, AMappedBlockWhereCodeRanGrowsAndKeepsItsContents) {
  constexpr size_t kFrom = 600 * 1024;  // above the C library's largest mapping threshold
  uint8_t* block = static_cast<uint8_t*>(malloc(kFrom));
  ASSERT_NE(nullptr, block);
  for (size_t i = 8; i < kFrom; ++i) block[i] = uint8_t(i * 7);
  PlaceReturn(block, 9);
  ASSERT_EQ(9, RunCode(block));
  // Right after code ran in it: a growth past its mapping's pages.
  block = static_cast<uint8_t*>(realloc(block, kFrom + 64 * 1024));
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(9, RunCode(block));
  for (size_t i = 8; i < kFrom; ++i) ASSERT_EQ(uint8_t(i * 7), block[i]) << i;
  counting = true;
  mprotects = 0;
  size_t size = kFrom + 64 * 1024;
  for (; size < 3 * kFrom; size += 16) {
    uint8_t* grown = static_cast<uint8_t*>(realloc(block, size + 16));
    ASSERT_NE(nullptr, grown) << size;
    block = grown;
  }
  counting = false;
  EXPECT_LE(mprotects, 8) << "the block grew from " << kFrom << " to " << size << " bytes";
  EXPECT_EQ(9, RunCode(block));
  for (size_t i = 8; i < kFrom; ++i) ASSERT_EQ(uint8_t(i * 7), block[i]) << i;
  // Shrunk well below its mapping it moves to a block of its own size, contents kept.
  uint8_t* shrunk = static_cast<uint8_t*>(realloc(block, 1000));
  ASSERT_NE(nullptr, shrunk);
  EXPECT_LT(malloc_usable_size(shrunk), size_t(64 * 1024));
  EXPECT_EQ(9, RunCode(shrunk));
  for (size_t i = 8; i < 1000; ++i) ASSERT_EQ(uint8_t(i * 7), shrunk[i]) << i;
  free(shrunk);
}

}  // namespace
