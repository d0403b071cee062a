// The binned heap engine: initial shape, request rounding, best fit through the bin map,
// coalescing, the consolidation threshold, realloc and memalign, and the growth rules.
#include "memory/binned_heap.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "heap_walk.h"
#include "memory/memory.h"

namespace {

struct TestHeap {
  std::vector<uint64_t> storage;  // 8-aligned
  BinnedHeap heap;
  explicit TestHeap(uint32_t size) : storage(size / 8) { BinnedHeapInit(&heap, storage.data(), size); }
  BinnedHeapStats Stats() {
    BinnedHeapStats s;
    BinnedHeapStatsGet(&s, &heap);
    return s;
  }
};

TEST(BinnedHeap, FreshHeapIsOneTopChunk) {
  TestHeap t(64 * 1024);
  BinnedHeapStats s = t.Stats();
  EXPECT_EQ(s.bytesObtained, 64u * 1024);
  EXPECT_LT(s.bytesInUse, 5u);
  EXPECT_EQ(s.freeChunks, 1u);
  EXPECT_EQ(s.topSize, 64u * 1024);
  EXPECT_EQ(s.largestFree, 64u * 1024 - 16 - 4);
  EXPECT_EQ(s.topRoom, 64u * 1024 - 20);  // a chunk was freed during set-up
  EXPECT_EQ(t.heap.self, &t.heap);
  EXPECT_EQ(t.heap.maxFast, 72u | 1u);  // fast limit, any-chunks bit
  EXPECT_EQ(t.heap.pagesize, 2u);
}

TEST(BinnedHeap, StatsOfANeverUsedStateInitialiseIt) {
  BinnedHeap heap;
  memset(&heap, 0, sizeof(heap));
  BinnedHeapStats s;
  BinnedHeapStatsGet(&s, &heap);
  EXPECT_EQ(s.freeChunks, 1u);
  EXPECT_EQ(s.topSize, 0u);
  EXPECT_EQ(s.largestFree, 0u);
  EXPECT_EQ(s.topRoom, 0u);
  EXPECT_EQ(heap.maxFast & ~3u, 72u);
  EXPECT_EQ(heap.morecoreProperties & 1u, 1u);
}

TEST(BinnedHeap, RequestRounding) {
  TestHeap t(64 * 1024);
  struct {
    uint32_t request, usable;
  } rows[] = {{0, 12}, {1, 12}, {12, 12}, {13, 20}, {20, 20}, {21, 28}, {100, 100}, {1000, 1004}};
  for (auto& r : rows) {
    void* p = BinnedHeapAlloc(&t.heap, r.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(BinnedHeapUsableSize(p), r.usable) << "request " << r.request;
  }
  // Consecutive zero-byte requests are 16-byte chunks, one after the other.
  uint8_t* a = static_cast<uint8_t*>(BinnedHeapAlloc(&t.heap, 0));
  uint8_t* b = static_cast<uint8_t*>(BinnedHeapAlloc(&t.heap, 0));
  EXPECT_EQ(b - a, 16);
}

TEST(BinnedHeap, HugeRequestsFailAtOnce) {
  TestHeap t(64 * 1024);
  EXPECT_EQ(BinnedHeapAlloc(&t.heap, 0xFFFFFFE0u), nullptr);
  EXPECT_EQ(BinnedHeapAlloc(&t.heap, 0xFFFFFFFFu), nullptr);
  void* p = BinnedHeapAlloc(&t.heap, 16);
  EXPECT_EQ(BinnedHeapRealloc(&t.heap, p, 0xFFFFFFE0u), nullptr);
  EXPECT_EQ(BinnedHeapMemalign(&t.heap, 64, 0xFFFFFFE0u), nullptr);
  EXPECT_EQ(BinnedHeapMemalign(&t.heap, 0x80000000u, 16), nullptr);
  EXPECT_LT(t.Stats().bytesInUse, 64u);  // the failures took nothing
}

TEST(BinnedHeap, FreedNeighboursCoalesce) {
  TestHeap t(64 * 1024);
  void* a = BinnedHeapAlloc(&t.heap, 200);
  void* b = BinnedHeapAlloc(&t.heap, 200);
  void* c = BinnedHeapAlloc(&t.heap, 200);
  void* guard = BinnedHeapAlloc(&t.heap, 200);
  BinnedHeapFree(&t.heap, a);
  BinnedHeapFree(&t.heap, c);
  EXPECT_EQ(t.Stats().freeChunks, 3u);
  BinnedHeapFree(&t.heap, b);
  BinnedHeapStats s = t.Stats();
  EXPECT_EQ(s.freeChunks, 2u);  // the top and a, b, c merged
  HeapWalk walk = WalkHeap(&t.heap);
  EXPECT_EQ(walk.error, "");
  EXPECT_EQ(walk.freeChunks, 1u);
  // The merged chunk serves an exact fit at a's address.
  EXPECT_EQ(BinnedHeapAlloc(&t.heap, 3 * 208 - 4), a);
  BinnedHeapFree(&t.heap, guard);
}

TEST(BinnedHeap, FreeNextToTopGrowsTheTop) {
  TestHeap t(64 * 1024);
  uint32_t top_before = t.Stats().topSize;
  void* a = BinnedHeapAlloc(&t.heap, 5000);
  EXPECT_EQ(t.Stats().topSize, top_before - 5008);
  BinnedHeapFree(&t.heap, a);
  EXPECT_EQ(t.Stats().topSize, top_before);
  EXPECT_EQ(t.Stats().freeChunks, 1u);
}

TEST(BinnedHeap, FastChunksAreReusedFirstAndMergedOnConsolidate) {
  TestHeap t(64 * 1024);
  void* a = BinnedHeapAlloc(&t.heap, 40);
  void* b = BinnedHeapAlloc(&t.heap, 40);
  void* guard = BinnedHeapAlloc(&t.heap, 40);
  BinnedHeapFree(&t.heap, a);
  BinnedHeapFree(&t.heap, b);
  BinnedHeapStats s = t.Stats();
  EXPECT_EQ(s.fastChunks, 2u);
  EXPECT_EQ(s.fastFreeBytes, 96u);
  EXPECT_EQ(BinnedHeapAlloc(&t.heap, 40), b);  // last in, first out
  BinnedHeapFree(&t.heap, b);
  BinnedHeapConsolidate(&t.heap);
  s = t.Stats();
  EXPECT_EQ(s.fastChunks, 0u);
  EXPECT_EQ(s.freeChunks, 2u);  // a and b merged, plus the top
  EXPECT_EQ(WalkHeap(&t.heap).error, "");
  BinnedHeapFree(&t.heap, guard);
}

TEST(BinnedHeap, LargeFreeChunkConsolidatesFastBins) {
  TestHeap t(512 * 1024);
  void* small = BinnedHeapAlloc(&t.heap, 24);
  void* guard1 = BinnedHeapAlloc(&t.heap, 24);
  void* big1 = BinnedHeapAlloc(&t.heap, 0x10000);
  void* big2 = BinnedHeapAlloc(&t.heap, 0x10000);
  void* guard2 = BinnedHeapAlloc(&t.heap, 24);
  BinnedHeapFree(&t.heap, small);
  BinnedHeapFree(&t.heap, big1);  // 0x10008 bytes: below the threshold
  EXPECT_EQ(t.Stats().fastChunks, 1u);
  BinnedHeapFree(&t.heap, big2);  // merges into 0x20010 bytes
  EXPECT_EQ(t.Stats().fastChunks, 0u);
  BinnedHeapFree(&t.heap, guard1);
  BinnedHeapFree(&t.heap, guard2);
}

TEST(BinnedHeap, LargeRequestTakesTheNextFittingBinThroughTheMap) {
  TestHeap t(64 * 1024);
  void* c1000 = BinnedHeapAlloc(&t.heap, 1000);
  void* g1 = BinnedHeapAlloc(&t.heap, 16);
  void* c3000 = BinnedHeapAlloc(&t.heap, 3000);
  void* g2 = BinnedHeapAlloc(&t.heap, 16);
  void* c2000 = BinnedHeapAlloc(&t.heap, 2000);
  void* g3 = BinnedHeapAlloc(&t.heap, 16);
  BinnedHeapFree(&t.heap, c1000);
  BinnedHeapFree(&t.heap, c3000);
  BinnedHeapFree(&t.heap, c2000);
  // 1500 bytes: 1000 is too small, 2000 is in the nearest larger bin; the top is not used.
  uint32_t top = t.Stats().topSize;
  EXPECT_EQ(BinnedHeapAlloc(&t.heap, 1500), c2000);
  EXPECT_EQ(t.Stats().topSize, top);
  EXPECT_EQ(BinnedHeapAlloc(&t.heap, 2900), c3000);
  EXPECT_EQ(WalkHeap(&t.heap).error, "");
  (void)g1, (void)g2, (void)g3;
}

TEST(BinnedHeap, ReallocShrinksGrowsAndMoves) {
  TestHeap t(64 * 1024);
  uint8_t* a = static_cast<uint8_t*>(BinnedHeapAlloc(&t.heap, 100));
  for (int i = 0; i < 100; ++i) a[i] = (uint8_t)i;
  // Next to the top: grows in place.
  EXPECT_EQ(BinnedHeapRealloc(&t.heap, a, 400), a);
  EXPECT_EQ(BinnedHeapUsableSize(a), 404u);
  // Shrinks in place, giving the tail back.
  EXPECT_EQ(BinnedHeapRealloc(&t.heap, a, 100), a);
  EXPECT_EQ(BinnedHeapUsableSize(a), 100u);
  void* blocker = BinnedHeapAlloc(&t.heap, 100);
  // Hemmed in: moves, keeping the contents.
  uint8_t* b = static_cast<uint8_t*>(BinnedHeapRealloc(&t.heap, a, 1000));
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(b[i], (uint8_t)i);
  EXPECT_EQ(BinnedHeapRealloc(&t.heap, nullptr, 10) != nullptr, true);
  // Size 0 keeps a smallest chunk instead of freeing.
  void* z = BinnedHeapRealloc(&t.heap, b, 0);
  EXPECT_EQ(z, b);
  EXPECT_EQ(BinnedHeapUsableSize(z), 12u);
  EXPECT_EQ(WalkHeap(&t.heap).error, "");
  BinnedHeapFree(&t.heap, blocker);
}

TEST(BinnedHeap, ReallocFailureKeepsTheBlock) {
  TestHeap t(8 * 1024);
  uint8_t* a = static_cast<uint8_t*>(BinnedHeapAlloc(&t.heap, 100));
  memset(a, 0x5A, 100);
  BinnedHeapAlloc(&t.heap, 16);
  EXPECT_EQ(BinnedHeapRealloc(&t.heap, a, 9000), nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i], 0x5A);
  EXPECT_EQ(WalkHeap(&t.heap).error, "");
}

TEST(BinnedHeap, MemalignGivesAlignedBlocks) {
  TestHeap t(256 * 1024);
  BinnedHeapAlloc(&t.heap, 4);  // put the top off any large alignment
  for (uint32_t align : {1u, 8u, 12u, 16u, 32u, 100u, 256u, 4096u}) {
    uint32_t expect = align <= 8 ? 8 : align < 16 ? 16 : align;
    while (expect & (expect - 1)) expect++;  // next power of two
    void* p = BinnedHeapMemalign(&t.heap, align, 300);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % expect, 0u) << "alignment " << align;
    EXPECT_GE(BinnedHeapUsableSize(p), 300u);
    memset(p, 1, 300);
  }
  HeapWalk walk = WalkHeap(&t.heap);
  EXPECT_EQ(walk.error, "");
  EXPECT_EQ(walk.inUse.size(), 9u);  // lead and tail pieces went back to the bins
}

