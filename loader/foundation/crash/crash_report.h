// The crash report of CPU exceptions in application code: CrashReport and the crash kinds
// are up-calls of the host's crash handler (host/host_upcalls.h). The wording and the crash
// log text are made here by the loader's own formatter in the caller's buffers, without the
// heap, so that they can be made inside the signal handler.
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"

constexpr uint32_t kCrashReportSize = 512;  // the report text: at most 511 characters
constexpr uint32_t kCrashLogLineSize = 128;  // one formatted crash log line: at most 127

// Crash codes set for the next run's last-crash property.
enum CrashCode { kCrashCodeMemory = 11, kCrashCodeFloatingPoint = 8, kCrashCodeIllegalInstruction = 4 };

// What the report says about one fault.
struct CrashFacts {
  int type;                   // a CrashType, or any other number
  uintptr_t codeAddress;      // the faulting instruction, 0 when unknown
  uintptr_t faultAddress;     // the accessed address
  const char* backtrace;      // NULL: none
  int appRunning;             // 1 while an application run is on
  uintptr_t entryAddress;     // the running image's entry address (its load address)
  uintptr_t functionAddress;  // the thread's current runtime function, 0 for none
  const char* functionName;   // NULL: the name is not known
  const char* guardedRegion;  // name of the guarded block around faultAddress, NULL for none
};

// Words the report into out (kCrashReportSize bytes); gives the crash code, or -1 when the
// type has none (the code is then left as it was).
int CrashReportWord(char* out, const CrashFacts* facts);

// The device particulars of the crash log.
struct CrashDeviceFacts {
  const char* osText;
  int osId;
  const char* osVersionText;
  int osVersion;  // major << 16 | minor, -1 when unknown
  const char* idText;
  int id;
  const char* classText;
  int classId;
  const char* phoneText;
};
// Reads them from the host's device roles.
void CrashDeviceFactsRead(CrashDeviceFacts* out);

// The crash log's text goes out through write (the whole of each piece).
typedef void (*CrashLogWriter)(void* context, const char* text, uint32_t length);
// One line made of format in a kCrashLogLineSize buffer, written as far as it goes.
void CrashLogPrintf(CrashLogWriter write, void* context, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The whole crash log: the device particulars, then the report, which is written in full.
void CrashLogWrite(CrashLogWriter write, void* context, const CrashDeviceFacts* device, const char* report);

// What the crash report needs of the layers above it, registered there at start-up.
struct CrashHooks {
  // The running image's entry address (its load address), 0 when none.
  uintptr_t (*entryAddress)() = nullptr;
  // The end of the running image's code (its last byte + 1), 0 when none.
  uintptr_t (*imageEnd)() = nullptr;
  // Host folder where relative paths are written (the writable drive), NULL when none.
  const char* (*logFolder)() = nullptr;
  // Ends the application run from the calling thread; does not return.
  void (*endApplication)() = nullptr;
};
// NULL (or a NULL member): no image, no crash log, the process ends instead of the run.
void CrashSetHooks(const CrashHooks* hooks);
