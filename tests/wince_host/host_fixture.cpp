#include "host_fixture.h"

#include <stdio.h>
#include <string.h>

#include "debug/debug_module.h"
#include "device/device_state.h"
#include "error_state.h"
#include "ext/extension_registry.h"
#include "host/host_memory.h"
#include "host/host_upcalls.h"
#include "os/os_thread.h"
#include "window/wince_activity.h"
#include "display/wince_display.h"
#include "program/wince_resources.h"

namespace {

HostRecord record;

// What ApplicationThreadEnter made, for the leave to take away.
struct ApplicationThread {
  TlsKey key;                // the key made here, 0 when a module start made it
  ThreadRuntimeState* made;  // the record made here, null when none
  ThreadRuntimeState* on;    // the record whose recording was turned on here
};
ApplicationThread application_thread;

// The user's answer to every report: go on, as the reporter's caller expects of a test.
int RecordReport(const char* text, int) {
  record.reports.push_back(text);
  return kErrorContinue;
}

}  // namespace

HostRecord& Recorded() { return record; }

HostRecord::Error ErrorTaken(uint32_t device) {
  int32_t level = 0;
  if (device < kErrorDeviceCount) {
    const ThreadRuntimeState* state = ThreadRuntimeStateGet();
    level = state ? state->errorSlots[device].level : 0;
  } else if (const ExtensionRecord* extension = ExtensionFind(device)) {
    level = extension->errorLevel;
  }
  int32_t code = GetError(device);
  return HostRecord::Error{device, code, code ? level : 0};
}

HostRecord::Error ErrorSlotTaken(uint32_t device) {
  ThreadRuntimeState* state = ThreadRuntimeStateGet();
  if (!state || device >= kErrorDeviceCount) return HostRecord::Error{device, 0, 0};
  ErrorSlot& slot = state->errorSlots[device];
  HostRecord::Error left{device, slot.code, slot.level};
  slot = ErrorSlot{};
  return left;
}

std::vector<HostRecord::Error> ErrorsTaken(std::initializer_list<uint32_t> extensions) {
  std::vector<HostRecord::Error> left;
  auto take = [&left](uint32_t device) {
    HostRecord::Error e = ErrorTaken(device);
    if (e.code != 0) left.push_back(e);
  };
  for (uint32_t device = 0; device < kErrorDeviceCount; ++device) {
    if (device == kErrConfig) {
      GetError(device);
      continue;
    }
    take(device);
  }
  for (uint32_t id : extensions) take(id);
  return left;
}

void ApplicationThreadEnter() {
  DeviceState* ds = DeviceStateGet();
  if (ds->threadStateKey == 0) ds->threadStateKey = application_thread.key = TlsKeyCreate();
  if (!ThreadRuntimeStateGet()) application_thread.made = ThreadRuntimeStateCreate();
  ThreadRuntimeState* rs = ThreadRuntimeStateGet();
  if (rs && rs->errorRecordingCount <= 0) {
    ErrorRecordingEnable();
    application_thread.on = rs;
  }
}

void ApplicationThreadLeave() {
  DeviceState* ds = DeviceStateGet();
  if (application_thread.on && ThreadRuntimeStateGet() == application_thread.on && !application_thread.made)
    ErrorRecordingDisable();
  if (ThreadRuntimeState* made = application_thread.made) {
    if (ThreadRuntimeStateGet() == made) {
      ThreadRuntimeStateDestroy();
    } else {  // a module stop took the key away under it
      if (made->waitSemaphore) OsSemaphoreDestroy(made->waitSemaphore);
      HostMemoryFree(made);
    }
  }
  if (application_thread.key != 0 && ds->threadStateKey == application_thread.key) {
    TlsKeyDelete(application_thread.key);
    ds->threadStateKey = 0;
  }
  application_thread = ApplicationThread{};
}

void WinceHostTest::SetUp() {
  WinceTest::SetUp();
  *WinceEntryStateGet() = WinceEntryState{};
  WinceActivityReset();
  *WinceDisplayStateGet() = WinceDisplayState{};
  record = HostRecord{};
  // The reporter as the loader leaves it before its start-up reads the stop modes: it asks,
  // and here the recorder is the one asked.
  DebugTerminate();
  DebugSetMessageHook(RecordReport);
}

void WinceHostTest::TearDown() {
  ApplicationThreadLeave();
  // The window's power thread ends with it: the layer's reset wants no thread running.
  if (WinceEntryStateGet()->mainWindow) DestroyMainWindow();
  *WinceEntryStateGet() = WinceEntryState{};
  WinceActivityReset();
  DebugSetMessageHook(nullptr);
  WinceTest::TearDown();
}

std::vector<LoggedCall> CallsNamed(std::initializer_list<const char*> names) {
  std::vector<LoggedCall> out;
  for (int i = 0; i < wce::WinceCallCount(); ++i) {
    wce::WinceCall c = wce::WinceCallAt(i);
    for (const char* name : names) {
      if (strcmp(c.name, name) != 0) continue;
      out.push_back(LoggedCall{c.name, std::vector<uint32_t>(c.args, c.args + c.count)});
    }
  }
  return out;
}

std::string Describe(const std::vector<LoggedCall>& calls) {
  std::string s;
  for (const LoggedCall& c : calls) {
    s += c.name + "(";
    for (size_t i = 0; i < c.args.size(); ++i) {
      char a[16];
      snprintf(a, sizeof(a), "%s0x%x", i ? ", " : "", c.args[i]);
      s += a;
    }
    s += ")\n";
  }
  return s;
}

void ProgramResourcesRegister() {
  int count = 0;
  const ProgramResource* program = ProgramResources(&count);
  std::vector<wce::WinceResource> table;
  for (int i = 0; i < count; ++i) {
    table.push_back(wce::WinceResource{wce::MAKEINTRESOURCEW(program[i].type), wce::MAKEINTRESOURCEW(program[i].id),
                                       program[i].language, program[i].bytes, program[i].size});
  }
  wce::WinceResourcesRegister(table.data(), count);
}
