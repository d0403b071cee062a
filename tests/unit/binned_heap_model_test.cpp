// Randomised check of the binned heap against a model of the live blocks: every block lies
// inside the region, is aligned, does not overlap another, keeps its contents, and the
// statistics and boundary tags agree with the model. The region sits between inaccessible
// guard pages, so a write outside it faults at once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <map>
#include <random>
#include <vector>

#include "heap_walk.h"
#include "memory/binned_heap.h"
#include "memory/memory.h"

namespace {

struct Live {
  uint32_t size;   // requested bytes
  uint32_t align;  // requested alignment (8 for plain blocks)
  uint32_t seed;   // fill pattern
};

uint8_t PatternByte(uint32_t seed, uint32_t i) { return (uint8_t)((seed * 2654435761u + i * 40503u) >> 13); }

void Fill(void* p, const Live& b) {
  uint8_t* q = static_cast<uint8_t*>(p);
  for (uint32_t i = 0; i < b.size; ++i) q[i] = PatternByte(b.seed, i);
}

bool Intact(const void* p, const Live& b, uint32_t upto) {
  const uint8_t* q = static_cast<const uint8_t*>(p);
  for (uint32_t i = 0; i < upto; ++i)
    if (q[i] != PatternByte(b.seed, i)) return false;
  return true;
}

double Seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

class ModelTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kRegion = 1u << 20;

  void SetUp() override {
    block_ = static_cast<uint8_t*>(n7qMallocOSGuarded(kRegion, "model", 0));
    ASSERT_NE(block_, nullptr);
    BinnedHeapInit(&heap_, block_, kRegion);
  }
  void TearDown() override { GuardedFree(block_); }

  uint32_t Request() {
    uint32_t r = rng_() % 100;
    if (r < 70) return rng_() % 129;              // many small blocks
    if (r < 95) return 129 + rng_() % 4000;       // some medium
    return 4096 + rng_() % (96 * 1024);           // a few large
  }

  void CheckPlacement(void* p, uint32_t size, uint32_t align) {
    uint8_t* b = static_cast<uint8_t*>(p);
    ASSERT_GE(b, block_ + 8);
    ASSERT_LE(b + size, block_ + kRegion);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
    ASSERT_GE(BinnedHeapUsableSize(p), size);
    // No overlap with the neighbours in address order.
    auto next = live_.lower_bound(p);
    if (next != live_.end()) {
      ASSERT_LE(b + BinnedHeapUsableSize(p), static_cast<uint8_t*>(next->first));
    }
    if (next != live_.begin()) {
      auto prev = std::prev(next);
      ASSERT_LE(static_cast<uint8_t*>(prev->first) + BinnedHeapUsableSize(prev->first), b);
    }
  }

  // A failed request must really not fit: after the failure the fast chunks are merged, so
  // the largest free block is the whole truth.
  void CheckRefusal(uint32_t size, uint32_t extra) {
    BinnedHeapStats s;
    BinnedHeapStatsGet(&s, &heap_);
    uint32_t chunk = size + 4 + 7 < 16 ? 16 : (size + 4 + 7) & ~7u;
    ASSERT_LT(s.largestFree + 4, chunk + extra) << "refused " << size << " bytes";
  }

  void CheckAll() {
    for (auto& [p, b] : live_) ASSERT_TRUE(Intact(p, b, b.size)) << "contents changed";
    BinnedHeapStats s;
    BinnedHeapStatsGet(&s, &heap_);
    HeapWalk walk = WalkHeap(&heap_);
    ASSERT_EQ(walk.error, "");
    ASSERT_EQ(walk.inUse.size(), live_.size());
    uint32_t chunk_bytes = 0;
    for (auto& [p, b] : live_) {
      ASSERT_TRUE(walk.inUse.count(reinterpret_cast<uintptr_t>(p)));
      chunk_bytes += BinnedHeapUsableSize(p) + 4;
    }
    ASSERT_EQ(s.bytesObtained, kRegion);
    ASSERT_EQ(s.bytesInUse, chunk_bytes);
    ASSERT_EQ(s.bytesInUse + s.freeBytes, s.bytesObtained);
    ASSERT_EQ(s.freeChunks, walk.freeChunks + 1);
    ASSERT_LE(s.fastFreeBytes, s.freeBytes);
    ASSERT_EQ(s.topSize, static_cast<uint32_t>(block_ + kRegion - reinterpret_cast<uint8_t*>(heap_.top)));
  }

