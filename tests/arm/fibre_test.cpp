// Fibres under qemu-arm: create, switch, nest, finish, unwind, registers kept across switches.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fibre/fibre.h"
#include "module_table.h"

namespace {

// Filled by the fibres and by the test bodies. It needs no lock because the fibres run on the
// test's own thread, one at a time, so the order of entries is the order in which control moved.
std::vector<std::string> trace;
// The record of the thread's own stack, which the fibres switch or exit to. It is valid only for
// the current module start, so a restart means fetching it again.
FibreRecord* loader_side;

class FibreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, ModuleStart(kModFibre));
    trace.clear();
    loader_side = FibreCurrent();
    ASSERT_NE(nullptr, loader_side);
  }
  void TearDown() override { ModuleStop(kAllModules); }
};

int ReturnsSeven(void* user, FibreRecord*) {
  trace.push_back(static_cast<const char*>(user));
  return 7;
}

TEST_F(FibreTest, EntryResultComesBackThroughJoin) {
  FibreRecord* f = FibreCreate(ReturnsSeven, 5000, const_cast<char*>("ran"), nullptr, 0);
  ASSERT_NE(nullptr, f);
  uintptr_t end = f->stackBase + 5000;
  // The first frame lies at the stack's top, rounded down to 8 bytes. With stackBase 0x10000 the
  // end is 0x11388, less 68 is 0x11344, and the frame starts at 0x11340. It has to be read before
  // the join, since running the fibre reuses this stack.
  uintptr_t frame = (end - 68) & ~uintptr_t(7);
  const uint32_t* core = reinterpret_cast<const uint32_t*>(frame);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(0u, core[i]);
  EXPECT_NE(0u, core[9]);
  EXPECT_EQ(7u, FibreJoin(f));
  EXPECT_EQ((std::vector<std::string>{"ran"}), trace);
  EXPECT_EQ(0, FibreIsUsed(f));
}

// A switch that cannot happen returns at once and changes nothing; the record it is given
// would crash the process if it were entered (its stack pointer is not a stack).
TEST_F(FibreTest, SwitchesThatCannotHappenReturnAtOnce) {
  FibreRecord bogus{};
  bogus.savedSp = 0x10;
  bogus.stackSize = 4096;
  struct Case {
    const char* name;
    void (*run)(FibreRecord* bogus);
  };
  const Case cases[] = {
      {"no target", [](FibreRecord*) { FibreSwitch(nullptr); }},
      {"the current fibre", [](FibreRecord*) { FibreSwitch(FibreCurrent()); }},
      // A thread the module made no table for.
      {"a thread without a table",
       [](FibreRecord* b) {
         std::thread other([b] { FibreSwitch(b); });
         other.join();
       }},
      {"after the module stopped",
       [](FibreRecord* b) {
         ModuleStop(kAllModules);
         FibreSwitch(b);
         ASSERT_EQ(0, ModuleStart(kModFibre));
       }},
  };
  for (const Case& c : cases) {
    FibreRecord* before = FibreCurrent();
    uintptr_t savedSp = before->savedSp;
    c.run(&bogus);
    // The case that restarts the module may leave another record current, and then the saved value
    // of the old one says nothing.
    if (FibreCurrent() == before) {
      EXPECT_EQ(savedSp, before->savedSp) << c.name;
    }
    EXPECT_EQ(uintptr_t{0x10}, bogus.savedSp) << c.name;
  }
  // The last case restarted the module, so the record taken in SetUp may no longer be the current
  // one.
  loader_side = FibreCurrent();
}

// Each pass hands control back in mid-loop. After three passes the fibre is still parked inside
// its last switch, and only a fourth entry lets it return 1.
int PingPong(void* user, FibreRecord* self) {
  for (int i = 0; i < 3; ++i) {
    trace.push_back("fibre " + std::to_string(i));
    FibreSwitch(loader_side);
  }
  return 1;
}

TEST_F(FibreTest, SwitchingBackAndForth) {
  FibreRecord* f = FibreCreate(PingPong, 16384, nullptr, nullptr, 0);
  ASSERT_NE(nullptr, f);
  for (int i = 0; i < 3; ++i) {
    FibreSwitch(f);
    trace.push_back("loader " + std::to_string(i));
  }
  // The join is that fourth entry: it resumes the parked fibre, which leaves its loop without
  // adding to the trace.
  EXPECT_EQ(1u, FibreJoin(f));
  EXPECT_EQ((std::vector<std::string>{"fibre 0", "loader 0", "fibre 1", "loader 1", "fibre 2", "loader 2"}), trace);
}

int Inner(void* user, FibreRecord*) {
  trace.push_back("inner");
  return 2;
}
int Outer(void* user, FibreRecord*) {
  FibreRecord* inner = FibreCreate(Inner, 8192, nullptr, nullptr, 0);
  if (!inner) return -1;
  // Joining from inside a fibre comes back to this fibre, not to the loader side. It also ends the
  // inner fibre, which makes room for the next one.
  uintptr_t r = FibreJoin(inner);
  trace.push_back("outer got " + std::to_string(r));
  // A third fibre fits (main, outer, this one); a fourth does not.
  FibreRecord* a = FibreCreate(Inner, 8192, nullptr, nullptr, 0);
  FibreRecord* b = FibreCreate(Inner, 8192, nullptr, nullptr, 0);
  trace.push_back(std::string("third ") + (a ? "yes" : "no") + ", fourth " + (b ? "yes" : "no"));
  // Creating a fibre does not run it, so its "inner" entry appears only here, after the "third
  // yes" line.
  if (a) FibreJoin(a);
  return 3;
}