// Freed blocks are free memory at once: merged with their free neighbours, a full fixed heap
// serves from them what they hold together, a growth in place included.
TEST(BinnedHeap, FreedBlocksServeAFullHeap) {
  TestHeap t(16 * 1024);
  std::vector<void*> blocks;
  while (void* p = BinnedHeapAlloc(&t.heap, 1000)) blocks.push_back(p);
  ASSERT_GE(blocks.size(), 15u);
  MemoryOutOfMemoryFlagClear();
  for (void* p : blocks) BinnedHeapFree(&t.heap, p);
  void* big = BinnedHeapAlloc(&t.heap, 15 * 1024);
  EXPECT_NE(big, nullptr);
  EXPECT_EQ(WalkHeap(&t.heap).error, "");
  BinnedHeapFree(&t.heap, big);
  BinnedHeapStats s = t.Stats();
  EXPECT_LT(s.bytesInUse, 5u);
  EXPECT_EQ(s.freeChunks, 1u);  // all merged into the top
  EXPECT_EQ(s.largestFree, 16u * 1024 - 16 - 4);
}

// realloc(a) on a full heap, where a is followed by two freed blocks b and c: growing by more
// than b holds but less than b and c together stays in place, whatever b's size above the
// fast bins' (whose chunks wait unmerged until a consolidation).
TEST(BinnedHeap, ReallocGrowsIntoTheFreedNeighboursOfAFullHeap) {
  for (uint32_t bRequest : {76u, 200u, 1000u}) {
    SCOPED_TRACE(bRequest);
    TestHeap t(48 * 1024);
    uint8_t* a = static_cast<uint8_t*>(BinnedHeapAlloc(&t.heap, 3000));
    void* b = BinnedHeapAlloc(&t.heap, bRequest);
    void* c = BinnedHeapAlloc(&t.heap, 2000);
    void* guard = BinnedHeapAlloc(&t.heap, 16);
    ASSERT_TRUE(a && b && c && guard);
    std::vector<void*> fill;  // the rest of the heap, so that nothing else can serve
    for (uint32_t n = 8192; n >= 16; n /= 2)
      while (void* p = BinnedHeapAlloc(&t.heap, n)) fill.push_back(p);
    for (int i = 0; i < 3000; ++i) a[i] = uint8_t(i);
    uint32_t grown = 3000 + BinnedHeapUsableSize(b) + 1000;
    BinnedHeapFree(&t.heap, c);
    BinnedHeapFree(&t.heap, b);
    uint8_t* r = static_cast<uint8_t*>(BinnedHeapRealloc(&t.heap, a, grown));
    ASSERT_EQ(r, a) << "grown in place";
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(r[i], uint8_t(i)) << i;
    EXPECT_EQ(WalkHeap(&t.heap).error, "");
  }
}