  uint8_t* block_ = nullptr;
  BinnedHeap heap_;
  std::map<void*, Live> live_;
  std::mt19937 rng_;
};

TEST_F(ModelTest, RandomStepsAgreeWithTheModel) {
  uint32_t seed = 20261218;
  if (const char* s = getenv("N7Q_HEAP_SEED")) seed = (uint32_t)strtoul(s, nullptr, 0);
  rng_.seed(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  const int kSteps = 40000;
  const double deadline = Seconds() + 20.0;
  uint32_t next_seed = 1;
  int steps = 0, refusals = 0;
  for (; steps < kSteps && Seconds() < deadline; ++steps) {
    uint32_t op = rng_() % 100;
    bool have = !live_.empty();
    // Keep the heap busy but not always full: free more eagerly when many blocks live.
    if (have && (op < 35 || (live_.size() > 600 && op < 60))) {
      auto it = std::next(live_.begin(), rng_() % live_.size());
      ASSERT_TRUE(Intact(it->first, it->second, it->second.size));
      BinnedHeapFree(&heap_, it->first);
      live_.erase(it);
    } else if (have && op < 55) {
      auto it = std::next(live_.begin(), rng_() % live_.size());
      Live b = it->second;
      uint32_t size = rng_() % 4 == 0 ? rng_() % (b.size + 1) : Request();
      void* old = it->first;
      void* p = BinnedHeapRealloc(&heap_, old, size);
      if (!p) {
        ASSERT_TRUE(Intact(old, b, b.size)) << "failed realloc lost the block";
        CheckRefusal(size, 0);
        ++refusals;
        continue;
      }
      ASSERT_TRUE(Intact(p, b, b.size < size ? b.size : size)) << "realloc lost contents";
      live_.erase(it);
      CheckPlacement(p, size, 8);
      b.size = size;
      b.seed = next_seed++;
      Fill(p, b);
      live_[p] = b;
    } else if (op < 62) {
      uint32_t align = 8u << (rng_() % 10);  // 8 .. 4096
      uint32_t size = Request();
      void* p = BinnedHeapMemalign(&heap_, align, size);
      if (!p) {
        CheckRefusal(size, align + 16);
        ++refusals;
        continue;
      }
      CheckPlacement(p, size, align);
      Live b{size, align, next_seed++};
      Fill(p, b);
      live_[p] = b;
    } else {
      uint32_t size = Request();
      void* p = BinnedHeapAlloc(&heap_, size);
      if (!p) {
        CheckRefusal(size, 0);
        ++refusals;
        continue;
      }
      CheckPlacement(p, size, 8);
      Live b{size, 8, next_seed++};
      Fill(p, b);
      live_[p] = b;
    }
    if (steps % 500 == 0) CheckAll();
    if (HasFatalFailure()) return;
  }
  CheckAll();
  // Freeing everything gives back one top chunk spanning the region.
  for (auto& [p, b] : live_) BinnedHeapFree(&heap_, p);
  live_.clear();
  BinnedHeapConsolidate(&heap_);
  BinnedHeapStats s;
  BinnedHeapStatsGet(&s, &heap_);
  EXPECT_EQ(s.freeChunks, 1u);
  EXPECT_EQ(s.topSize, kRegion);
  EXPECT_GT(steps, 2000) << "too few steps in the time allowed";
  RecordProperty("steps", steps);
  RecordProperty("refusals", refusals);
}

TEST_F(ModelTest, WritePastTheRegionFaults) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_DEATH(block_[kRegion] = 1, "");
}

}  // namespace
