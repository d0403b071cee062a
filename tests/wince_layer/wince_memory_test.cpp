// Reserve and commit: states, protections and fresh zeros by VirtualQuery, and the refusals;
// VirtualProtect on committed pages; the kernel's end of a fault on a page without access.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using MemoryTest = WinceTest;

// Asks for the region around an address. VirtualQuery answers with the number of bytes it filled
// in, so anything but the full size fails the test.
MEMORY_BASIC_INFORMATION Query(const void* p) {
  MEMORY_BASIC_INFORMATION info{};
  EXPECT_EQ(VirtualQuery(p, &info, sizeof info), sizeof info);
  return info;
}

TEST_F(MemoryTest, ReserveThenCommitPagesOfIt) {
  char* base = static_cast<char*>(VirtualAlloc(nullptr, 100000, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 65536, 0u);
  MEMORY_BASIC_INFORMATION info = Query(base);
  EXPECT_EQ(info.State, DWORD{MEM_RESERVE});
  // 100000 bytes are rounded up to two blocks of 65536.
  EXPECT_EQ(info.RegionSize, 131072u) << "reservations come in 64 KB";
  // Bytes 5000 to 5099 lie in the second page, 4096 to 8191, so that page alone is committed.
  char* page = static_cast<char*>(VirtualAlloc(base + 5000, 100, MEM_COMMIT, PAGE_READWRITE));
  EXPECT_EQ(page, base + 4096) << "commits start at their page";
  info = Query(page);
  EXPECT_EQ(info.State, DWORD{MEM_COMMIT});
  EXPECT_EQ(info.Protect, DWORD{PAGE_READWRITE});
  EXPECT_EQ(info.RegionSize, 4096u);
  EXPECT_EQ(info.AllocationBase, base);
  // The page before it stays reserved: a commit touches no neighbour.
  EXPECT_EQ(Query(base).State, DWORD{MEM_RESERVE});
  EXPECT_EQ(page[0], 0);
  page[10] = 42;
  // Decommitting drops the contents but keeps the address range, so the same page can be committed
  // again; the 42 is gone by then.
  ASSERT_TRUE(VirtualFree(page, 4096, MEM_DECOMMIT));
  EXPECT_EQ(Query(page).State, DWORD{MEM_RESERVE});
  ASSERT_EQ(VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_READWRITE), page);
  EXPECT_EQ(page[10], 0) << "a page committed again is fresh";
  // With MEM_RELEASE the size has to be 0, as in the call that succeeds below.
  EXPECT_FALSE(VirtualFree(base, 4096, MEM_RELEASE)) << "a release names the whole reservation";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
  EXPECT_EQ(Query(base).State, DWORD{MEM_FREE});
}

