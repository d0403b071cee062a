/*
 * Each thread reaches its own record through one thread-local pointer, while the main thread's
 * record is static and attaching it again only refreshes its runtime pointer.
 */
#include "thread/thread_local_record.h"

#include "bridge/stack_switch.h"
#include "error_state.h"

// A static-TLS pointer rather than an OS key: the bridges look it up on every crossing.
static thread_local ThreadLocalRecord* tLocalRecord;

static ThreadLocalRecord gMainLocalRecord;
static StackSwitchRecord gMainStackRecord;

ThreadLocalRecord* ThreadLocalGet() { return tLocalRecord; }

void ThreadLocalSet(ThreadLocalRecord* record) { tLocalRecord = record; }

ThreadLocalRecord* ThreadLocalAttachMain() {
  if (tLocalRecord == &gMainLocalRecord) {
    gMainLocalRecord.runtime = ThreadRuntimeStateGet();
    return tLocalRecord;
  }
  gMainLocalRecord = ThreadLocalRecord{};
  gMainLocalRecord.runtime = ThreadRuntimeStateGet();
  tLocalRecord = &gMainLocalRecord;
  StackSwitchRecordAttach(&gMainStackRecord);
  return tLocalRecord;
}

void ThreadLocalDetachMain() {
  // Does nothing unless the static main record is the calling thread's current one, so a repeated
  // detach is harmless.
  if (tLocalRecord != &gMainLocalRecord) return;
  StackSwitchRecordDetach();
  gMainLocalRecord = ThreadLocalRecord{};
  tLocalRecord = nullptr;
}