TEST_F(FibreTest, NestedFibresAndTheThreeFibreLimit) {
  FibreRecord* f = FibreCreate(Outer, 16384, nullptr, nullptr, 0);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(3u, FibreJoin(f));
  EXPECT_EQ((std::vector<std::string>{"inner", "outer got 2", "third yes, fourth no", "inner"}), trace);
}

// The volatile pad keeps at least 256 bytes in each of the 21 frames (depth 20 down to 0), and the
// write after the recursive call stops it from becoming a jump. The exit thus leaves from over 5
// KB down the stack.
void Deep(int depth) {
  volatile char pad[256];
  pad[0] = static_cast<char>(depth);
  if (depth == 0) {
    FibreExit(loader_side, 0);
    trace.push_back("after exit");  // never reached
    return;
  }
  Deep(depth - 1);
  pad[1] = pad[0];
}
int Unwinds(void*, FibreRecord*) {
  Deep(20);
  // Reached only if the exit came back; the join would then give 99 instead of 0.
  return 99;
}

TEST_F(FibreTest, ExitToTheLoaderSideFromDeepInside) {
  FibreRecord* f = FibreCreate(Unwinds, 65536, nullptr, nullptr, 0);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(0u, FibreJoin(f));
  EXPECT_TRUE(trace.empty());
}

TEST_F(FibreTest, ExitAndJoinOnTheThreadsOwnStackChangeNothing) {
  FibreExit(nullptr, 5);
  EXPECT_EQ(loader_side, FibreCurrent());
  EXPECT_EQ(0u, FibreJoin(loader_side));
  FibreRecord unused = {};
  EXPECT_EQ(0u, FibreJoin(&unused));
}

#if defined(__arm__)
// The switch happens before this function's epilogue restores anything, so the loader side resumes
// with these values unless the switch itself puts its own back. The fpscr bits set here select
// rounding toward zero.
int ClobbersRegisters(void*, FibreRecord*) {
  asm volatile(
      "vmov.f64 d8, #1.0\n vmov.f64 d9, #2.0\n vmov.f64 d15, #3.0\n"
      "mov r4, #0\n mov r5, #0\n mov r6, #0\n mov r7, #0\n mov r8, #0\n mov r9, #0\n mov r10, #0\n"
      "vmrs r0, fpscr\n orr r0, r0, #0xC00000\n vmsr fpscr, r0\n" ::: "d8", "d9", "d15", "r0", "r4", "r5", "r6",
      "r7", "r8", "r9", "r10", "memory");
  FibreSwitch(loader_side);
  return 0;
}

TEST_F(FibreTest, CalleeSavedCoreAndVfpRegistersSurviveASwitch) {
  FibreRecord* f = FibreCreate(ClobbersRegisters, 16384, nullptr, nullptr, 0);
  ASSERT_NE(nullptr, f);
  double d8 = 0, d9 = 0, d15 = 0;
  uint32_t r4 = 0, r10 = 0, fpscr = 0;
  void (*switchTo)(FibreRecord*) = FibreSwitch;
  // One block, so that the compiler keeps nothing of its own in the registers under test.
  register FibreRecord* target asm("r0") = f;
  register void (*fn)(FibreRecord*) asm("r5") = switchTo;
  // The values loaded differ from the fibre's (-4.0 against 1.0 in d8, 0x1234 against 0 in r4), so
  // a register that is not restored shows up. The target sits in r0 as the call's first argument
  // and is marked as changed, because the call may overwrite it.
  asm volatile(
      "vmov.f64 d8, #-4.0\n vmov.f64 d9, #5.0\n vmov.f64 d15, #-6.0\n"
      "movw r4, #0x1234\n movw r10, #0x5678\n"
      "blx %[fn]\n"
      "vmov.f64 %P[d8], d8\n vmov.f64 %P[d9], d9\n vmov.f64 %P[d15], d15\n"
      "mov %[r4], r4\n mov %[r10], r10\n vmrs %[fpscr], fpscr\n"
      : [d8] "=w"(d8), [d9] "=w"(d9), [d15] "=w"(d15), [r4] "=r"(r4), [r10] "=r"(r10), [fpscr] "=r"(fpscr),
        "+r"(target)
      : [fn] "r"(fn)
      : "r1", "r2", "r3", "r4", "r10", "r12", "lr", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9",
        "d15", "memory", "cc");
  EXPECT_EQ(-4.0, d8);
  EXPECT_EQ(5.0, d9);
  EXPECT_EQ(-6.0, d15);
  EXPECT_EQ(0x1234u, r4);
  EXPECT_EQ(0x5678u, r10);
  EXPECT_EQ(0u, fpscr & 0xC00000u) << "rounding mode leaked out of the fibre";
  FibreJoin(f);
}
#endif

}  // namespace
