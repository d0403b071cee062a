// The per-thread record through which Yield, the bridges and the stack switching reach a
// thread's ThreadRecord, ThreadRuntimeState and StackSwitchRecord.
#pragma once

#include <stdint.h>

struct ThreadRuntimeState;
struct StackSwitchRecord;

// One element of the thread core's pool. Only the fields the loader's entry path reads are
// spelled out here; the thread core owns the rest of the record's life.
struct ThreadRecord {
  uintptr_t osThread;
  uint8_t detached;
  uint8_t cancelRequested;
  uint8_t cancelActed;
  uint8_t finished;
  uint32_t exitValue;
  void (*exitCallback)();
  struct ThreadLocalRecord* localRecord;
};

struct ThreadLocalRecord {
  uint8_t wakePosted;                 // 1 while a wake-up is pending on the wait semaphore
  ThreadRecord* thread;               // NULL for threads the thread core did not create
  ThreadRuntimeState* runtime;        // NULL once the thread has detached
  StackSwitchRecord* stackSwitch;     // NULL when the thread has no stack record
};

// Static TLS rather than an OS key: the bridges look the record up on every crossing.
extern __thread ThreadLocalRecord* current_local_record;

// The calling thread's record, or NULL for a thread that never attached (audio, recording,
// name-lookup threads).
inline ThreadLocalRecord* ThreadLocalGet() { return current_local_record; }
// Makes record the calling thread's record (NULL detaches).
void ThreadLocalSet(ThreadLocalRecord* record);

// Registers the loader's main thread: a record of static storage with its own
// StackSwitchRecord and the thread's ThreadRuntimeState (create that first). Idempotent;
// returns the record.
ThreadLocalRecord* ThreadLocalAttachMain();
// Forgets the main thread's registration (end of the loader's life).
void ThreadLocalDetachMain();
