// Thread roles of loader_linux: each thread's alternate signal stack and crash handlers; and the
// crash signal capture behind them (SIGSEGV, SIGFPE and SIGILL), which main installs first.
#include "crash_signal.h"
#include "foreign_thread.h"

#include <execinfo.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

#include "clib/format.h"
#include "clib/strings.h"
#include "host/host_memory.h"
#include "host/host_upcalls.h"
#include "posix_thread.h"
#include "posix_traits.h"

namespace {

constexpr int kMaxFrames = 30;

// One fault is handled at a time (a second one ends the process), so one buffer serves.
char crash_backtrace_text[kCrashBacktraceSize];

void WriteOut(const char* text) {
  ssize_t unused = write(1, text, StrLen(text));
  (void)unused;
}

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

// The frames' symbol texts, made without the heap: the address and its offset from the
// running image or from the loader.
constexpr int kSymbolSize = 48;
char frame_symbols[kMaxFrames][kSymbolSize];
char* frame_symbol_pointers[kMaxFrames];

// The stack the handled crash finishes on; one fault is handled at a time.
alignas(16) char finish_stack[256 * 1024];

// Points the interrupted context at function with stackTop as its stack; 1 when done.
int ContextResumeAt(void* context, void (*function)(), char* stackTop) {
  if (!context) return 0;
  uintptr_t top = reinterpret_cast<uintptr_t>(stackTop) & ~static_cast<uintptr_t>(15);
  uintptr_t entry = reinterpret_cast<uintptr_t>(function);
  mcontext_t* m = &static_cast<ucontext_t*>(context)->uc_mcontext;
#if defined(__arm__)
  constexpr uintptr_t kThumbBit = 1u << 5;
  constexpr uintptr_t kItBits = 0x0600FC00u;
  m->arm_sp = top;
  m->arm_lr = 0;
  m->arm_pc = entry & ~static_cast<uintptr_t>(1);
  m->arm_cpsr = (m->arm_cpsr & ~(kThumbBit | kItBits)) | ((entry & 1) ? kThumbBit : 0);
  return 1;
#elif defined(__i386__)
  // As if called: a return address slot (never used) on a 16-byte aligned stack.
  top -= 4;
  *reinterpret_cast<uintptr_t*>(top) = 0;
  m->gregs[REG_ESP] = top;
  m->gregs[REG_EIP] = entry;
  return 1;
#else
  (void)m;
  (void)top;
  (void)entry;
  return 0;
#endif
}

}  // namespace

extern "C" char __executable_start[];
extern "C" char etext[];

char** CrashFrameSymbols(void* const* frames, int count, uintptr_t imageAddress, uintptr_t imageEnd) {
  uintptr_t loaderStart = reinterpret_cast<uintptr_t>(__executable_start);
  uintptr_t loaderEnd = reinterpret_cast<uintptr_t>(etext);
  if (count > kMaxFrames) count = kMaxFrames;
  for (int i = 0; i < count; ++i) {
    uintptr_t a = reinterpret_cast<uintptr_t>(frames[i]);
    if (a >= loaderStart && a < loaderEnd)
      StrNPrintf(frame_symbols[i], kSymbolSize, "%p (loader +%#x)", frames[i], static_cast<uint32_t>(a - loaderStart));
    else if (imageAddress && a >= imageAddress && a < imageEnd)
      StrNPrintf(frame_symbols[i], kSymbolSize, "%p (image +%#x)", frames[i], static_cast<uint32_t>(a - imageAddress));
    else
      StrNPrintf(frame_symbols[i], kSymbolSize, "%p", frames[i]);
    frame_symbol_pointers[i] = frame_symbols[i];
  }
  return frame_symbol_pointers;
}

int CrashInterruptedFrames(void* const* frames, int count, void* handlerReturn, void* pc, void** out) {
  constexpr uintptr_t kThumbBit = 1;
  uintptr_t trampoline = reinterpret_cast<uintptr_t>(handlerReturn) & ~kThumbBit;
  // Without the trampoline in sight nothing the unwinder gave belongs to the interrupted code.
  int from = count;
  for (int i = 0; i < count; ++i) {
    if ((reinterpret_cast<uintptr_t>(frames[i]) & ~kThumbBit) == trampoline) {
      from = i + 1;
      break;
    }
  }
  int n = 0;
  if (pc) out[n++] = pc;
  for (int i = from; i < count && n < kMaxFrames; ++i) {
    // An unwinder that gets through the trampoline names the interrupted instruction itself.
    if (i == from && pc && frames[i] == pc) continue;
    out[n++] = frames[i];
  }
  return n;
}

