/*
 * Catches SIGSEGV, SIGFPE and SIGILL and turns each into a crash report with a readable backtrace.
 * Installing gives the calling thread its own alternate signal stack, while the handlers are
 * shared by the whole process, so each thread that wants the stack has to install for itself. On a
 * fault the handler logs to standard output, formats the stack into a per-thread buffer, then
 * either ends the process or passes the crash type, addresses and text to CrashReport.
 */
#include "crash_signal.h"

#include <execinfo.h>
#include <stdlib.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

#include "clib/format.h"
#include "clib/strings.h"
#include "host/host.h"
#include "host/host_upcalls.h"

namespace {

constexpr int kMaxFrames = 30;

// One buffer per thread, so that faults on two threads at once never mix their texts.
thread_local char crash_backtrace_text[kCrashBacktraceSize];

void WriteOut(const char* text) {
  ssize_t unused = write(1, text, StrLen(text));
  (void)unused;
}

// Reads the interrupted instruction's address from the saved registers; null without a context or
// on other architectures.
void* ContextPc(void* context) {
  if (!context) return nullptr;
#if defined(__arm__)
  return reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.arm_pc);
#elif defined(__i386__)
  return reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EIP]);
#else
  return nullptr;
#endif
}

}  // namespace

int CrashTypeForSignal(int signalNumber) {
  switch (signalNumber) {
    case SIGSEGV: return kCrashMemory;
    case SIGFPE: return kCrashFloatingPoint;
    case SIGILL: return kCrashIllegalInstruction;
    default: return -1;
  }
}

void CrashFormatBacktrace(char* out, unsigned size, char** symbols, int count) {
  if (size == 0) return;
  out[0] = 0;
  unsigned used = 0;
  // Entry 0 is the handler's own frame, so it is skipped and numbering restarts at 0 with
  // symbols[1].
  for (int i = 1; i < count; ++i) {
    char line[512];
    int n = StrNPrintf(line, sizeof(line), "frame %d: %s\n", i - 1, symbols[i]);
    if (n < 0) break;
    // A longer text was cut to 511 characters in the buffer, so the copy must not go by the
    // reported length.
    if (static_cast<unsigned>(n) >= sizeof(line)) n = sizeof(line) - 1;
    // One byte stays reserved for the terminator: with size 1024 and 1000 used, room is 23, so a
    // 40-character line is cut to 23 and the loop ends.
    unsigned room = size - 1 - used;
    unsigned take = static_cast<unsigned>(n) < room ? static_cast<unsigned>(n) : room;
    MemCopy(out + used, line, take);
    used += take;
    out[used] = 0;
    if (take < static_cast<unsigned>(n)) break;
  }
}

int HostCrashSignalInstall() {
  void* stack = n7qMallocOS(kCrashSignalStackSize, 0);
  if (stack) {
    stack_t ss;
    ss.ss_sp = stack;
    ss.ss_size = kCrashSignalStackSize;
    ss.ss_flags = 0;
    // Without an alternate stack the handlers still run, on the faulting stack.
    if (sigaltstack(&ss, nullptr) != 0) HostMemoryFree(stack);
  }
  struct sigaction sa;
  MemZero(&sa, sizeof(sa));
  sa.sa_sigaction = HostCrashSignal;
  // SA_ONSTACK lets the handler run even when the fault is an overflow of the thread's normal
  // stack.
  sa.sa_flags = SA_ONSTACK | SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  int rc = sigaction(SIGSEGV, &sa, nullptr);
  rc = sigaction(SIGFPE, &sa, nullptr);
  rc = sigaction(SIGILL, &sa, nullptr);
  return rc;
}

void HostCrashSignalStackRelease() {
  stack_t old;
  if (sigaltstack(nullptr, &old) != 0) return;
  if (old.ss_flags & SS_DISABLE) return;
  stack_t off;
  MemZero(&off, sizeof(off));
  off.ss_flags = SS_DISABLE;
  // The stack is freed only once the kernel has let go of it; disabling fails while the thread is
  // still running on it.
  if (sigaltstack(&off, nullptr) == 0 && old.ss_sp) HostMemoryFree(old.ss_sp);
}

int HostThreadSignalStackCreate() {
  HostCrashSignalInstall();
  return 0;
}

void HostThreadSignalStackFree() { HostCrashSignalStackRelease(); }

void HostCrashSignal(int signalNumber, siginfo_t* info, void* context) {
  char line[128];
  StrNPrintf(line, sizeof(line), "sighandler: %d %p %p\n", signalNumber, static_cast<void*>(info), context);
  WriteOut(line);

  void* frames[kMaxFrames];
  int count = backtrace(frames, kMaxFrames);
  const char* text = nullptr;
  if (count > 0) {
    crash_backtrace_text[0] = 0;
    char** symbols = backtrace_symbols(frames, count);
    if (symbols) {
      CrashFormatBacktrace(crash_backtrace_text, sizeof(crash_backtrace_text), symbols, count);
      free(symbols);
    }
    text = crash_backtrace_text;
  }

  if (!DeviceCoreStarted()) {
    StrNPrintf(line, sizeof(line), "got exception %d\n", signalNumber);
    WriteOut(line);
    StrNPrintf(line, sizeof(line), "got info %p\n", static_cast<void*>(info));
    WriteOut(line);
    StrNPrintf(line, sizeof(line), "got context %p\n", context);
    WriteOut(line);
    // Leaves at once, without running exit handlers.
    _exit(1);
  }

  void* faultAddress = info ? info->si_addr : nullptr;
  void* codeAddress = ContextPc(context);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, signalNumber);
  // The signal is blocked while its handler runs; unblocking it lets a second fault of the same
  // kind during the report reach the handler again.
  pthread_sigmask(SIG_UNBLOCK, &self, nullptr);

  CrashReport(CrashTypeForSignal(signalNumber), codeAddress, faultAddress, text);

  // Not handled by the loader: let the fault take its ordinary course when it runs again.
  signal(signalNumber, SIG_DFL);
}
