// The POSIX memory roles: allocation keeps contents, protection really removes access.
#include "host/host.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>

#include "fault_expect.h"

// Checks the host memory calls on real blocks: growing one must keep its bytes, and changing a
// page's access must take effect in the hardware. The protection tests use a whole aligned page,
// and the write to a forbidden page happens in a child process.
TEST(PosixMemory, ReallocKeepsContents) {
  char* p = (char*)HostMemoryAlloc(16);
  ASSERT_NE(p, nullptr);
  memcpy(p, "0123456789abcdef", 16);
  p = (char*)HostMemoryRealloc(p, 4096);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(memcmp(p, "0123456789abcdef", 16), 0);
  HostMemoryFree(p);
}

// Aligned to 4096 because HostMemoryProtect refuses other addresses; the caller releases it with
// free.
static void* PageBlock() {
  void* page = nullptr;
  EXPECT_EQ(posix_memalign(&page, 4096, 4096), 0);
  return page;
}

TEST(PosixMemoryDeathTest, NoAccessPageFaultsOnWrite) {
  GTEST_FLAG_SET(death_test_style, "fast");  // no re-exec: qemu cannot exec an ARM binary
  EXPECT_EXIT(
      {
        volatile char* page = (volatile char*)PageBlock();
        if (HostMemoryProtect((void*)page, 4096, 0) != 0) exit(0);
        page[10] = 1;
        exit(0);
      },
      N7Q_FAULT_EXIT, N7Q_FAULT_TEXT);
}

TEST(PosixMemory, ReadOnlyThenWritableAgain) {
  char* page = (char*)PageBlock();
  page[0] = 7;
  ASSERT_EQ(HostMemoryProtect(page, 4096, kHostMemoryRead), 0);
  EXPECT_EQ(page[0], 7);
  // Write access must be back before the store below and before free hands the page to the
  // allocator.
  ASSERT_EQ(HostMemoryProtect(page, 4096, kHostMemoryRead | kHostMemoryWrite), 0);
  page[0] = 8;
  EXPECT_EQ(page[0], 8);
  free(page);
}

TEST(PosixMemory, ProtectRejectsUnalignedAddress) {
  char* page = (char*)PageBlock();
  EXPECT_EQ(HostMemoryProtect(page + 1, 16, kHostMemoryRead), 1);
  free(page);
}