TEST_F(MemoryTest, ReserveAndCommitAtOnceGiveAWritableRegion) {
  uint32_t* words = static_cast<uint32_t*>(VirtualAlloc(nullptr, 65536, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(words, nullptr);
  // The last of 16384 words, at byte 65532, so the write reaches the very end of the region.
  words[16383] = 7;
  EXPECT_EQ(Query(words).RegionSize, 65536u);
  EXPECT_TRUE(VirtualFree(words, 0, MEM_RELEASE));
}

// The arguments of a VirtualAlloc call that must give null, and the error it must leave behind.
struct RefusalRow {
  const char* name;
  DWORD size, type, protect;
  DWORD error;
};

class MemoryRefusalTest : public WinceTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(MemoryRefusalTest, Refuses) {
  const RefusalRow& row = GetParam();
  EXPECT_EQ(VirtualAlloc(nullptr, row.size, row.type, row.protect), nullptr);
  EXPECT_EQ(GetLastError(), row.error);
}

// Each row has one argument that is refused. The function at the end turns the row's name into the
// test's name, so names keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, MemoryRefusalTest, ::testing::Values(
    RefusalRow{"no_size", 0, MEM_RESERVE, PAGE_NOACCESS, ERROR_INVALID_PARAMETER},
    RefusalRow{"unknown_type", 4096, MEM_RELEASE, PAGE_NOACCESS, ERROR_INVALID_PARAMETER},
    RefusalRow{"unknown_protection", 4096, MEM_RESERVE, 0x3, ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryTest, CommittingOutsideAReservationIsRefused) {
  char* base = static_cast<char*>(VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS));
  // The range starts inside but ends at 60000 + 8192 = 68192, beyond the 65536 reserved; it is
  // refused as a whole.
  EXPECT_EQ(VirtualAlloc(base + 60000, 8192, MEM_COMMIT, PAGE_READWRITE), nullptr) << "runs past its end";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  // The first address after the reservation belongs to none, so there is nothing to release.
  EXPECT_FALSE(VirtualFree(base + 65536, 0, MEM_RELEASE));
  VirtualFree(base, 0, MEM_RELEASE);
}

// A reservation of four pages: 0 and 1 committed read-write, 2 reserved only, 3 read-only.
struct ProtectRow {
  const char* name;
  uintptr_t page, bytes;  // the range asked for: from that page's start, so many bytes
  DWORD protect;
  bool null_old;
  DWORD error;  // 0: it succeeds
};

class VirtualProtectTest : public WinceTest, public ::testing::WithParamInterface<ProtectRow> {};

TEST_P(VirtualProtectTest, ChangesCommittedPagesOfOneReservationOnly) {
  const ProtectRow& row = GetParam();
  // Four pages are asked for but 64 KB are reserved, which is why the row that runs past the end
  // needs 65537 bytes.
  char* base = static_cast<char*>(VirtualAlloc(nullptr, 4 * 4096, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  ASSERT_NE(VirtualAlloc(base, 2 * 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
  ASSERT_NE(VirtualAlloc(base + 3 * 4096, 4096, MEM_COMMIT, PAGE_READONLY), nullptr);
  // A marker: it must be overwritten on success and still be there after a refusal.
  DWORD old = 0xDEAD;
  BOOL ok = VirtualProtect(base + row.page * 4096, static_cast<DWORD>(row.bytes), row.protect, row.null_old ? nullptr : &old);
  if (row.error == 0) {
    ASSERT_TRUE(ok);
    EXPECT_EQ(old, DWORD{PAGE_READWRITE}) << "the first page's protection before";
    // Walks the pages the range touches, whole or in part: 1 byte gives page 0, and 4097 bytes
    // give pages 0 and 1.
    for (uintptr_t p = row.page; p * 4096 < row.page * 4096 + row.bytes; ++p) EXPECT_EQ(Query(base + p * 4096).Protect, row.protect);
  } else {
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), row.error);
    EXPECT_EQ(old, 0xDEADu);
    // Matters most for the range over pages 1 and 2: page 1 is committed and could be changed, but
    // page 2 is not, so neither may be.
    EXPECT_EQ(Query(base).Protect, DWORD{PAGE_READWRITE}) << "a refusal changes no page";
    EXPECT_EQ(Query(base + 4096).Protect, DWORD{PAGE_READWRITE});
  }
  VirtualFree(base, 0, MEM_RELEASE);
}

INSTANTIATE_TEST_SUITE_P(Rows, VirtualProtectTest, ::testing::Values(
    ProtectRow{"one_page", 0, 1, PAGE_READONLY, false, 0},
    ProtectRow{"two_bytes_across_a_page_end", 0, 4097, PAGE_NOACCESS, false, 0},
    ProtectRow{"guard_pages", 0, 8192, PAGE_READWRITE | PAGE_GUARD, false, 0},
    ProtectRow{"a_reserved_page_in_the_range", 1, 8192, PAGE_READONLY, false, ERROR_INVALID_ADDRESS},
    ProtectRow{"past_the_reservation", 0, 65537, PAGE_READONLY, false, ERROR_INVALID_ADDRESS},
    ProtectRow{"no_old_protection", 0, 4096, PAGE_READONLY, true, ERROR_INVALID_PARAMETER},
    ProtectRow{"a_guard_without_access", 0, 4096, PAGE_NOACCESS | PAGE_GUARD, false, ERROR_INVALID_PARAMETER},
    ProtectRow{"no_bytes", 0, 0, PAGE_READONLY, false, ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryTest, ProtectingMemoryNobodyReservedIsRefused) {
  // Ordinary program data that did not come from VirtualAlloc.
  static char plain[8192];
  DWORD old = 0;
  EXPECT_FALSE(VirtualProtect(plain, 1, PAGE_READONLY, &old));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST_F(MemoryTest, GuardPagesAreCommittedWithTheirModifier) {
  char* base = static_cast<char*>(VirtualAlloc(nullptr, 8192, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(Query(base).Protect, DWORD{PAGE_READWRITE | PAGE_GUARD});
  EXPECT_EQ(Query(base).State, DWORD{MEM_COMMIT});
  // The guard modifier needs a protection that grants some access, so PAGE_NOACCESS with it is
  // refused.
  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS | PAGE_GUARD), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  VirtualFree(base, 0, MEM_RELEASE);
}

// ---- The kernel's end of an unhandled exception ------------------------------------------------

// Touches one byte of a page of a 128 KB reservation whose top 64 KB are committed read-write,
// from a thread whose stack is those 64 KB (stack) or from the test's own thread.
struct FaultRow {
  const char* name;
  uintptr_t page;   // of the reservation; 16 and up are the committed half
  DWORD protect;    // given to that page first (0: left as it is)
  bool on_stack;    // the touching thread's stack lies in the reservation
  int status;       // the process's
  // A regular expression that the child's error output has to match.
  const char* line;
};

// Globals, as the thread function gets no argument. They are set before the child process is
// forked, which gets a copy of them.
char* fault_base;
uintptr_t fault_page;
// The 12 shows in the reported address: page 15 gives an end of f00c, and page 20, at 0x14000, an
// end of 400c. Volatile keeps the compiler from dropping the store.
void Touch() { *reinterpret_cast<volatile char*>(fault_base + fault_page * 4096 + 12) = 1; }
void* TouchOnThread(void*) {
  Touch();
  return nullptr;
}

class KernelFaultTest : public WinceTest, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(KernelFaultTest, EndsTheProcessWithOneLineNamingTheFault) {
  GTEST_FLAG_SET(death_test_style, "fast");  // no re-exec: qemu cannot exec an ARM binary
  const FaultRow& row = GetParam();
  fault_base = static_cast<char*>(VirtualAlloc(nullptr, 32 * 4096, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(fault_base, nullptr);
  // Pages 16 to 31 are committed. The lower half stays reserved and plays the part of the room
  // below a stack.
  ASSERT_NE(VirtualAlloc(fault_base + 16 * 4096, 16 * 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
  DWORD old = 0;
  if (row.protect != 0) {
    ASSERT_TRUE(VirtualProtect(fault_base + row.page * 4096, 1, row.protect, &old));
  }
  fault_page = row.page;
  // The block runs in a forked child, whose exit status and error output are compared. Its final
  // _exit(0) is reached only when no fault ended the process, and then the test fails.
  EXPECT_EXIT(
      {
        WinceDebugEcho(2);
        WinceExceptionsCatch();
        if (row.on_stack) {
          pthread_attr_t attr;
          pthread_attr_init(&attr);
          // The stack is the committed half and grows down from the top of the reservation, so
          // page 15 is the first one below it.
          pthread_attr_setstack(&attr, fault_base + 16 * 4096, 16 * 4096);
          pthread_t thread;
          pthread_create(&thread, &attr, TouchOnThread, nullptr);
          // The join keeps the child alive until the thread's fault ends the process.
          pthread_join(thread, nullptr);
        } else {
          Touch();
        }
        _exit(0);
      },
      ::testing::ExitedWithCode(row.status), row.line);
  VirtualFree(fault_base, 0, MEM_RELEASE);
}

// The exit status is the low byte of the exception code: 0xFD, 0x05 or 0x01. Rows with the same
// page 15 differ by the thread: it is a stack overflow when the reservation holds the toucher's
// stack, otherwise an access violation. Page 20 is committed, so a fault there is no overflow even
// on that stack.
INSTANTIATE_TEST_SUITE_P(Rows, KernelFaultTest, ::testing::Values(
    FaultRow{"below_the_stack", 15, 0, true, 0xFD,
             "Exception 0xc00000fd \\(stack overflow\\) at pc 0x[0-9a-f]+: address 0x[0-9a-f]+f00c lies in the reserve "
             "of the thread's stack \\(reservation 0x[0-9a-f]+0000-0x[0-9a-f]+0000, sp 0x[0-9a-f]+\\); the process ends\n"},
    FaultRow{"far_below_the_stack", 0, 0, true, 0xFD, "\\(stack overflow\\) at pc"},
    FaultRow{"reserved_but_not_the_stack", 15, 0, false, 0x05,
             "Exception 0xc0000005 \\(access violation\\) at pc 0x[0-9a-f]+: address 0x[0-9a-f]+f00c; the process ends\n"},
    FaultRow{"committed_without_access", 20, PAGE_NOACCESS, true, 0x05, "\\(access violation\\)"},
    FaultRow{"a_guard_page", 20, PAGE_READWRITE | PAGE_GUARD, false, 0x01,
             "Exception 0x80000001 \\(guard page\\) at pc 0x[0-9a-f]+: address 0x[0-9a-f]+400c; the process ends\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stack reservation of 32 pages (its top 16 committed, a thread's stack) over 2 MB that no
// one may touch, so that whatever lands below the reservation faults there.
struct JumpRow {
  const char* name;
  bool frame;  // one frame of a megabyte and more (the stack pointer goes along), else a write
               // there through a pointer from inside the stack
  int status;
  const char* line;
};

// 1 MB, far more than the 64 KB of reserve below the stack and less than the 2 MB kept untouchable
// below the reservation.
constexpr size_t kJump = 1 << 20;
// Set before the fork, for the thread in the child to read.
char* jump_base;
bool jump_frame;

// Makes one frame that reaches from the current stack position to kJump below the given end. The
// distance is measured from a local variable, so it fits however much of the stack is already in
// use. Kept out of line so that the frame is its own.
int __attribute__((noinline)) JumpBelow(uintptr_t end) {
  volatile char here = 0;
  // With the stack's top 128 KB above the end, this comes to a little under 1 MB + 128 KB.
  size_t span = reinterpret_cast<uintptr_t>(&here) - (end - kJump);
  volatile char* frame = static_cast<volatile char*>(__builtin_alloca(span));
  frame[0] = 1;  // the lowest byte first, as a large array is filled
  return frame[0] + here;
}
void* JumpOnThread(void*) {
  // As every thread of the layer has one: the fault's report cannot run where the stack
  // pointer went.
  static char exception_stack[65536];
  stack_t ss = {};
  ss.ss_sp = exception_stack;
  ss.ss_size = sizeof exception_stack;
  // An alternate signal stack belongs to the thread that sets it, so the call has to be made here
  // and not before the thread starts.
  sigaltstack(&ss, nullptr);
  if (jump_frame) {
    JumpBelow(reinterpret_cast<uintptr_t>(jump_base));
  } else {
    *reinterpret_cast<volatile char*>(jump_base - kJump) = 1;
  }
  return nullptr;
}

class KernelJumpTest : public WinceTest, public ::testing::WithParamInterface<JumpRow> {};

TEST_P(KernelJumpTest, SaysWhatLiesBelowTheStack) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const JumpRow& row = GetParam();
  constexpr size_t kHole = 4 << 20;
  // Mapped without access, so that nothing else can be placed there and any touch faults.
  char* hole = static_cast<char*>(mmap(nullptr, kHole, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
  ASSERT_NE(hole, MAP_FAILED);
  // At least 2 MB above the start, rounded up to 64 KB as reservations are: a hole at 0x40001000
  // gives 0x40210000.
  uintptr_t at = (reinterpret_cast<uintptr_t>(hole) + (2 << 20) + 65535) & ~uintptr_t{65535};
  // Cuts 128 KB out of the hole, so that VirtualAlloc finds exactly this range free.
  ASSERT_EQ(munmap(reinterpret_cast<void*>(at), 32 * 4096), 0);
  jump_base = static_cast<char*>(VirtualAlloc(reinterpret_cast<void*>(at), 32 * 4096, MEM_RESERVE, PAGE_NOACCESS));
  // The test depends on the place: elsewhere, what lies below the reservation would not be the
  // hole.
  ASSERT_EQ(reinterpret_cast<uintptr_t>(jump_base), at);
  ASSERT_NE(VirtualAlloc(jump_base + 16 * 4096, 16 * 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
  jump_frame = row.frame;
  EXPECT_EXIT(
      {
        WinceDebugEcho(2);
        WinceExceptionsCatch();
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstack(&attr, jump_base + 16 * 4096, 16 * 4096);
        pthread_t thread;
        pthread_create(&thread, &attr, JumpOnThread, nullptr);
        pthread_join(thread, nullptr);
        _exit(0);
      },
      ::testing::ExitedWithCode(row.status), row.line);
  VirtualFree(jump_base, 0, MEM_RELEASE);
  // The cut left two pieces of the hole. This unmaps the one below the reservation, the next line
  // the one above it.
  munmap(hole, reinterpret_cast<uintptr_t>(jump_base) - reinterpret_cast<uintptr_t>(hole));
  munmap(jump_base + 32 * 4096, reinterpret_cast<uintptr_t>(hole) + kHole - reinterpret_cast<uintptr_t>(jump_base) - 32 * 4096);
}

// Both rows write about as far below the reservation. What decides is the stack pointer: it has
// moved along with the large frame, which makes that an overflow, but it is still inside the stack
// when the write goes through a pointer.
INSTANTIATE_TEST_SUITE_P(Rows, KernelJumpTest, ::testing::Values(
    JumpRow{"a_frame_over_all_of_the_reserve", true, 0xFD,
            "Exception 0xc00000fd \\(stack overflow\\) at pc 0x[0-9a-f]+: address 0x[0-9a-f]+ lies below the thread's "
            "stack \\(reservation 0x[0-9a-f]+0000-0x[0-9a-f]+0000, sp 0x[0-9a-f]+\\); the process ends\n"},
    JumpRow{"a_write_below_from_inside_the_stack", false, 0x05,
            "Exception 0xc0000005 \\(access violation\\) at pc 0x[0-9a-f]+: address 0x[0-9a-f]+; the process ends\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Frames of 16 KB, each written from its lowest byte up: they step over a guard of a page.
int __attribute__((noinline)) Plunge(int depth, int limit) {
  volatile char frame[16384];
  frame[0] = static_cast<char>(depth);
  for (size_t i = 1; i < sizeof(frame); ++i) frame[i] = static_cast<char>(i);
  // The limit of 1 << 30 is out of reach: four frames of 16 KB already fill 64 KB.
  if (depth == limit) return frame[0];
  // Adding to the result after the call keeps this from becoming a tail call, so each level holds
  // on to its frame and the stack grows.
  return Plunge(depth + 1, limit) + frame[depth & 1023];
}
DWORD PlungeForever(LPVOID) { return static_cast<DWORD>(Plunge(0, 1 << 30)); }

TEST_F(MemoryTest, AThreadRunningOffItsStackFaultsInTheReserveBelowIt) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        WinceDebugEcho(2);
        WinceExceptionsCatch();
        HANDLE thread = CreateThread(nullptr, 65536, PlungeForever, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        _exit(0);
      },
      ::testing::ExitedWithCode(0xFD),
      "Exception 0xc00000fd \\(stack overflow\\) at pc 0x[0-9a-f]+: address 0x[0-9a-f]+ lies in the reserve of the "
      "thread's stack");
}

}  // namespace
