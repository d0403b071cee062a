// The per-thread record through which Yield, the bridges and the stack switching reach a
// thread's ThreadRecord, ThreadRuntimeState and StackSwitchRecord.
#pragma once

#include <stdint.h>

struct ThreadRuntimeState;
struct StackSwitchRecord;

// One element of the thread core's thread pool.
struct ThreadRecord {
  uintptr_t osThread;                 // set by the creator once the OS thread exists
  uint8_t detached;                   // 1: nobody will join; the core reaps it
  uint8_t cancelRequested;
  uint8_t cancelActed;                // the thread ended because of the request (once)
  uint8_t finished;
  uint32_t exitValue;
  void (*exitCallback)();             // application function, run once as the thread ends
  struct ThreadLocalRecord* localRecord;
  uint8_t joining;                    // 1 while one joiner waits for it at the OS level
};

struct ThreadLocalRecord {
  uint8_t wakePosted;                 // 1 while a wake-up is pending on the wait semaphore
  ThreadRecord* thread;               // NULL for threads the thread core did not create
  ThreadRuntimeState* runtime;        // NULL once the thread has detached
  StackSwitchRecord* stackSwitch;     // NULL when the thread has no stack record
};

// Mirror of the value under the thread core's key: the bridges look the record up on every
// crossing, and a static TLS read is one load.
extern __thread ThreadLocalRecord* current_local_record;

// The calling thread's record, or NULL for a thread that never attached (audio, recording,
// name-lookup threads).
inline ThreadLocalRecord* ThreadLocalGet() { return current_local_record; }
// Makes record the calling thread's record (NULL detaches).
void ThreadLocalSet(ThreadLocalRecord* record);

// For code that runs bridges without the thread core (bridge and gate tests): gives the
// calling thread a record of static storage with its own StackSwitchRecord. Idempotent.
ThreadLocalRecord* ThreadLocalAttachMain();
void ThreadLocalDetachMain();
