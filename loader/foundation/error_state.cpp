/*
 * Keeps each thread's runtime record and the last error of each device. Records hang on a
 * thread-local key held in DeviceState, or are one static record on a host without threads.
 * SetError writes a device's slot, or an extension's own fields found through the installed
 * lookup, and GetError reads and clears the same place. A signed recording count in the record
 * gates the writing: enabling raises it, internal-call brackets lower it.
 */
#include "error_state.h"

#include "clib/strings.h"
#include "device/device_state.h"
#include "host/host_memory.h"
#include "host/host_traits.h"
#include "memory/memory.h"
#include "module_state.h"
#include "os/os_thread.h"

namespace {
ErrorExtensionLookup extension_lookup;
// A host without threads keeps one record for the process: its recording count, call depth,
// error slots and yield byte are the same whichever thread reads them.
ThreadRuntimeState process_state;
}  // namespace

static TlsKey ThreadStateKey() {
  DeviceState* ds = DeviceStateGet();
  return ds ? ds->threadStateKey : 0;
}

ThreadRuntimeState* ThreadRuntimeStateGet() {
  if (!HostTraitsGet()->threads) return &process_state;
  return static_cast<ThreadRuntimeState*>(TlsGet(ThreadStateKey()));
}

// Gives the old value so that a caller can put it back afterwards. Any non-zero value is stored as
// 1; a thread without a record gives 0 and stores nothing.
int ThreadDispatchPointExchange(int value) {
  ThreadRuntimeState* rs = ThreadRuntimeStateGet();
  if (!rs) return 0;
  int previous = rs->dispatchPoint;
  rs->dispatchPoint = static_cast<uint8_t>(value ? 1 : 0);
  return previous;
}

// The zeroed record has a recording count of 0, so SetError stores nothing for this thread until
// ErrorRecordingEnable raises it to 1.
ThreadRuntimeState* ThreadRuntimeStateCreate() {
  if (!HostTraitsGet()->threads) {
    MemZero(&process_state, sizeof(process_state));
    return &process_state;
  }
  ThreadRuntimeState* rs = static_cast<ThreadRuntimeState*>(n7qMallocOS(sizeof(ThreadRuntimeState), 1));
  if (!rs) return nullptr;
  MemZero(rs, sizeof(*rs));
  TlsSet(ThreadStateKey(), rs);
  rs->waitSemaphore = OsSemaphoreCreate(0);
  return rs;
}

void ThreadRuntimeStateDestroy() {
  if (!HostTraitsGet()->threads) return;
  TlsKey key = ThreadStateKey();
  ThreadRuntimeState* rs = static_cast<ThreadRuntimeState*>(TlsGet(key));
  // Also makes a second call harmless, because the first one leaves the thread-local value null.
  if (!rs) return;
  if (rs->waitSemaphore) OsSemaphoreDestroy(rs->waitSemaphore);
  HostMemoryFree(rs);
  // Without this, ThreadRuntimeStateGet would go on handing out the freed record.
  TlsSet(key, nullptr);
}

void ErrorSetExtensionLookup(ErrorExtensionLookup lookup) { extension_lookup = lookup; }

// A lookup that reports success but leaves either pointer null counts as not found, so callers may
// use both pointers after a 0.
static int FindExtensionSlot(uint32_t id, ErrorExtensionSlot* out) {
  out->code = nullptr;
  out->level = nullptr;
  if (!extension_lookup) return 1;
  if (extension_lookup(id, out) != 0 || !out->code || !out->level) return 1;
  return 0;
}

