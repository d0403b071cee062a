#include "bridge/stack_switch.h"

#include "arch_cpu.h"
#include "bridge/app_lock.h"
#include "bridge/bridge_report.h"
#include "config/config.h"
#include "host/host_memory.h"
#include "host/host_thread.h"
#include "host/host_traits.h"
#include "memory/memory.h"
#include "thread/thread_local_record.h"

namespace {
StackSwitchState stack_switch_state = {nullptr, 1, 0};
}  // namespace

// The record the calling thread's fast bridges read. One pointer, stored by the thread
// itself: a fast bridge can only ever see its own thread's stack range and loader stack.
// Until the thread has a loader stack it points at an empty range, which no stack pointer
// lies in, so the bridges need no NULL test.
namespace {
StackSwitchRecord empty_record;
thread_local StackSwitchRecord* fast_record = &empty_record;
// The calling thread's record (also reachable through its ThreadLocalRecord).
thread_local StackSwitchRecord* stack_record;
// Stack address below which (within 4 KB) this thread counts as running on a foreign stack.
thread_local uintptr_t foreign_stack_mark;
}  // namespace

// Computed before main, so before any bridge can run.
extern "C" {
uint32_t gStackSwitchTlsOffset = ArchThreadPointerOffset(&fast_record);
}

StackSwitchState* StackSwitchStateGet() { return &stack_switch_state; }

void StackSwitchConfigure() {
  StackSwitchConfigureValues(static_cast<uint8_t>(ConfigGetIntDefault("StackSwitch", 1) != 0),
                             static_cast<uint8_t>(ConfigGetIntDefault("StackSwitchDisableFast", 0) != 0));
}

void StackSwitchConfigureValues(uint8_t stackSwitch, uint8_t disableFast) {
  stack_switch_state.stackSwitch = stackSwitch ? 1 : 0;
  stack_switch_state.stackSwitchDisableFast = disableFast ? 1 : 0;
}

// A host without threads runs no thread core, which gives every other thread its records: its
// one thread gets the process's here, or no call from the application would ever leave the
// application's stack.
int StackSwitchModuleInit() {
  if (!HostTraitsGet()->threads) ThreadLocalAttachMain();
  return 0;
}

void StackSwitchModuleStop() {
  stack_switch_state.stackSwitch = 0;
  if (!HostTraitsGet()->threads) ThreadLocalDetachMain();
}

uint8_t StackSwitchEnabled() { return stack_switch_state.stackSwitch; }

uint8_t StackSwitchFastDisabled() { return stack_switch_state.stackSwitchDisableFast; }

int StackSwitchNeededAt(uintptr_t sp) {
  if (foreign_stack_mark != 0 && foreign_stack_mark - sp < 4096) return 2;
  if (!stack_switch_state.stackSwitch) return 1;
  // Without a record there is no loader stack to switch to; outside the known application
  // stack the caller already runs on a loader-side stack. Both count as foreign.
  StackSwitchRecord* record = StackSwitchRecordCurrent();
  if (record == nullptr || record->loaderSp == 0) return 2;
  if (record->appStackTop != 0 && (sp < record->appStackBase || sp >= record->appStackTop))
    return 2;
  return 0;
}

