/*
 * Ties the calling thread to its record through a thread-local pointer, and offers one static
 * record with a stack record for a thread running without the thread core.
 */
#include "thread/thread_local_record.h"

#include "bridge/stack_switch.h"
#include "error_state.h"

__thread ThreadLocalRecord* current_local_record;

namespace {
ThreadLocalRecord main_local_record;
StackSwitchRecord main_stack_record;
}  // namespace

void ThreadLocalSet(ThreadLocalRecord* record) { current_local_record = record; }

ThreadLocalRecord* ThreadLocalAttachMain() {
  // A repeated call on the attached thread only refreshes the runtime pointer, leaving its stack
  // record attached.
  if (current_local_record == &main_local_record) {
    main_local_record.runtime = ThreadRuntimeStateGet();
    return current_local_record;
  }
  main_local_record = ThreadLocalRecord{};
  main_local_record.runtime = ThreadRuntimeStateGet();
  current_local_record = &main_local_record;
  StackSwitchRecordAttach(&main_stack_record);
  return current_local_record;
}

void ThreadLocalDetachMain() {
  if (current_local_record != &main_local_record) return;
  StackSwitchRecordDetach();
  main_local_record = ThreadLocalRecord{};
  current_local_record = nullptr;
}
