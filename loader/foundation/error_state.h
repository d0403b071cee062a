// Per-thread runtime state and the error triple (device, code, level) every runtime
// function leaves for the application to read back with its module's GetError.
//
// Errors are recorded only while the calling thread's recording count is above 0; the
// loader's own uses of application-facing functions run inside internal-call brackets
// that record nothing. Devices above 25 are extension ids whose error lives in the
// extension's record, shared by every thread.
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"
#include "n7q_abi.h"

struct OsSemaphore;

// The error levels and devices are in host/host_upcalls.h, which hosts use too.
// Every module reports "not started" as code 5 at level 1.
enum : int32_t { kErrorNotStarted = 5 };

struct ErrorSlot {
  int32_t code;   // 0 = no error
  int32_t level;
};

struct ThreadRuntimeState {
  uint32_t currentApiFunction;     // runtime function running for the application, 0 = none
  int32_t traceDepth;
  uint8_t traceBusy;
  int32_t errorRecordingCount;     // errors are recorded only while above 0
  uint8_t internalCallDepth;       // open internal-call brackets
  ErrorSlot errorSlots[kErrorDeviceCount];
  uint8_t yieldInterrupt;
  uint8_t yieldUntilEventNesting;
  uint8_t mediaCallFlag;
  uint8_t dispatchPoint;
  OsSemaphore* waitSemaphore;      // the thread parks on it inside a yield
};

// The calling thread's record, null when it has none. A host without threads
// (host/host_traits.h) has one record for the whole process, never null.
ThreadRuntimeState* ThreadRuntimeStateGet();
// Makes the calling thread's record (zeroed, wait semaphore with count 0) and stores it
// under the device's thread-state key; null when memory is exhausted. Without threads it
// clears the process's record (no semaphore) and gives that.
ThreadRuntimeState* ThreadRuntimeStateCreate();
// Destroys the calling thread's record and clears its thread-local value; the process's
// record stays.
void ThreadRuntimeStateDestroy();

// SetError (host/host_upcalls.h) stores {code, level} for device.
// Returns the code and clears it (the level stays).
int32_t GetError(uint32_t device);
// Returns the code without clearing it; *text (when asked) receives the module's error text.
int32_t PeekError(uint32_t device, const char** text);

void ErrorRecordingEnable();
void ErrorRecordingDisable();
void InternalCallBegin();
void InternalCallEnd();

// Brackets a scope as an internal call.
struct InternalCallScope {
  InternalCallScope() { InternalCallBegin(); }
  ~InternalCallScope() { InternalCallEnd(); }
  InternalCallScope(const InternalCallScope&) = delete;
  InternalCallScope& operator=(const InternalCallScope&) = delete;
};

// Where an extension keeps its error: the code and level fields of its record.
struct ErrorExtensionSlot {
  int32_t* code;
  int32_t* level;
};
// Finds the error fields of the extension with this id; 0 when found, 1 for no extension.
typedef int (*ErrorExtensionLookup)(uint32_t id, ErrorExtensionSlot* out);
// The extension registry installs its lookup (null removes it: every id is then unknown).
void ErrorSetExtensionLookup(ErrorExtensionLookup lookup);

// The Error module's row in the module table.
int ErrorInit();
void ErrorTerminate();

// The GetError / GetErrorString exports: {module, error device, GetError slot, string slot}.
#define N7Q_ERROR_EXPORTS(X)       \
  X(Device, 0, 327, 328)           \
  X(File, 1, 350, 351)             \
  X(Surface, 2, 469, 470)          \
  X(Audio, 3, 274, 275)            \
  X(Pointer, 6, 415, 416)          \
  X(Debug, 7, 309, 310)            \
  X(Video, 8, 494, 495)            \
  X(Memory, 9, 406, 407)           \
  X(Sound, 11, 460, 461)           \
  X(Socket, 12, 439, 440)          \
  X(Keyboard, 13, 396, 397)        \
  X(Timer, 14, 480, 481)           \
  X(SecureStorage, 16, 431, 432)   \
  X(Vibra, 17, 488, 489)           \
  X(Config, 18, 293, 294)          \
  X(GL, 20, 376, 377)              \
  X(Compression, 21, 291, 292)     \
  X(Crypto, 22, 299, 300)          \
  X(Ext, 24, 339, 340)             \
  X(Accelerometer, 25, 266, 267)

#define N7Q_DECLARE_ERROR_EXPORT(module, device, get_slot, string_slot) \
  N7Q_APPCALL int32_t n7q##module##GetError();                          \
  N7Q_APPCALL const char* n7q##module##GetErrorString();
N7Q_ERROR_EXPORTS(N7Q_DECLARE_ERROR_EXPORT)
#undef N7Q_DECLARE_ERROR_EXPORT

struct ErrorExportRow {
  const char* module;
  uint32_t device;
  uint16_t getErrorSlot;
  uint16_t getErrorStringSlot;
  int32_t(N7Q_APPCALL* getError)();
  const char*(N7Q_APPCALL* getErrorString)();
};
// The 20 rows above, in that order.
const ErrorExportRow* ErrorExportRows(int* count);