int StackSwitchNeeded() {
  return StackSwitchNeededAt(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
}

void StackSwitchSetForeignMark(const void* address) {
  // The thread's first call into application code: its crashes are caught as anywhere else.
  if (foreign_stack_mark == 0) {
    const HostThreadOps* threads = HostTraitsGet()->threads;
    if (threads && threads->foreignThreadEnter) threads->foreignThreadEnter();
  }
  foreign_stack_mark = reinterpret_cast<uintptr_t>(address);
}

StackSwitchRecord* StackSwitchRecordCurrent() { return stack_record; }

void StackSwitchPublish() {
  StackSwitchRecord* r = stack_record;
  fast_record = (r != nullptr && r->loaderSp != 0) ? r : &empty_record;
}

void StackSwitchRecordAttach(StackSwitchRecord* record) {
  *record = StackSwitchRecord{};
  ThreadLocalRecord* local = ThreadLocalGet();
  if (local == nullptr) return;
  local->stackSwitch = record;
  stack_record = record;
  if (stack_switch_state.stackSwitch) StackSwitchPublish();
}

StackSwitchRecord* StackSwitchRecordCreate() {
  if (ThreadLocalGet() == nullptr) return nullptr;
  StackSwitchRecord* record = static_cast<StackSwitchRecord*>(n7qMallocOS(sizeof(StackSwitchRecord), 1));
  if (record == nullptr) return nullptr;
  StackSwitchRecordAttach(record);
  return record;
}

void StackSwitchRecordFree() {
  StackSwitchRecord* record = stack_record;
  StackSwitchRecordDetach();
  if (record != nullptr) HostMemoryFree(record);
}

void StackSwitchRecordDetach() {
  fast_record = &empty_record;
  stack_record = nullptr;
  ThreadLocalRecord* local = ThreadLocalGet();
  if (local != nullptr) local->stackSwitch = nullptr;
}

void StackSwitchEnterLoader() {
  if (StackSwitchRecord* r = StackSwitchRecordCurrent()) r->inLoader = kInLoaderSwitched;
}

void StackSwitchLeaveLoader() {
  if (StackSwitchRecord* r = StackSwitchRecordCurrent()) r->inLoader = kInApp;
}

void StackSwitchSaveAppSp(uintptr_t sp) {
  if (StackSwitchRecord* r = StackSwitchRecordCurrent()) r->appSp = sp;
}

uintptr_t StackSwitchGetAppSp() {
  StackSwitchRecord* r = StackSwitchRecordCurrent();
  return r ? r->appSp : 0;
}

void StackSwitchSetLoaderSp(uintptr_t sp) {
  StackSwitchRecord* r = StackSwitchRecordCurrent();
  if (r == nullptr) return;
  r->loaderSp = sp & ~static_cast<uintptr_t>(7);  // the bridges use it as a stack pointer as is
  StackSwitchPublish();
}

uintptr_t StackSwitchGetLoaderSp() {
  StackSwitchRecord* r = StackSwitchRecordCurrent();
  return r ? r->loaderSp : 0;
}

void StackSwitchEnterFromApp() {
  StackSwitchRecord* r = StackSwitchRecordCurrent();
  if (r == nullptr) return;
  r->inLoader = kInLoaderSwitched;
  StackSwitchPublish();
}

void StackSwitchCheckInLoader() {
  StackSwitchRecord* r = StackSwitchRecordCurrent();
  if (r == nullptr) return;
  if (r->inLoader == kInApp) BridgeReportFatal("stack switch error");
  r->inLoader = kInApp;
}

void StackSwitchEnterFromFault() {
  StackSwitchRecord* r = StackSwitchRecordCurrent();
  // A fault inside a switched runtime call keeps that call's application stack position.
  if (r != nullptr && r->inLoader == kInApp) r->inLoader = kInLoaderByFault;
}

void StackSwitchSetAppStack(uintptr_t base, uintptr_t top) {
  StackSwitchRecord* r = StackSwitchRecordCurrent();
  if (r == nullptr) return;
  r->appStackBase = base;
  r->appStackTop = top;
}

extern "C" uint64_t StackSwitchBridgeEnter(uintptr_t e, int lock, void* function) {
  if (StackSwitchNeededAt(e) != 0) return 0;
  StackSwitchRecord* r = stack_record;
  r->inLoader = kInLoaderSwitched;
  fast_record = r;  // published: loaderSp is set, or StackSwitchNeededAt had said no
  uintptr_t previous = r->appSp;
  r->appSp = e;
  uint32_t flags = ApiEnterBegin(lock, function);
  return (static_cast<uint64_t>(previous) << 32) | r->loaderSp | flags;
}

extern "C" void StackSwitchBridgeLeave(uintptr_t previousAppSp, int lock) {
  if (StackSwitchRecord* r = StackSwitchRecordCurrent()) {
    r->appSp = previousAppSp;
    r->inLoader = kInApp;
  }
  ApiLeave(lock);
}

extern "C" uintptr_t StackSwitchGateEnter(uintptr_t* frame) {
  if (!stack_switch_state.stackSwitch) return 0;
  StackSwitchRecord* r = StackSwitchRecordCurrent();
  if (r == nullptr) return 0;
  frame[0] = r->loaderSp;
  frame[1] = r->inLoader;
  // Without a switch into the loader on record, appSp is stale (the caller came in through a
  // fast bridge or by a fault, or not from the application at all): run the callback right
  // here, below the gate, rather than on top of live application frames.
  uintptr_t target = r->inLoader == kInLoaderSwitched ? r->appSp : reinterpret_cast<uintptr_t>(frame);
  StackSwitchCheckInLoader();
  StackSwitchSetLoaderSp(reinterpret_cast<uintptr_t>(frame));
  return target;
}

extern "C" void StackSwitchGateLeave(const uintptr_t* frame) {
  StackSwitchRecord* r = StackSwitchRecordCurrent();
  if (r == nullptr) return;
  StackSwitchSetLoaderSp(frame[0]);
  r->inLoader = static_cast<uint8_t>(frame[1]);
}
