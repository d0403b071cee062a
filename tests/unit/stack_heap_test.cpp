// Stack heap: last-in-first-out release, the freed bit, in-place growth of the last block and
// moving realloc of an earlier one.
#include "memory/stack_heap.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct TestStack {
  std::vector<uint32_t> storage;
  StackHeap heap;
  explicit TestStack(uint32_t size) : storage(size / 4) { StackHeapInit(&heap, storage.data(), size); }
  uint8_t* base() { return heap.base; }
};

TEST(StackHeap, BlocksStackWithHeaders) {
  TestStack t(256);
  uint8_t* a = static_cast<uint8_t*>(StackHeapAlloc(&t.heap, 5));
  uint8_t* b = static_cast<uint8_t*>(StackHeapAlloc(&t.heap, 8));
  EXPECT_EQ(a, t.base() + 8);
  EXPECT_EQ(b, a + 8 + 8);  // 5 rounds up to 8, then b's header
  auto* hb = reinterpret_cast<StackBlockHeader*>(b - 8);
  EXPECT_EQ(hb->previous, reinterpret_cast<StackBlockHeader*>(a - 8));
  EXPECT_EQ(hb->word, 8u << 1);
  EXPECT_EQ(reinterpret_cast<StackBlockHeader*>(a - 8)->previous, nullptr);
  EXPECT_EQ(StackHeapBlockSize(a), 5u);
  EXPECT_EQ(StackHeapAvailable(&t.heap), 256u - 32);
}

TEST(StackHeap, FreeingReturnsSpaceOnlyFromTheTop) {
  TestStack t(256);
  void* a = StackHeapAlloc(&t.heap, 10);
  void* b = StackHeapAlloc(&t.heap, 10);
  void* c = StackHeapAlloc(&t.heap, 10);
  uint8_t* a_end = static_cast<uint8_t*>(a) + 12;
  uint8_t* top = t.heap.top;
  StackHeapFree(&t.heap, b);
  EXPECT_EQ(t.heap.top, top);  // b is below c: nothing comes back
  StackHeapFree(&t.heap, c);
  EXPECT_EQ(t.heap.top, a_end);  // c and the freed b below it pop together
  EXPECT_EQ(t.heap.last, reinterpret_cast<StackBlockHeader*>(static_cast<uint8_t*>(a) - 8));
  StackHeapFree(&t.heap, a);
  EXPECT_EQ(t.heap.top, t.base());
  EXPECT_EQ(t.heap.last, nullptr);
  StackHeapFree(&t.heap, a);  // again: nothing
  EXPECT_EQ(t.heap.top, t.base());
  EXPECT_EQ(t.heap.last, nullptr);
}

TEST(StackHeap, DoubleFreeOfALowerBlockChangesNothing) {
  TestStack t(256);
  void* a = StackHeapAlloc(&t.heap, 10);
  void* b = StackHeapAlloc(&t.heap, 10);
  StackHeapFree(&t.heap, a);
  StackHeapFree(&t.heap, a);
  uint8_t* top = t.heap.top;
  EXPECT_EQ(t.heap.last, reinterpret_cast<StackBlockHeader*>(static_cast<uint8_t*>(b) - 8));
  StackHeapFree(&t.heap, b);
  EXPECT_EQ(t.heap.top, t.base());
  (void)top;
}

TEST(StackHeap, HeaderLinkingOutsideTheHeapIsIgnored) {
  TestStack t(256);
  uint8_t* a = static_cast<uint8_t*>(StackHeapAlloc(&t.heap, 16));
  uint8_t* b = static_cast<uint8_t*>(StackHeapAlloc(&t.heap, 16));
  auto* hb = reinterpret_cast<StackBlockHeader*>(b - 8);
  StackBlockHeader* saved = hb->previous;
  int outside;
  hb->previous = reinterpret_cast<StackBlockHeader*>(&outside);
  uint8_t* top = t.heap.top;
  StackHeapFree(&t.heap, b);
  EXPECT_EQ(t.heap.top, top);
  EXPECT_EQ(hb->word & 1u, 0u);
  hb->previous = saved;
  // A pointer too close to the base to have a header is left alone too.
  StackHeapFree(&t.heap, t.base() + 4);
  EXPECT_EQ(t.heap.top, top);
  (void)a;
}

TEST(StackHeap, FullRegionAndNegativeSizesFail) {
  TestStack t(64);
  EXPECT_EQ(StackHeapAlloc(&t.heap, -1), nullptr);
  EXPECT_NE(StackHeapAlloc(&t.heap, 56), nullptr);  // 8 + 56 fills it exactly
  EXPECT_EQ(StackHeapAvailable(&t.heap), 0u);
  EXPECT_EQ(StackHeapAlloc(&t.heap, 0), nullptr);
  EXPECT_EQ(StackHeapAlloc(&t.heap, 0x7FFFFFFF), nullptr);
}

