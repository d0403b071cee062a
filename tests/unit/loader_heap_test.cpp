// The loader heap: zero-filled blocks, growth by chained OS chunks, ownership of free and
// realloc, the out-of-memory message, and sharing between threads under its lock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "host/host_traits.h"
#include "memory/binned_heap.h"
#include "memory/memory.h"
#include "module_state.h"
#include "os/os_thread.h"
#include "address_space_squeeze.h"
#include "thread_state_fixture.h"

extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

std::vector<std::string>* g_messages;
void Capture(const char* text) { g_messages->push_back(text); }

class LoaderHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages = &messages;
    MemoryReportSinkSet(Capture);
    ASSERT_EQ(LoaderHeapInit(), 0);
  }
  void TearDown() override {
    LoaderHeapTerminate();
    MemoryReportSinkSet(nullptr);
  }
  BinnedHeap* heap() { return MemoryStateGet()->loaderHeap; }
  std::vector<std::string> messages;
};

TEST_F(LoaderHeapTest, InitClaimsTheStateOnce) {
  EXPECT_TRUE(ModuleStateClaimMask() & (1u << kMemoryStateBlockId));
  BinnedHeap* first = heap();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->regionSize, HostTraitsGet()->loaderHeapBytes);
  EXPECT_EQ(10240u, HostTraitsGet()->loaderHeapBytes) << "loader_linux's region";
  EXPECT_EQ(first->growable, 1);
  EXPECT_EQ(first->morecoreProperties & 1u, 0u);  // growth is not contiguous
  EXPECT_NE(MemoryStateGet()->loaderHeapLock, nullptr);
  EXPECT_NE(MemoryStateGet()->threadKey, 0u);
  EXPECT_EQ(LoaderHeapInit(), 0);  // again: nothing happens
  EXPECT_EQ(heap(), first);
}

TEST_F(LoaderHeapTest, BlocksAreZeroFilled) {
  uint8_t* a = static_cast<uint8_t*>(LoaderHeapAlloc(200));
  ASSERT_NE(a, nullptr);
  memset(a, 0xCC, 200);
  LoaderHeapFree(a);
  uint8_t* b = static_cast<uint8_t*>(LoaderHeapAlloc(200));
  ASSERT_EQ(b, a);  // the same chunk comes back, cleared
  for (int i = 0; i < 200; ++i) ASSERT_EQ(b[i], 0) << i;
  LoaderHeapFree(b);
}

TEST_F(LoaderHeapTest, GrowsPastItsRegionIntoOsChunks) {
  std::vector<void*> blocks;
  for (int i = 0; i < 40; ++i) {
    void* p = LoaderHeapAlloc(1000);
    ASSERT_NE(p, nullptr);
    memset(p, i, 1000);
    blocks.push_back(p);
  }
  ASSERT_NE(heap()->chunks, nullptr);  // 40 KB do not fit the 10 KB region
  int in_region = 0;
  for (void* p : blocks) {
    uint8_t* b = static_cast<uint8_t*>(p);
    if (b >= heap()->regionBase && b < heap()->regionBase + heap()->regionSize) in_region++;
  }
  EXPECT_GT(in_region, 0);
  EXPECT_LT(in_region, 40);
  // Blocks in the chunks grow and shrink like any other.
  void* last = blocks.back();
  void* grown = LoaderHeapRealloc(last, 3000);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(grown)[999], 39);
  blocks.back() = grown;
  for (void* p : blocks) LoaderHeapFree(p);
  EXPECT_TRUE(messages.empty());
}

TEST_F(LoaderHeapTest, ForeignPointers) {
  int local = 0;
  EXPECT_EQ(LoaderHeapRealloc(&local, 16), nullptr);
  EXPECT_EQ(LoaderHeapRealloc(nullptr, 16), nullptr);
  // A block from the OS goes back to the OS (the sanitizer would report a wrong free).
  void* os = malloc(64);
  LoaderHeapFree(os);
  LoaderHeapFree(nullptr);
  EXPECT_TRUE(messages.empty());
}

