// The Memory module: heaps from the configuration (sizes, flags, invalid flags), the base
// allocation functions on binned, stack and OS-direct heaps, their failure messages and error
// triples, heap creation and destruction, properties and the user allocator hooks.
#include "memory/memory.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "debug/debug_module.h"
#include "error_state.h"
#include "host/host_traits.h"
#include "memory/binned_heap.h"
#include "memory/stack_heap.h"
#include "runtime_hooks.h"
#include "address_space_squeeze.h"
#include "thread_state_fixture.h"

// Huge requests must come back as null here, as they do on the device. Blocks from the
// allocator come filled (with 0xbe), as reused memory would be.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_malloc_fill_size=16777216";
}

// The fake host's answer to every device property (x86 build only; the ARM build runs the
// real host, which has no such control).
namespace n7q_test {
extern int device_int_answer __attribute__((weak));
// The fake host's traits, which a test may change (x86 build only).
extern HostTraits host_traits __attribute__((weak));
void TraitsReset() __attribute__((weak));
}

namespace {

std::vector<std::string>* g_messages;
void Capture(const char* text) { g_messages->push_back(text); }

struct Setting {
  const char* section;
  const char* key;
  const char* value;
};

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages = &messages;
    MemoryReportSinkSet(Capture);
    ASSERT_NE(n7q_test::AttachTestThread(), nullptr);
    // As the start-up does: the Memory module calls application code through the runtime.
    RuntimeHooksInstall();
    ASSERT_EQ(LoaderHeapInit(), 0);
    ASSERT_EQ(ConfigInit(), 0);
    DeviceStateGet()->moduleStartedMask |= 0x00020000u;  // Memory
  }
  void TearDown() override {
    if (started) MemoryTerminate();
    DeviceStateGet()->moduleStartedMask &= ~0x00020000u;
    ConfigTerminate();
    LoaderHeapTerminate();
    n7q_test::DetachTestThread();
    MemoryReportSinkSet(nullptr);
  }
  int Start(std::initializer_list<Setting> settings) {
    for (const Setting& s : settings) ConfigSet(s.section, s.key, s.value, 1);
    int rc = MemoryInit();
    started = rc == 0;
    return rc;
  }
  // The Memory device's error, read back and cleared, with its level.
  std::pair<int32_t, int32_t> Error() {
    int32_t level = ThreadRuntimeStateGet()->errorSlots[kErrMemory].level;
    return {n7qMemoryGetError(), level};
  }
  HeapRecord* Heap(int n) { return &MemoryStateGet()->heaps[n]; }
  std::string Ptr(const void* p) {
    char text[16];
    snprintf(text, sizeof(text), "0x%08x", (unsigned)(uintptr_t)p);
    return text;
  }
  std::vector<std::string> messages;
  bool started = false;
};

typedef std::pair<int32_t, int32_t> Triple;  // code, level (device 9)

TEST_F(MemoryTest, DefaultsWithoutSettings) {
  ASSERT_EQ(Start({}), 0);
  EXPECT_EQ(Heap(0)->size, 0x300000);
  EXPECT_NE(Heap(0)->binned, nullptr);
  EXPECT_EQ(Heap(7)->size, 5120);
  EXPECT_NE(Heap(7)->binned, nullptr);
  for (int n = 1; n <= 6; ++n) {
    EXPECT_EQ(Heap(n)->size, 0) << n;
    EXPECT_EQ(Heap(n)->block, nullptr) << n;
  }
  EXPECT_EQ(MemoryCreatedHeapsTotal(), 0x300000 + 5120);
  EXPECT_TRUE(messages.empty());
  // Heap 3 does not exist: allocating there fails with the not-created message.
  EXPECT_EQ(n7qMemorySetInt(0, 3), 0);
  EXPECT_EQ(n7qMallocBase(10), nullptr);
  EXPECT_EQ(Error(), Triple(1002, 2));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "n7qMallocBase [10 bytes] failed because heap 3 is not created");
  GuardedBlock* g = GuardedFind(reinterpret_cast<uintptr_t>(Heap(0)->block));
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->name, "heap0");
}

