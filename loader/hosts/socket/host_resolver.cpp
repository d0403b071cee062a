// The resolver roles every host shares: name lookups on a thread of their own. The lookup
// thread writes only its own job (the test of the generation and the store under one lock, so
// a dropped answer never lands in a newer lookup); the application's record is filled on its
// own thread when the poll delivers event 0.
#include "host/host_resolver.h"

#include <stdlib.h>

#include "clib/strings.h"
#include "host/host_upcalls.h"
#include "socket_resolver.h"

namespace {

// One lookup's own memory: the thread reads its name and writes its answer here only.
// Freed by whichever of the thread and the application side lets go of it last.
struct LookupJob {
  char name[kSocketNameMax + 1];
  uint32_t ipv4;
  int32_t generation;
  int32_t references;
};

struct ResolverState {
  int32_t generation;          // increased by every start and every cancel
  int32_t finishedGeneration;  // generation of the stored answer, 0 = none
  LookupJob* job;              // the current lookup, NULL when none
  uintptr_t thread;
  SocketAddress* result;       // the application's record, written on its thread only
  const void* callback;
  void* userData;
  int32_t threadsRunning;
};

// Lives as long as the process: a dropped thread can end after the module stopped.
ResolverState resolver;

// Drops one reference, lock held; true for the last one (the caller frees the job).
bool JobRelease(LookupJob* job) { return --job->references == 0; }

void ResolverThread(void* argument) {
  LookupJob* job = static_cast<LookupJob*>(argument);
  uint32_t ipv4 = 0;
  if (ResolverLookup(job->name, &ipv4, 1) != 0) ipv4 = 0;
  ResolverLock();
  // The test and the store under one lock: a cancel in between cannot let a dropped
  // answer through.
  if (job->generation == resolver.generation) {
    job->ipv4 = ipv4;
    resolver.finishedGeneration = job->generation;
  }
  bool last = JobRelease(job);
  --resolver.threadsRunning;
  ResolverUnlock();
  if (last) free(job);
}

int Refuse(int32_t code) {
  SetError(kErrSocket, code, kErrorLevelRejected);
  return 1;
}

}  // namespace

bool ResolverTakeFinished(uint32_t* ipv4, SocketAddress** result) {
  ResolverLock();
  LookupJob* job = resolver.job;
  bool done = job && resolver.finishedGeneration != 0 && resolver.finishedGeneration == resolver.generation;
  uintptr_t thread = resolver.thread;
  ResolverUnlock();
  if (!done) return false;
  ResolverThreadRelease(thread, 1);
  ResolverLock();
  *ipv4 = job->ipv4;
  *result = resolver.result;
  bool last = JobRelease(job);
  resolver.job = nullptr;
  resolver.thread = 0;
  resolver.result = nullptr;
  resolver.finishedGeneration = 0;
  ResolverUnlock();
  if (last) free(job);
  return true;
}

int ResolverThreadsRunning() {
  ResolverLock();
  int n = resolver.threadsRunning;
  ResolverUnlock();
  return n;
}

int HostResolverStart(const char* name, SocketAddress* result, const void* callback, void* userData) {
  if (!callback) {
    uint32_t ipv4 = 0;
    if (ResolverLookup(name, &ipv4, 0) != 0) ipv4 = 0;
    result->ipv4 = ipv4;
    HostResolverComplete(result, 0);
    return ipv4 != 0 ? 0 : 1;
  }
  // One lookup at a time: an undelivered earlier one is dropped, never overwritten.
  ResolverLock();
  bool earlier = resolver.job != nullptr;
  ResolverUnlock();
  if (earlier) HostResolverCancel();
  LookupJob* job = static_cast<LookupJob*>(calloc(1, sizeof(LookupJob)));
  if (!job) return Refuse(kSocketErrOther);
  StrLCopy(job->name, name, sizeof job->name);
  job->references = 2;  // the thread and the application side
  ResolverLock();
  job->generation = ++resolver.generation;
  resolver.job = job;
  resolver.result = result;
  resolver.callback = callback;
  resolver.userData = userData;
  resolver.finishedGeneration = 0;
  ++resolver.threadsRunning;
  ResolverUnlock();
  uintptr_t thread = 0;
  int failed = ResolverThreadStart(ResolverThread, job, &thread);
  ResolverLock();
  if (failed) {
    ++resolver.generation;
    resolver.job = nullptr;
    resolver.result = nullptr;
    --resolver.threadsRunning;
  } else {
    resolver.thread = thread;
  }
  ResolverUnlock();
  if (failed) {
    free(job);
    return Refuse(kSocketErrOther);
  }
  return 0;
}

void HostResolverCancel() {
  ResolverLock();
  ++resolver.generation;
  LookupJob* job = resolver.job;
  uintptr_t thread = resolver.thread;
  bool last = job && JobRelease(job);
  resolver.job = nullptr;
  resolver.thread = 0;
  resolver.result = nullptr;
  resolver.callback = nullptr;
  resolver.userData = nullptr;
  resolver.finishedGeneration = 0;
  ResolverUnlock();
  if (!job) return;
  // Not waited for: the lookup may hang for long.
  ResolverThreadRelease(thread, 0);
  if (last) free(job);
}

void HostResolverComplete(SocketAddress* result, int quiet) {
  if (result && result->ipv4 != 0) {
    SocketLookupDispatch(result);
    return;
  }
  SocketLookupDispatch(nullptr);
  if (!quiet) Refuse(kSocketErrLookup);
}

