// The fixture of the Windows CE host's tests: a fresh device (the layer's fixture) and a fresh
// entry state per test; the hand-over to the loader, the error reports and the error triples
// the host sets are recorded here through the host's services table (the loader's start-up
// and its reporter do not run; the triples also reach the shared code's error state).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../support/wait_until.h"
#include "layer_fixture.h"
#include "wince_entry.h"

struct HostRecord {
  int loaderEntries = 0;
  std::function<void()> onLoaderEntry;  // runs inside the recorded LoaderEntry
  int loaderEntryResult = 0;            // what the recorded LoaderEntry answers
  int loaderStartFailed = 0;            // what LoaderStartFailed answers after it
  std::vector<std::string> reports;     // each ReportError as formatted
  struct Error {
    uint32_t device;
    int32_t code, level;
    bool operator==(const Error&) const = default;
  };
  std::vector<Error> errors;            // each SetError and ExtApiSetError of the host
};
HostRecord& Recorded();
// The device's error as the application reads it back from the shared code (what the host and
// the shared code left, recorded only while error recording is on): {device, code, level},
// code 0 and level 0 when there is none; the code is cleared, as the read does.
HostRecord::Error ErrorTaken(uint32_t device);

class WinceHostTest : public WinceTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The calls of these names in the layer's log, in order, with their recorded arguments.
struct LoggedCall {
  std::string name;
  std::vector<uint32_t> args;
  bool operator==(const LoggedCall&) const = default;
};
std::vector<LoggedCall> CallsNamed(std::initializer_list<const char*> names);
std::string Describe(const std::vector<LoggedCall>& calls);
// Hands the program's own resources to the system, as the device's start does.
void ProgramResourcesRegister();