// A configured heap larger than the device's memory is refused by name before any heap is
// made; the defaults and OS-direct heaps (which hold nothing themselves) are not.
TEST_F(MemoryTest, SizesBeyondTheDeviceMemoryAreRefused) {
  if (!&n7q_test::device_int_answer) GTEST_SKIP() << "the real host answers for itself";
  const std::string tail = " is more than the device's 8388608 bytes of memory";
  struct Row {
    std::vector<Setting> settings;
    int rc;
    std::string message;  // "" when none
  } rows[] = {
      {{{"N7Q", "MemSize", "2147483647"}}, 1, "Can't start the application: MemSize 2147483647" + tail},
      {{{"N7Q", "MemSize0", "8388609"}}, 1, "Can't start the application: MemSize0 8388609" + tail},
      {{{"CORE", "MemSize3", "9000000"}, {"N7Q", "MemFlags3", "INACTIVE"}}, 1,
       "Can't start the application: MemSize3 9000000" + tail},
      {{{"N7Q", "MemSize0", "8388608"}}, 0, ""},
      {{{"N7Q", "MemSize5", "2000000000"}, {"N7Q", "MemFlags5", "OS_DIRECT"}}, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.settings[0].key) + " = " + r.settings[0].value);
    ConfigTerminate();
    ASSERT_EQ(ConfigInit(), 0);
    for (const Setting& s : r.settings) ConfigSet(s.section, s.key, s.value, 1);
    messages.clear();
    MemoryOutOfMemoryFlagClear();
    n7q_test::device_int_answer = 8192;
    int rc = MemoryInit();
    n7q_test::device_int_answer = -1;
    EXPECT_EQ(rc, r.rc);
    EXPECT_EQ(messages, r.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.message});
    EXPECT_EQ(MemoryOutOfMemoryFlag(), 0) << "not an out-of-memory condition";
    if (rc == 0) {
      MemoryTerminate();
    } else {
      for (int n = 0; n < kMemoryHeapCount; ++n) EXPECT_EQ(Heap(n)->block, nullptr) << "heap " << n;
    }
  }
}