// Gives 0 whether or not the error was stored. With a count of 1, one open internal-call bracket
// makes it 0 and the error is dropped.
int SetError(uint32_t device, int32_t code, int32_t level) {
  ThreadRuntimeState* rs = ThreadRuntimeStateGet();
  if (!rs || rs->errorRecordingCount <= 0) return 0;
  // A failure inside the lookup must record nothing.
  rs->errorRecordingCount -= 1;
  if (device < kErrorDeviceCount) {
    rs->errorSlots[device].code = code;
    rs->errorSlots[device].level = level;
  } else {
    ErrorExtensionSlot slot;
    if (FindExtensionSlot(device, &slot) == 0) {
      *slot.code = code;
      *slot.level = level;
    }
  }
  rs->errorRecordingCount += 1;
  return 0;
}

// The code word of the device's error, null when there is none to read.
static int32_t* ErrorCodeWord(uint32_t device) {
  if (device < kErrorDeviceCount) {
    ThreadRuntimeState* rs = ThreadRuntimeStateGet();
    return rs ? &rs->errorSlots[device].code : nullptr;
  }
  ErrorExtensionSlot slot;
  return FindExtensionSlot(device, &slot) == 0 ? slot.code : nullptr;
}

// Reading does not depend on the recording count. A second read gives 0, and for an extension the
// clearing is seen by every thread, as its record is shared.
int32_t GetError(uint32_t device) {
  int32_t* code = ErrorCodeWord(device);
  if (!code) return 0;
  int32_t value = *code;
  *code = 0;
  return value;
}

static const char kEmptyErrorText[] = "";

int32_t PeekError(uint32_t device, const char** text) {
  if (text) *text = kEmptyErrorText;
  int32_t* code = ErrorCodeWord(device);
  return code ? *code : 0;
}

void ErrorRecordingEnable() {
  if (ThreadRuntimeState* rs = ThreadRuntimeStateGet()) rs->errorRecordingCount += 1;
}

void ErrorRecordingDisable() {
  if (ThreadRuntimeState* rs = ThreadRuntimeStateGet()) rs->errorRecordingCount -= 1;
}

// Brackets nest: from a count of 1, two of them give -1 and a depth of 2, and errors stay off
// until both have closed. The depth also silences DebugOutput. Begin and end must pair on the same
// thread, since both change the caller's own record.
void InternalCallBegin() {
  if (ThreadRuntimeState* rs = ThreadRuntimeStateGet()) {
    rs->errorRecordingCount -= 1;
    rs->internalCallDepth += 1;
  }
}

void InternalCallEnd() {
  if (ThreadRuntimeState* rs = ThreadRuntimeStateGet()) {
    rs->errorRecordingCount += 1;
    rs->internalCallDepth -= 1;
  }
}

int ErrorInit() {
  // Block 4 is the device core's DeviceState, already claimed: the claim clears nothing.
  ModuleStateSet(kDeviceStateBlockId, DeviceStateGet(), sizeof(DeviceState));
  return 0;
}

void ErrorTerminate() {}

// Each export takes no argument, so the device number is fixed in its body. The table below
// expands the same list, which keeps functions and rows in step.
#define N7Q_DEFINE_ERROR_EXPORT(module, device, get_slot, string_slot)             \
  N7Q_APPCALL int32_t n7q##module##GetError() { return GetError(device); }         \
  N7Q_APPCALL const char* n7q##module##GetErrorString() { return kEmptyErrorText; }
N7Q_ERROR_EXPORTS(N7Q_DEFINE_ERROR_EXPORT)
#undef N7Q_DEFINE_ERROR_EXPORT

#define N7Q_ERROR_EXPORT_ROW(module, device, get_slot, string_slot) \
  {#module, device, get_slot, string_slot, n7q##module##GetError, n7q##module##GetErrorString},
static const ErrorExportRow kErrorExportRows[] = {N7Q_ERROR_EXPORTS(N7Q_ERROR_EXPORT_ROW)};
#undef N7Q_ERROR_EXPORT_ROW

const ErrorExportRow* ErrorExportRows(int* count) {
  if (count) *count = static_cast<int>(sizeof(kErrorExportRows) / sizeof(kErrorExportRows[0]));
  return kErrorExportRows;
}
