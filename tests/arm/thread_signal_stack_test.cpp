// The main thread's alternate signal stack across thread-core starts and stops: one armed
// all the time (main() arms it before the first start), never a second one left behind.
#include <gtest/gtest.h>

#include <malloc.h>
#include <signal.h>

#include "host/host_thread.h"
#include "host/host_traits.h"
#include "memory/memory.h"
#include "module_table.h"

namespace {

bool Armed(void** where) {
  stack_t current;
  if (sigaltstack(nullptr, &current) != 0) return false;
  *where = current.ss_sp;
  return !(current.ss_flags & SS_DISABLE);
}

TEST(ThreadSignalStackTest, TheMainThreadKeepsExactlyOne) {
  ASSERT_EQ(0, LoaderHeapInit());
  HostTraitsGet()->threads->signalStackCreate();  // as main() does
  void* stack = nullptr;
  ASSERT_TRUE(Armed(&stack));
  // Bytes in use, mapped blocks included (where a 200 KB stack lands depends on the
  // allocator's moving threshold).
  auto inUse = [] {
    struct mallinfo2 m = mallinfo2();
    return m.hblkhd + m.uordblks;
  };
  size_t before = inUse();
  for (int run = 0; run < 6; ++run) {
    ASSERT_EQ(0, ModuleStart(kModCallbacks | kModConfig | kModFibre | kModThreadCore));
    EXPECT_TRUE(Armed(&stack)) << "run " << run;
    ModuleStop(kAllModules);
    // Between runs the thread still has one.
    EXPECT_TRUE(Armed(&stack)) << "after run " << run;
  }
  // Six runs that each left a stack behind would have mapped six more.
  EXPECT_LT(inUse(), before + 204800);
  HostTraitsGet()->threads->signalStackFree();
  LoaderHeapTerminate();
}

}  // namespace