TEST_F(MemoryTest, SizeSettings) {
  struct Row {
    std::vector<Setting> settings;
    int heap;
    int32_t size;
  } rows[] = {
      {{{"N7Q", "MemSize0", "1001"}}, 0, 1004},
      {{{"N7Q", "MemSize", "2000"}}, 0, 2000},
      {{{"N7Q", "MemSize0", "4096"}, {"N7Q", "MemSize", "2000"}}, 0, 4096},
      {{{"N7Q", "MemSize0", "0"}}, 0, 0x300000},
      {{{"N7Q", "MemSize0", "-8"}}, 0, 0x300000},
      {{{"CORE", "MemSize2", "8192"}}, 2, 8192},
      {{{"CORE", "MemSize2", "8192"}, {"N7Q", "MemSize2", "1024"}}, 2, 1024},
      {{{"N7Q", "MemSize5", "-100"}}, 5, 0},
      {{{"N7Q", "MemSize7", "0"}}, 7, 5120},
      {{{"N7Q", "MemSize7", "65537"}}, 7, 65540},
  };
  for (const Row& r : rows) {
    ConfigTerminate();
    ASSERT_EQ(ConfigInit(), 0);
    for (const Setting& s : r.settings) ConfigSet(s.section, s.key, s.value, 1);
    ASSERT_EQ(MemoryInit(), 0);
    EXPECT_EQ(Heap(r.heap)->size, r.size) << r.settings[0].section << " " << r.settings[0].key;
    EXPECT_EQ(Heap(r.heap)->block != nullptr, r.size > 0);
    MemoryTerminate();
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(MemoryTest, FlagSettings) {
  struct Row {
    const char* value;
    uint32_t flags;
    const char* message;  // null: none
  } rows[] = {
      {"USE_STACK_ALLOCATOR|NO_MSG_ON_FAIL", 3, nullptr},
      {"use_stack_allocator, no_msg_on_fail", 3, nullptr},
      {"  INACTIVE,,||OS_DIRECT", 12, nullptr},
      {"INACTIVE, OS_DIRECT ", 4, "Invalid flag OS_DIRECT  in MemFlags1 setting"},
      {"USE_STACK_ALLOCATOR |NO_MSG_ON_FAIL", 1, "Invalid flag USE_STACK_ALLOCATOR  in MemFlags1 setting"},
      {"BOGUS", 0, "Invalid flag BOGUS in MemFlags1 setting"},
      {"NO_MSG_ON_FAIL|", 1, nullptr},
      {"|NO_MSG_ON_FAIL", 0, nullptr},  // nothing before the first bar: the scan stops
      {"NO_MSG_ON_FAIL,,,,,,|INACTIVE", 5, nullptr},  // a run of 7 separators is read whole
      {"NO_MSG_ON_FAIL,,,,,,,|INACTIVE", 1, nullptr},  // of 8, 7 are taken; the 8th stops the scan
  };
  // A token is at most 127 characters; the scan ends where the 128th is not a separator.
  std::string long_token(130, 'A');
  std::string long_message = "Invalid flag " + std::string(127, 'A') + " in MemFlags1 setting";
  Row long_row = {long_token.c_str(), 0, long_message.c_str()};
  std::vector<Row> all(std::begin(rows), std::end(rows));
  all.push_back(long_row);
  for (const Row& r : all) {
    messages.clear();
    ConfigTerminate();
    ASSERT_EQ(ConfigInit(), 0);
    ConfigSet("N7Q", "MemSize1", "1024", 1);
    ConfigSet("N7Q", "MemFlags1", r.value, 1);
    ASSERT_EQ(MemoryInit(), 0);
    EXPECT_EQ(Heap(1)->flags & 15u, r.flags) << r.value;
    if (r.message) {
      ASSERT_EQ(messages.size(), 1u) << r.value;
      EXPECT_EQ(messages[0], r.message);
    } else {
      EXPECT_TRUE(messages.empty()) << r.value;
    }
    MemoryTerminate();
  }
}

TEST_F(MemoryTest, QuietStackHeapFromFlags) {
  ASSERT_EQ(Start({{"N7Q", "MemSize1", "64"}, {"N7Q", "MemFlags1", "USE_STACK_ALLOCATOR|NO_MSG_ON_FAIL"}}), 0);
  ASSERT_NE(Heap(1)->stack, nullptr);
  EXPECT_EQ(Heap(1)->binned, nullptr);
  EXPECT_EQ(Heap(1)->stack->size, 64u);
  EXPECT_EQ(n7qMemorySetInt(0, 1), 0);
  void* a = n7qMallocBase(40);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropFreeBytes), 64 - 48);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropLargestFree), 64 - 48 - 8);
  EXPECT_EQ(n7qMallocBase(40), nullptr);  // full, and quiet
  EXPECT_EQ(Error(), Triple(1001, 2));
  EXPECT_TRUE(messages.empty());
}

TEST_F(MemoryTest, NoMsgOnFailAppliesToEveryHeap) {
  ASSERT_EQ(Start({{"N7Q", "MemNoMsgOnFail", "1"}, {"N7Q", "MemSize3", "512"}}), 0);
  for (int n = 0; n < 8; ++n) EXPECT_EQ(Heap(n)->flags & kHeapNoMsgOnFail, kHeapNoMsgOnFail) << n;
  EXPECT_EQ(n7qMemorySetInt(0, 3), 0);
  EXPECT_EQ(n7qMallocBase(4000), nullptr);
  int local;
  EXPECT_EQ(n7qReallocBase(&local, 8), nullptr);  // not owned, and quiet under the setting
  EXPECT_EQ(Error(), Triple(1000, 2));
  EXPECT_TRUE(messages.empty());
}

