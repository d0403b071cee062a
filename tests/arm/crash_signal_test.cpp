// Crash signal capture: the handler's lines, the backtrace text limit, per-thread stacks, one
// fault at a time.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crash/crash_report.h"
#include "crash_signal.h"
#include "host/host_thread.h"
#include "host/host_traits.h"
#include "memory/memory.h"
#include "module_table.h"
#include "runtime_hooks.h"

namespace {

void FaultWithStdoutOnStderr(int which) {
  dup2(2, 1);
  HostCrashSignalInstall();
  if (which == SIGSEGV) {
    *static_cast<volatile int*>(nullptr) = 1;
  } else {
    raise(which);
  }
}

TEST(CrashSignalDeathTest, FaultBeforeTheDeviceCoreStartsPrintsTheGotLinesAndExits1) {
  ASSERT_EQ(0, ModuleIsStarted(kModDeviceCore));
  EXPECT_EXIT(FaultWithStdoutOnStderr(SIGSEGV), ::testing::ExitedWithCode(1),
              "sighandler: 11 0x[0-9a-f]+ 0x[0-9a-f]+");
  EXPECT_EXIT(FaultWithStdoutOnStderr(SIGSEGV), ::testing::ExitedWithCode(1),
              "got exception 11\ngot info 0x[0-9a-f]+\ngot context 0x[0-9a-f]+\n");
  EXPECT_EXIT(FaultWithStdoutOnStderr(SIGILL), ::testing::ExitedWithCode(1), "got exception 4\n");
  EXPECT_EXIT(FaultWithStdoutOnStderr(SIGFPE), ::testing::ExitedWithCode(1), "got exception 8\n");
}

TEST(CrashSignal, KindsBySignal) {
  struct {
    int signal;
    int kind;
  } rows[] = {{SIGSEGV, 1}, {SIGFPE, 2}, {SIGILL, 3}, {SIGBUS, 1}, {SIGINT, -1}};
  for (auto& r : rows) EXPECT_EQ(r.kind, CrashTypeForSignal(r.signal)) << r.signal;
}

TEST(CrashSignal, BacktraceNumbersFromZeroAndNeverOverruns) {
  std::string names[40];
  char* symbols[40];
  for (int i = 0; i < 40; ++i) {
    names[i] = "symbol_number_" + std::to_string(i) + std::string(40, 'x');
    symbols[i] = &names[i][0];
  }
  char out[kCrashBacktraceSize + 8];
  memset(out, 0x5A, sizeof(out));
  CrashFormatBacktrace(out, kCrashBacktraceSize, symbols, 40);
  std::string text(out);
  EXPECT_EQ(0u, text.find("frame 0: symbol_number_0x"));
  EXPECT_NE(std::string::npos, text.find("\nframe 1: symbol_number_1x"));
  EXPECT_EQ(static_cast<size_t>(kCrashBacktraceSize - 1), text.size());
  for (size_t i = kCrashBacktraceSize; i < sizeof(out); ++i) EXPECT_EQ(0x5A, out[i]) << "overrun at " << i;

  char small[64];
  CrashFormatBacktrace(small, sizeof(small), symbols, 0);
  EXPECT_STREQ("", small);
}

// The handler's own frame and the signal's return trampoline (the same in every crash) are
// left out: the faulting instruction comes first, then what the unwinder found beyond the
// trampoline, without the faulting instruction twice.
TEST(CrashSignal, InterruptedFramesStartAtTheFaultingInstruction) {
  void* handler = reinterpret_cast<void*>(0x1000);
  void* trampoline = reinterpret_cast<void*>(0x2000);
  void* pc = reinterpret_cast<void*>(0x3000);
  void* caller = reinterpret_cast<void*>(0x4000);
  void* other = reinterpret_cast<void*>(0x5000);
  struct {
    const char* name;
    std::vector<void*> frames;
    void* pc;
    std::vector<void*> want;
  } rows[] = {
      {"unwound through the trampoline", {handler, trampoline, pc, caller}, pc, {pc, caller}},
      {"unwound past the interrupted frame", {handler, trampoline, caller, other}, pc, {pc, caller, other}},
      {"stopped at the trampoline", {handler, trampoline}, pc, {pc}},
      {"no trampoline in sight", {handler, other, caller}, pc, {pc}},
      {"no context", {handler, trampoline, caller}, nullptr, {caller}},
      {"trampoline in Thumb state", {handler, reinterpret_cast<void*>(0x2001), caller}, pc, {pc, caller}},
  };
  for (auto& r : rows) {
    void* out[31];
    int n = CrashInterruptedFrames(r.frames.data(), static_cast<int>(r.frames.size()), trampoline, r.pc, out);
    EXPECT_EQ(r.want, std::vector<void*>(out, out + n)) << r.name;
  }
}

// The handler's symbol texts, made without the heap: loader code by its offset from the
// loader's start, the image's by its offset from the image, anything else (also past the
// image's end) by address alone.
TEST(CrashSignal, FrameSymbolsNameTheLoaderOrTheImage) {
  static char image[256];
  uintptr_t imageAddress = reinterpret_cast<uintptr_t>(image);
  void* code = reinterpret_cast<void*>(&CrashTypeForSignal);
  void* frames[] = {code, image + 0x40, reinterpret_cast<void*>(0x10), image + sizeof(image)};
  char** symbols = CrashFrameSymbols(frames, 4, imageAddress, imageAddress + sizeof(image));
  char out[kCrashBacktraceSize];
  CrashFormatBacktrace(out, sizeof(out), symbols, 4);
  char loaderLine[96];
  snprintf(loaderLine, sizeof(loaderLine), "frame 0: 0x%08x (loader +0x",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(code)));
  std::string text(out);
  EXPECT_EQ(0u, text.find(loaderLine)) << text;
  char imageLines[128];
  snprintf(imageLines, sizeof(imageLines), "\nframe 1: 0x%08x (image +0x40)\nframe 2: 0x00000010\nframe 3: 0x%08x\n",
           static_cast<unsigned>(imageAddress + 0x40), static_cast<unsigned>(imageAddress + sizeof(image)));
  EXPECT_NE(std::string::npos, text.find(imageLines)) << text;
}

