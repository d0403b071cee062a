// Threads loader_linux does not make but runs application code on: SDL's sound thread and the
// recording's reader. Each gets an alternate signal stack at its first call into application
// code (kept until it ends), so that a fault there is reported as on any other thread; after
// that report it goes back to where the host called the loader on it, and never calls the
// application again.
#pragma once

#include <setjmp.h>

// Where the calling thread goes back to after such a fault (NULL: nowhere yet); the host sets
// it around each call into the loader's work that may run application code.
void ForeignThreadBack(sigjmp_buf* back);
// 1 once the calling thread faulted in application code.
int ForeignThreadAbandoned();
// The thread roles (host/host_thread.h).
void ForeignThreadEnter();
[[noreturn]] void ForeignThreadLeave();