TEST_F(MemoryTest, BinnedHeapOutOfMemoryMessage) {
  ASSERT_EQ(Start({{"N7Q", "MemSize1", "1024"}}), 0);
  EXPECT_EQ(n7qMemorySetInt(0, 1), 0);
  EXPECT_EQ(n7qMallocBase(2000), nullptr);
  EXPECT_EQ(Error(), Triple(1001, 2));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Heap 1 out of memory. Allocating 2000 bytes but only 1024 available (1004 LFB). \n"
            "Increase wqt setting [n7q] MemSize1 (current value is 1024).");
  // Heap 0's key is MemSize alone.
  messages.clear();
  EXPECT_EQ(n7qMemorySetInt(0, 0), 0);
  EXPECT_EQ(n7qMallocBase(0x400000), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Increase wqt setting [n7q] MemSize (current value is 3145728)."), std::string::npos)
      << messages[0];
}

TEST_F(MemoryTest, ReallocFailureMessage) {
  ASSERT_EQ(Start({{"N7Q", "MemSize1", "1024"}}), 0);
  EXPECT_EQ(n7qMemorySetInt(0, 1), 0);
  uint8_t* p = static_cast<uint8_t*>(n7qMallocBase(100));
  ASSERT_NE(p, nullptr);
  memset(p, 7, 100);
  EXPECT_EQ(n7qReallocBase(p, 5000), nullptr);
  EXPECT_EQ(Error(), Triple(1001, 2));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "n7q n7qReallocBase failed on heap 1 allocating 5000 bytes (920 free, 900 LFB)");
  EXPECT_EQ(p[99], 7);
  // A realloc finds the owning heap whatever the current heap is.
  EXPECT_EQ(n7qMemorySetInt(0, 0), 0);
  uint8_t* q = static_cast<uint8_t*>(n7qReallocBase(p, 200));
  ASSERT_NE(q, nullptr);
  EXPECT_GE(q, static_cast<uint8_t*>(Heap(1)->block));
  EXPECT_LT(q, static_cast<uint8_t*>(Heap(1)->block) + 2048);
  n7qFreeBase(q);
  EXPECT_EQ(n7qMemoryHeapDestroy(1, 1), 0);
}

TEST_F(MemoryTest, StackHeapThroughTheBaseFunctions) {
  ASSERT_EQ(Start({{"N7Q", "MemSize2", "256"}, {"N7Q", "MemFlags2", "USE_STACK_ALLOCATOR"}}), 0);
  EXPECT_EQ(n7qMemorySetInt(0, 2), 0);
  uint8_t* a = static_cast<uint8_t*>(n7qMallocBase(16));
  uint8_t* b = static_cast<uint8_t*>(n7qMallocBase(16));
  uint8_t* c = static_cast<uint8_t*>(n7qMallocBase(16));
  ASSERT_TRUE(a && b && c);
  StackHeap* s = Heap(2)->stack;
  n7qFreeBase(b);
  EXPECT_EQ(s->top, c + 16);
  n7qFreeBase(c);
  EXPECT_EQ(s->top, a + 16);
  // Growing the last block stays in place; an earlier one moves and keeps its bytes.
  EXPECT_EQ(n7qReallocBase(a, 40), a);
  uint8_t* d = static_cast<uint8_t*>(n7qMallocBase(8));
  memcpy(a, "0123456789", 10);
  uint8_t* moved = static_cast<uint8_t*>(n7qReallocBase(a, 64));
  ASSERT_NE(moved, nullptr);
  EXPECT_GT(moved, d);
  EXPECT_EQ(memcmp(moved, "0123456789", 10), 0);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropUsedBytes), 256 - (int32_t)StackHeapAvailable(s));
  // Out of room: the stack heap's available bytes appear in the message.
  EXPECT_EQ(n7qMallocBase(500), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  char expect[200];
  snprintf(expect, sizeof(expect),
           "Heap 2 out of memory. Allocating 500 bytes but only %d available (%d LFB). \n"
           "Increase wqt setting [n7q] MemSize2 (current value is 256).",
           (int)StackHeapAvailable(s), (int)StackHeapAvailable(s) - 8);
  EXPECT_EQ(messages[0], expect);
  EXPECT_EQ(n7qReallocBase(moved, -1), nullptr);  // negative sizes fail on a stack heap
  EXPECT_EQ(Error(), Triple(1001, 2));
}