void* ThreadWithOwnStack(void* result) {
  HostTraitsGet()->threads->signalStackCreate();
  stack_t ss;
  sigaltstack(nullptr, &ss);
  bool had = !(ss.ss_flags & SS_DISABLE) && ss.ss_size == kCrashSignalStackSize;
  HostTraitsGet()->threads->signalStackFree();
  sigaltstack(nullptr, &ss);
  bool freed = (ss.ss_flags & SS_DISABLE) != 0;
  *static_cast<int*>(result) = had && freed ? 1 : 0;
  return nullptr;
}

TEST(CrashSignal, ThreadStacksAreCreatedAndFreedPerThread) {
  HostCrashSignalInstall();
  int ok = 0;
  pthread_t t;
  ASSERT_EQ(0, pthread_create(&t, nullptr, ThreadWithOwnStack, &ok));
  pthread_join(t, nullptr);
  EXPECT_EQ(1, ok);
  // The main thread's stack is untouched by the other thread's release.
  stack_t ss;
  sigaltstack(nullptr, &ss);
  EXPECT_FALSE(ss.ss_flags & SS_DISABLE);
  CrashSignalStackRelease();
}

void* IllegalInstruction(void*) {
  raise(SIGILL);
  return nullptr;
}

// Asked by the first fault's report, inside its signal handler, for the crash log's folder:
// another thread faults then and there, while the first report's buffers are in use.
const char* FaultOnAnotherThread() {
  pthread_t t;
  pthread_create(&t, nullptr, IllegalInstruction, nullptr);
  pthread_join(t, nullptr);
  _exit(8);  // the second fault did not end the process
}

// A fault on another thread while one is handled ends the process with status 1 before its
// handler prints or writes anything: one "sighandler" line, one report, nothing mixed in.
TEST(CrashSignalDeathTest, SecondFaultOnAnotherThreadEndsWithStatus1AndPrintsNothing) {
  std::string path = "/tmp/n7q-crash-two-" + std::to_string(getpid()) + ".txt";
  EXPECT_EXIT(
      {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        RuntimeHooksInstall();
        LoaderHeapInit();
        ModuleStart(kModDebug | kModCallbacks | kModConfig | kModMemory | kModThreadCore);
        const CrashHooks hooks = {.logFolder = FaultOnAnotherThread};
        CrashSetHooks(&hooks);
        HostCrashSignalInstall();
        IllegalInstruction(nullptr);
        _exit(9);
      },
      ::testing::ExitedWithCode(1), "");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path.c_str());
  std::string out = text.str();
  size_t first = out.find("sighandler: 4 ");
  EXPECT_NE(std::string::npos, first) << out;
  EXPECT_EQ(std::string::npos, out.find("sighandler:", first + 1)) << out;
  size_t report = out.find("Velmora caused an illegal instruction exception (4) [ip=0x");
  EXPECT_NE(std::string::npos, report) << out;
  EXPECT_EQ(std::string::npos, out.find("Velmora caused", report + 1)) << out;
}

}  // namespace
