// The kernel's end of an exception no one handles: the layer has no structured exception
// handling, so every memory fault, misaligned access and illegal instruction is unhandled. The
// kernel writes one line to the debugger naming the exception, the faulting address and, for
// an address in the reserve of the faulting thread's stack, that it is a stack overflow there;
// then the process ends with the exception code's low byte as its status. Nothing else runs:
// the fault may have left any state half changed, so the line is formatted on the exception
// stack without allocating and written with one system call.

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Enough for the handler's own frames, also under the sanitizers of the host build.
constexpr size_t kExceptionStackBytes = 65536;
// How far below a stack a stack pointer still counts as that stack's, run off its end by
// one large frame (an alloca, an array): far more than any sane frame, far less than the
// address space between a process's reservations.
constexpr uintptr_t kStackJumpLimit = 16u << 20;

__thread void* exception_stack;
// The calling layer thread's stack: its reserve's start, the stack's lowest and end address.
__thread uintptr_t stack_reserve, stack_low, stack_high;
bool catching;  // set once, before the threads that read it start

struct Line {
  char text[256];
  size_t length = 0;
  void Put(const char* s) {
    while (*s && length < sizeof(text) - 1) text[length++] = *s++;
  }
  void Hex(uintptr_t value) {
    char digits[2 + 2 * sizeof(value)] = {'0', 'x'};
    for (size_t i = 0; i < 2 * sizeof(value); ++i) digits[2 + i] = "0123456789abcdef"[(value >> (4 * (2 * sizeof(value) - 1 - i))) & 15];
    for (char c : digits)
      if (length < sizeof(text) - 1) text[length++] = c;
  }
};

void Registers(void* context, uintptr_t* pc, uintptr_t* sp) {
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__arm__)
  *pc = uc->uc_mcontext.arm_pc;
  *sp = uc->uc_mcontext.arm_sp;
#elif defined(__i386__)
  *pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
  *sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_ESP]);
#else
  (void)uc;
  *pc = 0;
  *sp = 0;
#endif
}

void OnException(int signal, siginfo_t* info, void* context) {
  uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr), pc, sp;
  Registers(context, &pc, &sp);
  DWORD code = EXCEPTION_ACCESS_VIOLATION;
  const char* name = "access violation";
  MemoryFault fault{};
  bool below = false;  // under the whole reservation of the thread's stack
  if (signal == SIGILL) {
    code = EXCEPTION_ILLEGAL_INSTRUCTION;
    name = "illegal instruction";
  } else {
    fault = MemoryFaultAt(address, sp);
    if (fault.reserve_base == 0 && address >= stack_reserve && address < stack_low) {
      // Below a layer thread's own stack.
      fault.reserve_base = stack_reserve;
      fault.reserve_end = stack_high;
      fault.stack = true;
    } else if (fault.reserve_base == 0 && !(sp >= stack_reserve && sp < stack_high)) {
      // The stack pointer itself has left the stack, over all of the reserve below it.
      MemoryFault jumped{};
      if (stack_reserve != 0 && sp < stack_reserve && stack_reserve - sp <= kStackJumpLimit) {
        jumped.reserve_base = stack_reserve;
        jumped.reserve_end = stack_high;
        jumped.stack = true;
      } else {
        jumped = MemoryStackAbove(sp, kStackJumpLimit);
      }
      if (jumped.stack && address < jumped.reserve_base) {
        fault = jumped;
        below = true;
      }
    }
    if (fault.stack && fault.page_protect == 0) {
      code = EXCEPTION_STACK_OVERFLOW;
      name = "stack overflow";
    } else if (fault.guard) {
      code = STATUS_GUARD_PAGE_VIOLATION;
      name = "guard page";
    } else if (signal == SIGBUS) {
      code = EXCEPTION_DATATYPE_MISALIGNMENT;
      name = "datatype misalignment";
    }
  }
  Line line;
  line.Put("Exception ");
  line.Hex(code);
  line.Put(" (");
  line.Put(name);
  line.Put(") at pc ");
  line.Hex(pc);
  line.Put(": address ");
  line.Hex(address);
  if (code == EXCEPTION_STACK_OVERFLOW) {
    line.Put(below ? " lies below the thread's stack (reservation " : " lies in the reserve of the thread's stack (reservation ");
    line.Hex(fault.reserve_base);
    line.Put("-");
    line.Hex(fault.reserve_end);
    line.Put(", sp ");
    line.Hex(sp);
    line.Put(")");
  }
  line.Put("; the process ends\n");
  int fd = DebugEchoFd();
  if (fd >= 0) {
    for (size_t done = 0; done < line.length;) {
      ssize_t n = write(fd, line.text + done, line.length - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  _exit(static_cast<int>(code & 0xFF));
}

}  // namespace

void ExceptionStackGive() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* low = nullptr;
    size_t size = 0, guard = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0 && pthread_attr_getguardsize(&attr, &guard) == 0 && guard != 0) {
      stack_low = reinterpret_cast<uintptr_t>(low);
      stack_high = stack_low + size;
      stack_reserve = stack_low - guard;
    }
    pthread_attr_destroy(&attr);
  }
  if (!__atomic_load_n(&catching, __ATOMIC_ACQUIRE) || exception_stack != nullptr) return;
  void* stack = mmap(nullptr, kExceptionStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack == MAP_FAILED) return;
  stack_t ss = {};
  ss.ss_sp = stack;
  ss.ss_size = kExceptionStackBytes;
  if (sigaltstack(&ss, nullptr) != 0) {
    munmap(stack, kExceptionStackBytes);
    return;
  }
  exception_stack = stack;
}

void ExceptionStackTake() {
  if (exception_stack == nullptr) return;
  stack_t off = {};
  off.ss_flags = SS_DISABLE;
  if (sigaltstack(&off, nullptr) == 0) munmap(exception_stack, kExceptionStackBytes);
  exception_stack = nullptr;
}

void WinceExceptionsCatch() {
  __atomic_store_n(&catching, true, __ATOMIC_RELEASE);
  ExceptionStackGive();
  struct sigaction sa = {};
  sa.sa_sigaction = OnException;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGILL}) sigaction(signal, &sa, nullptr);
}

}  // namespace wce