TEST_F(MemoryTest, ForeignPointers) {
  ASSERT_EQ(Start({}), 0);
  int local = 0x1234;
  n7qFreeBase(&local);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Invalid pointer " + Ptr(&local) + " passed to n7qFreeBase");
  EXPECT_EQ(local, 0x1234);
  messages.clear();
  EXPECT_EQ(n7qReallocBase(&local, 8), nullptr);
  EXPECT_EQ(Error(), Triple(1000, 2));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Invalid pointer " + Ptr(&local) + " passed to n7qReallocBase");
  n7qFreeBase(nullptr);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(MemoryTest, OsDirectHeaps) {
  ASSERT_EQ(Start({{"N7Q", "MemFlags2", "OS_DIRECT"}, {"N7Q", "MemFlags5", "OS_DIRECT"}}), 0);
  EXPECT_EQ(Heap(2)->binned, nullptr);
  EXPECT_EQ(Heap(2)->stack, nullptr);
  EXPECT_EQ(n7qMemorySetInt(0, 2), 0);
  uint8_t* p = static_cast<uint8_t*>(n7qMallocBase(100));
  ASSERT_NE(p, nullptr);
  memset(p, 3, 100);
  // Heap 5 is the last OS-direct heap, heap 2 the current one: the realloc still succeeds.
  uint8_t* q = static_cast<uint8_t*>(n7qReallocBase(p, 5000));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[99], 3);
  // And from a binned current heap too.
  EXPECT_EQ(n7qMemorySetInt(0, 0), 0);
  q = static_cast<uint8_t*>(n7qReallocBase(q, 6000));
  ASSERT_NE(q, nullptr);
  n7qFreeBase(q);  // no heap owns it, so it goes back to the OS
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(n7qMemoryGetInt(kMemPropFreeBytes), n7qMemoryGetInt(kMemPropHeapSize) - n7qMemoryGetInt(kMemPropUsedBytes));
  EXPECT_EQ(n7qMemorySetInt(0, 2), 0);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropFreeBytes), 0);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropLargestFree), 0);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropFlags), (int32_t)kHeapOsDirect);
  // The OS refuses: both messages, the flag and the heap's failure.
  MemoryOutOfMemoryFlagClear();
  EXPECT_EQ(n7qMallocBase(0xFFFFFF00u), nullptr);
  EXPECT_EQ(Error(), Triple(1001, 2));
  EXPECT_EQ(MemoryOutOfMemoryFlag(), 1);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Out of memory in n7qMallocOS allocating -256 bytes");
  EXPECT_EQ(messages[1].substr(0, 50), "Heap 2 out of memory. Allocating -256 bytes but on");
  // Destroying an OS-direct heap: it has nothing to destroy.
  EXPECT_EQ(n7qMemoryHeapDestroy(2, 0), 1);
  EXPECT_EQ(Error(), Triple(1002, 2));
}

