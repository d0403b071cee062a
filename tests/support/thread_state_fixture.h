// Gives the calling test thread a ThreadRuntimeState with error recording on, as an
// application thread has, and a fake extension record table for errors under extension ids.
#pragma once

#include <stdint.h>

#include "device/device_state.h"
#include "error_state.h"
#include "os/os_thread.h"

// Until the device core is part of every test program, a test owns the one DeviceState;
// the device core's own definition wins wherever it is linked.
__attribute__((weak)) DeviceState* DeviceStateGet() {
  static DeviceState state;
  return &state;
}

namespace n7q_test {

struct FakeExtensionError {
  uint32_t id;
  int32_t code;
  int32_t level;
};

inline FakeExtensionError* FakeExtensions() {
  static FakeExtensionError table[4];
  return table;
}

inline int FakeExtensionLookup(uint32_t id, ErrorExtensionSlot* out) {
  for (int i = 0; i < 4; ++i) {
    FakeExtensionError& e = FakeExtensions()[i];
    if (e.id != 0 && e.id == id) {
      out->code = &e.code;
      out->level = &e.level;
      return 0;
    }
  }
  return 1;
}

// Registers a fake extension with this id (errors under it land in its record).
inline FakeExtensionError* AddFakeExtension(uint32_t id) {
  for (int i = 0; i < 4; ++i) {
    FakeExtensionError& e = FakeExtensions()[i];
    if (e.id == 0 || e.id == id) {
      e = {id, 0, 0};
      ErrorSetExtensionLookup(FakeExtensionLookup);
      return &e;
    }
  }
  return nullptr;
}

inline void ClearFakeExtensions() {
  for (int i = 0; i < 4; ++i) FakeExtensions()[i] = {0, 0, 0};
  ErrorSetExtensionLookup(nullptr);
}

// Creates the thread-state key when the device core has not, then the thread's record.
inline ThreadRuntimeState* AttachTestThread(bool recording = true) {
  DeviceState* ds = DeviceStateGet();
  if (ds->threadStateKey == 0) ds->threadStateKey = TlsKeyCreate();
  ThreadRuntimeState* rs = ThreadRuntimeStateGet();
  if (!rs) rs = ThreadRuntimeStateCreate();
  if (rs && recording && rs->errorRecordingCount <= 0) ErrorRecordingEnable();
  return rs;
}

inline void DetachTestThread() { ThreadRuntimeStateDestroy(); }

}  // namespace n7q_test
