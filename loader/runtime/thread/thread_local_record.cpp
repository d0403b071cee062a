#include "thread/thread_local_record.h"

#include "bridge/stack_switch.h"
#include "error_state.h"

__thread ThreadLocalRecord* tThreadLocalRecord;

static ThreadLocalRecord gMainLocalRecord;
static StackSwitchRecord gMainStackRecord;

void ThreadLocalSet(ThreadLocalRecord* record) { tThreadLocalRecord = record; }

ThreadLocalRecord* ThreadLocalAttachMain() {
  if (tThreadLocalRecord == &gMainLocalRecord) {
    gMainLocalRecord.runtime = ThreadRuntimeStateGet();
    return tThreadLocalRecord;
  }
  gMainLocalRecord = ThreadLocalRecord{};
  gMainLocalRecord.runtime = ThreadRuntimeStateGet();
  tThreadLocalRecord = &gMainLocalRecord;
  StackSwitchRecordAttach(&gMainStackRecord);
  return tThreadLocalRecord;
}

void ThreadLocalDetachMain() {
  if (tThreadLocalRecord != &gMainLocalRecord) return;
  StackSwitchRecordDetach();
  gMainLocalRecord = ThreadLocalRecord{};
  tThreadLocalRecord = nullptr;
}