TEST_F(MemoryTest, HeapCreateAndDestroy) {
  ASSERT_EQ(Start({{"N7Q", "MemSize4", "4096"}, {"N7Q", "MemFlags4", "INACTIVE"}}), 0);
  EXPECT_EQ(Heap(4)->block, nullptr);
  EXPECT_EQ(n7qMemoryHeapAddress(4), nullptr);
  EXPECT_EQ(Error(), Triple(1002, 2));
  EXPECT_EQ(n7qMemoryHeapCreate(4), 0);
  EXPECT_EQ(Heap(4)->flags & kHeapInactive, 0u);
  EXPECT_EQ(n7qMemoryHeapAddress(4), Heap(4)->block);
  EXPECT_EQ(n7qMemoryHeapCreate(4), 1);  // created already
  EXPECT_EQ(Error(), Triple(1002, 1));
  EXPECT_EQ(n7qMemorySetInt(0, 4), 0);
  void* p = n7qMallocBase(1000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(n7qMemoryHeapDestroy(4, 1), 1);
  EXPECT_EQ(Error(), Triple(1002, 2));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Attempt to destroy non-empty heap 4 (1008 bytes used)");
  EXPECT_NE(Heap(4)->binned, nullptr);
  n7qFreeBase(p);
  EXPECT_EQ(n7qMemoryHeapDestroy(4, 1), 0);  // empty now
  EXPECT_EQ(Heap(4)->flags & kHeapInactive, kHeapInactive);
  EXPECT_EQ(n7qMemoryHeapCreate(4), 0);
  ASSERT_NE(n7qMallocBase(10), nullptr);
  EXPECT_EQ(n7qMemoryHeapDestroy(4, 0), 0);  // no check: destroyed anyway
  EXPECT_EQ(Heap(4)->block, nullptr);
  EXPECT_EQ(n7qMemoryHeapDestroy(4, 0), 1);
  EXPECT_EQ(Error(), Triple(1002, 2));
}

TEST_F(MemoryTest, HeapNumbersOutsideZeroToSevenAreRejected) {
  ASSERT_EQ(Start({}), 0);
  for (int32_t n : {-1, -8, 8, 1000, (int32_t)0x80000000}) {
    EXPECT_EQ(n7qMemoryHeapAddress(n), nullptr);
    EXPECT_EQ(Error(), Triple(1, 2)) << n;
    EXPECT_EQ(n7qMemoryHeapCreate(n), 1);
    EXPECT_EQ(Error(), Triple(1, 2)) << n;
    EXPECT_EQ(n7qMemoryHeapDestroy(n, 0), 1);
    EXPECT_EQ(Error(), Triple(1, 2)) << n;
    EXPECT_EQ(n7qMemorySetInt(0, n), 1);
    EXPECT_EQ(Error(), Triple(1, 2)) << n;
  }
  EXPECT_EQ(n7qMemoryGetInt(kMemPropCurrentHeap), 0);
  EXPECT_EQ(n7qMemorySetInt(1, 0), 1);
  EXPECT_EQ(Error(), Triple(1, 1));
  EXPECT_EQ(n7qMemoryGetInt(6), -1);
  EXPECT_EQ(Error(), Triple(1, 1));
}

TEST_F(MemoryTest, PropertiesOfABinnedHeap) {
  ASSERT_EQ(Start({{"N7Q", "MemSize1", "65536"}}), 0);
  EXPECT_EQ(n7qMemorySetInt(0, 1), 0);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropCurrentHeap), 1);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropHeapSize), 65536);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropFreeBytes), 65536);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropUsedBytes), 0);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropLargestFree), 65536 - 20);
  void* a = n7qMallocBase(40);  // a fast chunk once freed
  void* b = n7qMallocBase(1000);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropUsedBytes), 48 + 1008);
  n7qFreeBase(a);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropUsedBytes), 1008);
  // The largest free block is measured after the fast chunks are merged.
  n7qFreeBase(b);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropLargestFree), 65536 - 20);
  EXPECT_EQ(n7qMemoryGetInt(kMemPropFlags), 0);
}

int g_calls[3];
N7Q_APPCALL void* UserMalloc(uint32_t size) {
  g_calls[0]++;
  return n7qMallocBase(size);
}
N7Q_APPCALL void* UserRealloc(void* p, uint32_t size) {
  g_calls[1]++;
  return n7qReallocBase(p, size);
}
N7Q_APPCALL void UserFree(void* p) {
  g_calls[2]++;
  n7qFreeBase(p);
}

