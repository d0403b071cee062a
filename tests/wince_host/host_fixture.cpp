#include "host_fixture.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "error_state.h"
#include "host/host_upcalls.h"
#include "wince_activity.h"
#include "wince_display.h"
#include "wince_resources.h"
#include "wince_services.h"

namespace {
HostRecord record;
}  // namespace

HostRecord& Recorded() { return record; }

namespace {

int RecordedLoaderEntry() {
  ++record.loaderEntries;
  if (record.onLoaderEntry) record.onLoaderEntry();
  return record.loaderEntryResult;
}

int RecordedLoaderStartFailed() { return record.loaderEntries > 0 ? record.loaderStartFailed : 0; }

int RecordedReportError(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  record.reports.push_back(text);
  return 0;
}

// Recorded, and left for the application to read as the shared code leaves its own.
int RecordedSetError(uint32_t device, int32_t code, int32_t level) {
  record.errors.push_back(HostRecord::Error{device, code, level});
  return SetError(device, code, level);
}

// An extension's error is a triple under its id.
int RecordedExtApiSetError(uint32_t id, int32_t code, int32_t level) { return RecordedSetError(id, code, level); }

// The entry hands over to these, and the error reports and triples go to these, in every test
// of the host (through its services table).
const bool loader_recorded = (wince_services.LoaderEntry = RecordedLoaderEntry,
                              wince_services.LoaderStartFailed = RecordedLoaderStartFailed,
                              wince_services.ReportError = RecordedReportError,
                              wince_services.SetError = RecordedSetError,
                              wince_services.ExtApiSetError = RecordedExtApiSetError, true);

}  // namespace

HostRecord::Error ErrorTaken(uint32_t device) {
  const ThreadRuntimeState* state = ThreadRuntimeStateGet();
  int32_t level = state && device < kErrorDeviceCount ? state->errorSlots[device].level : 0;
  int32_t code = GetError(device);
  return HostRecord::Error{device, code, code ? level : 0};
}

void WinceHostTest::SetUp() {
  WinceTest::SetUp();
  *WinceEntryStateGet() = WinceEntryState{};
  WinceActivityReset();
  *WinceDisplayStateGet() = WinceDisplayState{};
  record = HostRecord{};
}

void WinceHostTest::TearDown() {
  // The window's power thread ends with it: the layer's reset wants no thread running.
  if (WinceEntryStateGet()->mainWindow) DestroyMainWindow();
  *WinceEntryStateGet() = WinceEntryState{};
  WinceActivityReset();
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