TEST(StackHeap, ReallocOfTheLastBlockGrowsInPlace) {
  TestStack t(128);
  void* a = StackHeapAlloc(&t.heap, 8);
  uint8_t* b = static_cast<uint8_t*>(StackHeapAlloc(&t.heap, 8));
  memcpy(b, "12345678", 8);
  EXPECT_EQ(StackHeapRealloc(&t.heap, b, 30), b);
  EXPECT_EQ(t.heap.top, b + 32);
  EXPECT_EQ(StackHeapBlockSize(b), 30u);
  EXPECT_EQ(memcmp(b, "12345678", 8), 0);
  // Beyond the region: fails and keeps the block.
  EXPECT_EQ(StackHeapRealloc(&t.heap, b, 200), nullptr);
  EXPECT_EQ(StackHeapBlockSize(b), 30u);
  EXPECT_EQ(StackHeapRealloc(&t.heap, b, -4), nullptr);
  // Shrinking only records the size; the top stays.
  EXPECT_EQ(StackHeapRealloc(&t.heap, b, 3), b);
  EXPECT_EQ(StackHeapBlockSize(b), 3u);
  EXPECT_EQ(t.heap.top, b + 32);
  (void)a;
}

TEST(StackHeap, ReallocOfAnEarlierBlockMovesItAndKeepsTheContents) {
  TestStack t(256);
  uint8_t* a = static_cast<uint8_t*>(StackHeapAlloc(&t.heap, 12));
  memcpy(a, "abcdefghijkl", 12);
  void* b = StackHeapAlloc(&t.heap, 4);
  uint8_t* moved = static_cast<uint8_t*>(StackHeapRealloc(&t.heap, a, 40));
  ASSERT_NE(moved, nullptr);
  EXPECT_GT(moved, static_cast<uint8_t*>(b));
  EXPECT_EQ(memcmp(moved, "abcdefghijkl", 12), 0);
  EXPECT_EQ(reinterpret_cast<StackBlockHeader*>(a - 8)->word & 1u, 1u);  // the old block is freed
  // Freeing b and the moved block empties the heap: a's space went with them.
  StackHeapFree(&t.heap, b);
  StackHeapFree(&t.heap, moved);
  EXPECT_EQ(t.heap.top, t.base());
  // No room for the copy: fails and leaves the block where it was.
  TestStack small(48);
  uint8_t* x = static_cast<uint8_t*>(StackHeapAlloc(&small.heap, 8));
  StackHeapAlloc(&small.heap, 8);
  EXPECT_EQ(StackHeapRealloc(&small.heap, x, 20), nullptr);
  EXPECT_EQ(reinterpret_cast<StackBlockHeader*>(x - 8)->word & 1u, 0u);
}

// As the Memory module lays a heap out: the control right in front of its region, so a
// pointer into the region's first bytes has "header" words that are the control's own.
struct ControlAndRegion {
  StackHeap heap;
  alignas(8) uint8_t region[128];
};

TEST(StackHeap, ReallocRefusesWhatFreeRefusesAndChangesNothing) {
  int outside = 0;
  struct Row {
    const char* what;
    int32_t size;
  } rows[] = {
      {"region base", 0},        // its header would be the control's top and last
      {"region base + 4", 0},
      {"region base + 4", 40},   // would move: a copy made, the bad block never freed
      {"freed block", 2},
      {"freed block", 64},
      {"block linking outside", 2},
      {"past the end", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.what) + ", size " + std::to_string(r.size));
    ControlAndRegion m{};
    StackHeapInit(&m.heap, m.region, sizeof m.region);
    uint8_t* a = static_cast<uint8_t*>(StackHeapAlloc(&m.heap, 16));
    uint8_t* b = static_cast<uint8_t*>(StackHeapAlloc(&m.heap, 16));
    uint8_t* c = static_cast<uint8_t*>(StackHeapAlloc(&m.heap, 16));
    ASSERT_NE(c, nullptr);
    StackHeapFree(&m.heap, b);
    reinterpret_cast<StackBlockHeader*>(a - 8)->previous = reinterpret_cast<StackBlockHeader*>(&outside);
    std::string what = r.what;
    uint8_t* p = what == "region base"         ? m.region
                 : what == "region base + 4"   ? m.region + 4
                 : what == "freed block"       ? b
                 : what == "block linking outside" ? a
                                               : m.region + sizeof m.region + 8;
    ControlAndRegion before = m;
    EXPECT_EQ(StackHeapRealloc(&m.heap, p, r.size), nullptr);
    EXPECT_EQ(memcmp(&before, &m, sizeof m), 0) << "the heap's control or blocks changed";
  }
}

}  // namespace