TEST_F(MemoryTest, UserAllocatorHooks) {
  ASSERT_EQ(Start({}), 0);
  // No image is loaded, so there are no thunks: the base functions stand in themselves.
  EXPECT_EQ(Error(), Triple(1, 2));
  UserAllocator base;
  ASSERT_EQ(n7qMemoryGetUserAllocator(&base), 0);
  EXPECT_EQ(base.malloc, n7qMallocBase);
  EXPECT_EQ(base.realloc, n7qReallocBase);
  EXPECT_EQ(base.free, n7qFreeBase);
  EXPECT_EQ(n7qMemoryGetUserAllocator(nullptr), 1);
  EXPECT_EQ(Error(), Triple(1, 2));
  UserAllocator partial = {UserMalloc, nullptr, UserFree};
  EXPECT_EQ(n7qMemorySetUserAllocator(&partial), 1);
  EXPECT_EQ(Error(), Triple(1, 2));
  UserAllocator mine = {UserMalloc, UserRealloc, UserFree};
  ASSERT_EQ(n7qMemorySetUserAllocator(&mine), 0);
  memset(g_calls, 0, sizeof(g_calls));
  void* p = n7qMalloc(32);
  ASSERT_NE(p, nullptr);
  p = n7qRealloc(p, 64);
  ASSERT_NE(p, nullptr);
  n7qFree(p);
  n7qFree(nullptr);  // not handed on
  EXPECT_EQ(g_calls[0], 1);
  EXPECT_EQ(g_calls[1], 1);
  EXPECT_EQ(g_calls[2], 1);
  UserAllocator now;
  ASSERT_EQ(n7qMemoryGetUserAllocator(&now), 0);
  EXPECT_EQ(now.realloc, mine.realloc);
  // Null puts the base functions back.
  EXPECT_EQ(n7qMemorySetUserAllocator(nullptr), 0);
  n7qFree(n7qMalloc(8));
  EXPECT_EQ(g_calls[0], 1);
  ASSERT_EQ(n7qMemoryGetUserAllocator(&now), 0);
  EXPECT_EQ(now.malloc, base.malloc);
}

TEST_F(MemoryTest, AllocatorExportsNeedTheModule) {
  ASSERT_EQ(Start({}), 0);
  DeviceStateGet()->moduleStartedMask &= ~0x00020000u;
  EXPECT_EQ(n7qMalloc(8), nullptr);
  EXPECT_EQ(Error(), Triple(5, 1));
  EXPECT_EQ(n7qRealloc(nullptr, 8), nullptr);
  EXPECT_EQ(Error(), Triple(5, 1));
  n7qFree(nullptr);
  EXPECT_EQ(Error(), Triple(5, 1));
}

constexpr const char* kHalfAddressSpace = "2147483000";


TEST_F(MemoryTest, FailedStartFreesTheHeapsItMade) {
  MemoryOutOfMemoryFlagClear();
  {
    AddressSpaceSqueeze squeeze;
    EXPECT_EQ(Start({{"N7Q", "MemSize1", "8192"}, {"N7Q", "MemSize2", kHalfAddressSpace},
                     {"N7Q", "MemSize3", kHalfAddressSpace}}),
              1);
  }
  for (int n = 0; n < 8; ++n) EXPECT_EQ(Heap(n)->block, nullptr) << n;
  EXPECT_EQ(Heap(1)->flags & kHeapInactive, kHeapInactive);
  for (GuardedBlock* g = MemoryStateGet()->guarded; g; g = g->next) EXPECT_NE(g->name[0], 'h') << g->name;
  EXPECT_EQ(MemoryOutOfMemoryFlag(), 1);
  EXPECT_TRUE(messages.empty());  // the start creates its heaps without messages
  EXPECT_EQ(Error(), Triple(1001, 2));
  // The total saturates instead of wrapping; it counts this run's heaps only.
  EXPECT_EQ(MemoryCreatedHeapsTotal(), 0x7FFFFFFF);
  ConfigSet("N7Q", "MemSize2", "0", 1);
  ConfigSet("N7Q", "MemSize3", "0", 1);
  ASSERT_EQ(MemoryInit(), 0);
  started = true;
  EXPECT_EQ(MemoryCreatedHeapsTotal(), 0x300000 + 8192 + 5120);
  MemoryTerminate();
  ASSERT_EQ(MemoryInit(), 0);
  EXPECT_EQ(MemoryCreatedHeapsTotal(), 0x300000 + 8192 + 5120);
}