TEST(BinnedHeap, FixedRegionFailsWithoutTakingOsMemory) {
  TestHeap t(4096);
  MemoryOutOfMemoryFlagClear();
  std::vector<void*> blocks;
  while (void* p = BinnedHeapAlloc(&t.heap, 500)) blocks.push_back(p);
  EXPECT_EQ(blocks.size(), 8u);  // 8 x 504 bytes of a 4096-byte region, top too small after
  EXPECT_EQ(t.heap.chunks, nullptr);
  EXPECT_EQ(MemoryOutOfMemoryFlag(), 0);
  EXPECT_EQ(t.heap.regionUsed, 4096u);
  // Freeing one makes room again.
  BinnedHeapFree(&t.heap, blocks[3]);
  EXPECT_EQ(BinnedHeapAlloc(&t.heap, 500), blocks[3]);
}

TEST(BinnedHeap, GrowableHeapChainsOsChunks) {
  TestHeap t(1024);
  t.heap.growable = 1;
  BinnedHeapSetNonContiguous(&t.heap);
  // The region is used up: a small request chains a 32784-byte chunk.
  void* a = BinnedHeapAlloc(&t.heap, 2000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(t.heap.chunks, nullptr);
  BinnedExtraChunk* first = t.heap.chunks;
  EXPECT_EQ(first->end - reinterpret_cast<uint8_t*>(first), 32784);
  EXPECT_EQ(t.heap.newestChunkEnd, first->end);
  EXPECT_TRUE(BinnedHeapOwns(&t.heap, a));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  // A request of 0x8000 bytes or more asks for its own size + 16.
  void* big = BinnedHeapAlloc(&t.heap, 0x9000);
  ASSERT_NE(big, nullptr);
  BinnedExtraChunk* second = first->next;
  ASSERT_NE(second, nullptr);
  uint32_t morecore = 0x9008 + 16;  // chunk of the request + the minimum chunk
  EXPECT_EQ((uint32_t)(second->end - reinterpret_cast<uint8_t*>(second)), morecore + 16);
  EXPECT_EQ(t.heap.newestChunkEnd, second->end);
  EXPECT_TRUE(BinnedHeapOwns(&t.heap, big));
  int local;
  EXPECT_FALSE(BinnedHeapOwns(&t.heap, &local));
  BinnedHeapStats s;
  BinnedHeapStatsGet(&s, &t.heap);
  EXPECT_EQ(s.bytesInUse + s.freeBytes, s.bytesObtained);
  memset(big, 0xEE, 0x9000);
  BinnedHeapFree(&t.heap, a);
  BinnedHeapFree(&t.heap, big);
  BinnedHeapReleaseChunks(&t.heap);
  EXPECT_EQ(t.heap.chunks, nullptr);
}

}  // namespace