TEST_F(LoaderHeapTest, OutOfMemoryMessages) {
  // A growth request that the OS refuses: its message, then the loader heap's.
  MemoryOutOfMemoryFlagClear();
  void* huge;
  {
    AddressSpaceSqueeze squeeze;
    huge = LoaderHeapAlloc(0x7FFFFF00);
  }
  ASSERT_EQ(huge, nullptr);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Out of memory in n7qMallocOS allocating 2147483432 bytes");
  EXPECT_EQ(messages[1], "Internal out of memory in n7q loader heap [alloc size = 2147483392] [total=10240]");
  EXPECT_EQ(MemoryOutOfMemoryFlag(), 1);
  EXPECT_EQ(heap()->newestChunkEnd, nullptr);
  // A request whose growth would not fit 31 bits never reaches the OS.
  messages.clear();
  MemoryOutOfMemoryFlagClear();
  EXPECT_EQ(LoaderHeapAlloc(0x7FFFFFF0), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Internal out of memory in n7q loader heap [alloc size = 2147483632] [total=10240]");
  EXPECT_EQ(MemoryOutOfMemoryFlag(), 0);
  messages.clear();
  void* p = LoaderHeapAlloc(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(LoaderHeapRealloc(p, 0xFFFFFFF0u), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Internal out of memory in n7q loader heap [alloc size = -16]");
  LoaderHeapFree(p);
}

// The sink runs where the growth failed, inside the heap's lock: it asks the heap again.
void* g_nested;
bool g_nested_asked;
void NestedCapture(const char* text) {
  g_messages->push_back(text);
  if (!g_nested_asked) {
    g_nested_asked = true;
    g_nested = LoaderHeapAlloc(16);
  }
}

TEST_F(LoaderHeapTest, ARequestFromInsideTheHeapIsRefused) {
  MemoryReportSinkSet(NestedCapture);
  g_nested_asked = false;
  g_nested = reinterpret_cast<void*>(1);
  void* huge;
  {
    AddressSpaceSqueeze squeeze;
    huge = LoaderHeapAlloc(0x7FFFFF00);
  }
  ASSERT_EQ(huge, nullptr);
  EXPECT_TRUE(g_nested_asked);
  EXPECT_EQ(g_nested, nullptr);
  ASSERT_EQ(messages.size(), 2u);  // the refusal itself says nothing
  // The lock is free again and the heap works.
  void* p = LoaderHeapAlloc(16);
  EXPECT_NE(p, nullptr);
  LoaderHeapFree(p);
}

TEST_F(LoaderHeapTest, ThreadsShareItUnderTheLock) {
  auto worker = [](int seed) {
    std::vector<uint8_t*> mine;
    for (int i = 0; i < 3000; ++i) {
      uint32_t n = 8 + (uint32_t)((seed * 7919 + i * 104729) % 600);
      uint8_t* p = static_cast<uint8_t*>(LoaderHeapAlloc(n));
      if (!p) return false;
      p[0] = (uint8_t)seed;
      p[n - 1] = (uint8_t)seed;
      mine.push_back(p);
      if (mine.size() > 50) {
        uint8_t* q = mine.front();
        if (q[0] != (uint8_t)seed) return false;
        LoaderHeapFree(q);
        mine.erase(mine.begin());
      }
    }
    for (uint8_t* q : mine) LoaderHeapFree(q);
    return true;
  };
  bool ok[4] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { ok[t] = worker(t + 1); });
  for (auto& th : threads) th.join();
  for (bool b : ok) EXPECT_TRUE(b);
  BinnedHeapStats s;
  BinnedHeapStatsGet(&s, heap());
  EXPECT_EQ(s.bytesInUse + s.freeBytes, s.bytesObtained);
}

// After a fault inside a heap operation the faulting thread still holds the lock: recovering
// gives it back, so the heap serves again; a lock another thread holds is left alone.
TEST_F(LoaderHeapTest, LockRecoverReleasesOnlyTheCallersLock) {
  OsMutex* lock = MemoryStateGet()->loaderHeapLock;
  ASSERT_EQ(0, OsMutexLock(lock, kOsWaitForever));
  EXPECT_EQ(nullptr, LoaderHeapAlloc(16)) << "the owner's relock is refused";
  LoaderHeapLockRecover();
  void* p = LoaderHeapAlloc(16);
  EXPECT_NE(nullptr, p);
  LoaderHeapFree(p);

  std::mutex step;
  std::condition_variable changed;
  int stage = 0;
  std::thread holder([&] {
    OsMutexLock(lock, kOsWaitForever);
    std::unique_lock<std::mutex> g(step);
    stage = 1;
    changed.notify_all();
    changed.wait(g, [&] { return stage == 2; });
    OsMutexUnlock(lock);
  });
  {
    std::unique_lock<std::mutex> g(step);
    changed.wait(g, [&] { return stage == 1; });
  }
  LoaderHeapLockRecover();
  EXPECT_NE(0, OsMutexLock(lock, kOsTryOnce)) << "still the other thread's";
  {
    std::lock_guard<std::mutex> g(step);
    stage = 2;
  }
  changed.notify_all();
  holder.join();
  EXPECT_EQ(0, OsMutexLock(lock, kOsTryOnce));
  OsMutexUnlock(lock);
}

}  // namespace