// A heap reads zero when it starts, also where its memory held an earlier heap that was
// written all over: fresh address space and a host region come zero, and a block from the
// allocator (which may hold anything) is cleared.
TEST_F(MemoryTest, AHeapReadsZeroAtItsStartAlsoOnReusedMemory) {
  struct Row {
    const char* what;
    uint8_t guarded;
    bool reserve;
  } rows[] = {
      {"reserved address space", 1, true},
      {"a guarded block from the allocator", 1, false},
      {"a host region", 0, false},
  };
  constexpr uint32_t kSize = 256 * 1024;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (&n7q_test::host_traits) {
      n7q_test::host_traits.guardedMemory = r.guarded;
      if (!r.reserve) n7q_test::host_traits.reserve = nullptr;
    } else if (!r.reserve) {
      continue;  // the real host's traits are its own
    }
    ConfigSet("N7Q", "MemSize0", "262144", 1);
    for (int run = 0; run < 2; ++run) {
      ASSERT_EQ(MemoryInit(), 0);
      started = true;
      uint32_t payload = kSize - 64;
      uint8_t* block = static_cast<uint8_t*>(n7qMallocBase(payload));
      ASSERT_NE(block, nullptr);
      uint32_t nonzero = 0;
      for (uint32_t i = 0; i < payload; ++i) nonzero += block[i] != 0;
      EXPECT_EQ(nonzero, 0u) << "run " << run;
      memset(block, 0xAA, payload);  // what the next run must not see
      n7qFreeBase(block);
      MemoryTerminate();
      started = false;
    }
    if (&n7q_test::host_traits) n7q_test::TraitsReset();
  }
}

TEST_F(MemoryTest, HeapCreateWithoutSystemMemory) {
  ASSERT_EQ(Start({{"N7Q", "MemSize5", kHalfAddressSpace}, {"N7Q", "MemFlags5", "INACTIVE"},
                   {"N7Q", "MemSize6", kHalfAddressSpace}, {"N7Q", "MemFlags6", "INACTIVE"}}),
            0);
  MemoryOutOfMemoryFlagClear();
  {
    AddressSpaceSqueeze squeeze;
    EXPECT_EQ(n7qMemoryHeapCreate(5), 1);
    EXPECT_EQ(n7qMemoryHeapCreate(6), 1);
  }
  EXPECT_EQ(Error(), Triple(1001, 2));
  EXPECT_EQ(MemoryOutOfMemoryFlag(), 1);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].rfind("Out of system memory creating game heap 6 [2147483000 bytes] (", 0), 0u) << messages[1];
  EXPECT_EQ(messages[1].substr(messages[1].size() - 12), " bytes free)");
  // Both heaps stay absent and can be created later.
  EXPECT_EQ(Heap(5)->block, nullptr);
  EXPECT_EQ(Heap(5)->flags & kHeapInactive, kHeapInactive);
}

TEST_F(MemoryTest, TerminateDestroysEveryHeapAndDetaches) {
  ASSERT_EQ(Start({{"N7Q", "MemSize1", "1024"}}), 0);
  EXPECT_EQ(n7qMemorySetInt(0, 1), 0);
  ASSERT_NE(n7qMallocBase(100), nullptr);  // non-empty: destroyed anyway
  MemoryTerminate();
  started = false;
  for (int n = 0; n < 8; ++n) EXPECT_EQ(Heap(n)->block, nullptr);
  EXPECT_EQ(TlsGet(MemoryStateGet()->threadKey), nullptr);
  EXPECT_TRUE(messages.empty());
}

}  // namespace

namespace {

std::string g_hooked;
int Hook(const char* text, int) {
  g_hooked = text;
  return 0;
}

// Without a sink the message goes to the error reporter, which shows it through its hook.
TEST_F(MemoryTest, MessagesReachTheErrorReporter) {
  ASSERT_EQ(Start({}), 0);
  MemoryReportSinkSet(nullptr);
  DebugSetMessageHook(Hook);
  g_hooked.clear();
  int local = 0;
  n7qFreeBase(&local);
  DebugSetMessageHook(nullptr);
  EXPECT_EQ(std::string(DebugReportText()), "Invalid pointer " + Ptr(&local) + " passed to n7qFreeBase");
  EXPECT_EQ(g_hooked, DebugReportText());
}

}  // namespace
