// Thread operations of the 32-bit x86 test build: POSIX threads; the tests install no crash
// handlers, so a thread's alternate stack is neither made nor freed.
#include "host/host_thread.h"

#include "posix_thread.h"
#include "posix_traits.h"

namespace {

int NoSignalStack() { return 0; }
void NoSignalStackFree() {}

}  // namespace

const HostThreadOps kHostThreadOps = N7Q_POSIX_THREAD_OPS(NoSignalStack, NoSignalStackFree);