int CrashTypeForSignal(int signalNumber) {
  switch (signalNumber) {
    // A bus error (an unaligned multi-word access, a page past the end of a mapped file) is
    // a memory access fault like any other.
    case SIGSEGV:
    case SIGBUS: return kCrashMemory;
    case SIGFPE: return kCrashFloatingPoint;
    case SIGILL: return kCrashIllegalInstruction;
    default: return -1;
  }
}

void CrashFormatBacktrace(char* out, unsigned size, char** symbols, int count) {
  if (size == 0) return;
  out[0] = 0;
  unsigned used = 0;
  for (int i = 0; i < count; ++i) {
    char line[512];
    int n = StrNPrintf(line, sizeof(line), "frame %d: %s\n", i, symbols[i]);
    if (n < 0) break;
    if (static_cast<unsigned>(n) >= sizeof(line)) n = sizeof(line) - 1;
    unsigned room = size - 1 - used;
    unsigned take = static_cast<unsigned>(n) < room ? static_cast<unsigned>(n) : room;
    MemCopy(out + used, line, take);
    used += take;
    out[used] = 0;
    if (take < static_cast<unsigned>(n)) break;
  }
}

int HostCrashSignalInstall() {
  // The first backtrace loads the unwinder (with the heap): never inside the handler.
  void* warm[2];
  backtrace(warm, 2);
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
  sa.sa_flags = SA_ONSTACK | SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  int rc = sigaction(SIGSEGV, &sa, nullptr);
  rc = sigaction(SIGFPE, &sa, nullptr);
  rc = sigaction(SIGILL, &sa, nullptr);
  rc = sigaction(SIGBUS, &sa, nullptr);
  return rc;
}

void CrashSignalStackRelease() {
  stack_t old;
  if (sigaltstack(nullptr, &old) != 0) return;
  if (old.ss_flags & SS_DISABLE) return;
  stack_t off;
  MemZero(&off, sizeof(off));
  off.ss_flags = SS_DISABLE;
  if (sigaltstack(&off, nullptr) == 0 && old.ss_sp) HostMemoryFree(old.ss_sp);
}

namespace {

int ThreadSignalStackCreate() {
  HostCrashSignalInstall();
  return 0;
}

void ThreadSignalStackFree() { CrashSignalStackRelease(); }

HostThreadOps ThreadOps() {
  HostThreadOps ops = N7Q_POSIX_THREAD_OPS(ThreadSignalStackCreate, ThreadSignalStackFree);
  ops.foreignThreadEnter = ForeignThreadEnter;
  ops.foreignThreadLeave = ForeignThreadLeave;
  return ops;
}

}  // namespace

const HostThreadOps kHostThreadOps = ThreadOps();

void HostCrashSignal(int signalNumber, siginfo_t* info, void* context) {
  // Before anything is printed or a shared buffer written: a second fault (another thread's at
  // the same time, or one during this report) ends the process here and mixes nothing in.
  CrashClaim();
  char line[128];
  StrNPrintf(line, sizeof(line), "sighandler: %d %p %p\n", signalNumber, static_cast<void*>(info), context);
  WriteOut(line);

  if (!DeviceCoreStarted()) {
    StrNPrintf(line, sizeof(line), "got exception %d\n", signalNumber);
    WriteOut(line);
    StrNPrintf(line, sizeof(line), "got info %p\n", static_cast<void*>(info));
    WriteOut(line);
    StrNPrintf(line, sizeof(line), "got context %p\n", context);
    WriteOut(line);
    _exit(1);
  }

  void* faultAddress = info ? info->si_addr : nullptr;
  void* codeAddress = ContextPc(context);
  void* frames[kMaxFrames];
  int count = backtrace(frames, kMaxFrames);
  const char* text = nullptr;
  if (count > 0) {
    // The handler's frames and the signal's return trampoline are the same in every crash:
    // the backtrace starts at the faulting instruction instead.
    void* interrupted[kMaxFrames];
    int n = CrashInterruptedFrames(frames, count, __builtin_return_address(0), codeAddress, interrupted);
    char** symbols = CrashFrameSymbols(interrupted, n, CrashImageAddress(), CrashImageEnd());
    crash_backtrace_text[0] = 0;
    CrashFormatBacktrace(crash_backtrace_text, sizeof(crash_backtrace_text), symbols, n);
    text = crash_backtrace_text;
  }

  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &self, nullptr);

  if (CrashReport(CrashTypeForSignal(signalNumber), codeAddress, faultAddress, text)) {
    // Handled: the rest runs on the faulting thread once the handler has returned, with the
    // signal mask of before the fault, on a stack of its own (the thread's may be the one
    // that overflowed).
    if (ContextResumeAt(context, reinterpret_cast<void (*)()>(CrashReportFinish), finish_stack + sizeof(finish_stack)))
      return;
    _exit(1);
  }

  // Not handled by the loader: let the fault take its ordinary course when it runs again.
  signal(signalNumber, SIG_DFL);
}
