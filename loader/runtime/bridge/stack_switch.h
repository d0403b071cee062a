// Stack switching between a thread's application stack and its loader stack: the per-thread
// record, the settings, and the entry points the assembly bridges and the call gate use.
#pragma once

#include <stdint.h>

#include "n7q_abi.h"

// inLoader: where the thread's code runs now.
enum : uint8_t {
  kInApp = 0,             // application code (or loader code reached without a record)
  kInLoaderSwitched = 1,  // loader code entered through a switching bridge: appSp is valid
  kInLoaderByFault = 2,   // the end of a crash report, entered from the fault: no appSp
};

struct StackSwitchRecord {
  uintptr_t appSp;         // application stack pointer at the last switch into the loader
  uint8_t inLoader;        // kInApp, kInLoaderSwitched or kInLoaderByFault
  uintptr_t loaderSp;      // where a switching bridge puts the stack pointer
  uintptr_t appStackTop;   // end (highest address) of the application stack
  uintptr_t appStackBase;  // start (lowest address) of the application stack
};

// Process-wide stack-switch state (the fibres keep their own table key). The foreign-stack
// mark is not here: it is kept per thread, since the mixer and the recording reader set
// theirs concurrently.
struct StackSwitchState {
  void* dynamicCallbackTable;
  uint8_t stackSwitch;             // setting StackSwitch (default 1)
  uint8_t stackSwitchDisableFast;  // setting StackSwitchDisableFast (default 0)
};
StackSwitchState* StackSwitchStateGet();

// The application code a new application stack runs: an image's entry point or the body of
// an application thread.
typedef int (N7Q_APPCALL* StackSwitchEntry)(void* argument);

// What the thread core adds to the end of an application stack's run (installed by it;
// each may be NULL): whether the calling thread is the loader's main thread, running the
// thread's exit callback, and finishing a non-main thread with the entry's result.
struct StackSwitchThreadHooks {
  int (*isMainThread)();
  void (*runExitCallback)();
  void (*finishFibre)(int result);
};
void StackSwitchSetThreadHooks(const StackSwitchThreadHooks* hooks);

// Runs entry(argument) on a new application stack (a fibre of stackSize bytes, on stack when
// given) until it ends, and returns its result (0 when the fibre cannot be made). made, when
// given, says whether the entry ran (0: no stack could be made).
int StackSwitchRunOnAppStack(StackSwitchEntry entry, void* argument, int32_t stackSize, void* stack,
                             uint8_t* made = nullptr);
// 1 where that stack is a fibre of its own; 0 where the entry runs on the calling stack.
int StackSwitchRunsOnFibre();

// Reads StackSwitch and StackSwitchDisableFast (before every image).
void StackSwitchConfigure();
// The same from given values (start-up code that has them at hand, tests).
void StackSwitchConfigureValues(uint8_t stackSwitch, uint8_t disableFast);
// On a host without threads: the one thread's records (ThreadLocalAttachMain), 0.
int StackSwitchModuleInit();
// StackSwitch := 0; on a host without threads the one thread's records go.
void StackSwitchModuleStop();
uint8_t StackSwitchEnabled();
uint8_t StackSwitchFastDisabled();

// 0 = switch stacks; 1 = StackSwitch is off; 2 = the caller runs on a foreign stack.
int StackSwitchNeeded();
int StackSwitchNeededAt(uintptr_t sp);
// Marks the calling thread's stack as foreign (a thread that is not an application thread
// but calls application code: the sound mixer, the recording reader).
void StackSwitchSetForeignMark(const void* address);

// The calling thread's record, NULL when it has none.
StackSwitchRecord* StackSwitchRecordCurrent();
// Thread attach / detach: a record from the OS allocator (zeroed; published when StackSwitch
// is on), reached through the thread's ThreadLocalRecord. Create gives NULL when the memory
// is exhausted or the thread has no ThreadLocalRecord.
StackSwitchRecord* StackSwitchRecordCreate();
void StackSwitchRecordFree();
// The same with a record the caller provides (the main thread's static one).
void StackSwitchRecordAttach(StackSwitchRecord* record);
void StackSwitchRecordDetach();

// Accessors on the calling thread's record (no effect when it has none).
void StackSwitchEnterLoader();
void StackSwitchLeaveLoader();
void StackSwitchSaveAppSp(uintptr_t sp);
uintptr_t StackSwitchGetAppSp();
void StackSwitchSetLoaderSp(uintptr_t sp);  // aligned down to 8; publishes the fast-bridge record
uintptr_t StackSwitchGetLoaderSp();
void StackSwitchEnterFromApp();             // inLoader := 1 and publish
void StackSwitchCheckInLoader();            // reports "stack switch error" when inLoader is 0
// The thread left application code by a fault, not through a bridge (the crash report ends
// the run from it): callbacks made from here on run on the current stack, without a report.
void StackSwitchEnterFromFault();
// The application stack range of the calling thread (set when its application stack is made).
void StackSwitchSetAppStack(uintptr_t base, uintptr_t top);
// Makes the calling thread's record the one its fast bridges read.
void StackSwitchPublish();

extern "C" {
// Offset from the thread pointer to the calling thread's published record pointer, which
// the fast bridges read.
extern uint32_t gStackSwitchTlsOffset;

// Switching-core entry, run on the caller's stack with its stack pointer e: when the core
// must switch, records the switch, begins the API entry (ApiEnterBegin) and returns the
// loader stack pointer with the entry's flags in its low bits in the low word and the
// previous appSp in the high word; returns 0 when the core stays on this stack.
uint64_t StackSwitchBridgeEnter(uintptr_t e, int lock, void* function);
// Switching-core exit on the loader stack: appSp := previous, inLoader := 0, ApiLeave(lock).
void StackSwitchBridgeLeave(uintptr_t previousAppSp, int lock);

// Call-gate entry: frame is the gate's frame on the loader stack (becomes loaderSp);
// frame[0] receives the previous loaderSp, frame[1] the previous inLoader. Returns the stack
// pointer to call the application on, or 0 to call it in place without bookkeeping.
uintptr_t StackSwitchGateEnter(uintptr_t* frame);
void StackSwitchGateLeave(const uintptr_t* frame);
}
