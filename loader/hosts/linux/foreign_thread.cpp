#include "foreign_thread.h"

#include <signal.h>

#include "crash_signal.h"

namespace {

struct ForeignThread {
  sigjmp_buf* back = nullptr;
  bool stack = false;  // the alternate stack is this file's
  bool abandoned = false;
  ~ForeignThread() {
    if (stack) CrashSignalStackRelease();
  }
};
thread_local ForeignThread foreign;

}  // namespace

void ForeignThreadBack(sigjmp_buf* back) { foreign.back = back; }

int ForeignThreadAbandoned() { return foreign.abandoned ? 1 : 0; }

void ForeignThreadEnter() {
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  HostCrashSignalInstall();
  foreign.stack = true;
}

void ForeignThreadLeave() {
  foreign.abandoned = true;
  if (foreign.back) siglongjmp(*foreign.back, 1);
  // Nowhere to go back to: the thread stays out of the application's way.
  for (;;) pause();
}
