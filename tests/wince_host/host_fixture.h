// The fixture of the Windows CE host's tests: a fresh device (the layer's fixture) and a fresh
// entry state per test. The host calls the shared code's own reporter and error state: a test
// reads the reports the reporter showed through its message hook, installed for the test, and
// the errors as the application reads them back.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "../support/wait_until.h"
#include "layer_fixture.h"
#include "program/wince_entry.h"

struct HostRecord {
  // Each report the reporter showed during the test, as it formatted it. A start of the Debug
  // module (its state claimed afresh) takes the hook away: the reports go to the host's prompt.
  std::vector<std::string> reports;
  struct Error {
    uint32_t device;
    int32_t code, level;
    bool operator==(const Error&) const = default;
  };
};
HostRecord& Recorded();
// The device's error as the application reads it back from the shared code (what the host and
// the shared code left, recorded only while error recording is on): {device, code, level},
// code 0 and level 0 when there is none; the code is cleared, as the read does. An extension
// id reads the extension's own slot (its record must be registered).
HostRecord::Error ErrorTaken(uint32_t device);
// The device's slot as the last SetError left it, {device, code, level}, then cleared whole (the
// level too, which the application's read keeps), so that a set of code 0 shows as well:
// {device, 0, 0} when nothing was set since the last take. Devices below kErrorDeviceCount.
HostRecord::Error ErrorSlotTaken(uint32_t device);
// Every error left, taken as ErrorTaken takes it: the devices' in device order, then those of
// the extension ids named; empty when none is left. The Config module's is taken but not
// given: each setting the host reads and does not find leaves "not found" there.
std::vector<HostRecord::Error> ErrorsTaken(std::initializer_list<uint32_t> extensions = {});

// The test's thread as an application's: a runtime record with error recording on, as the run
// loop leaves it, so that the errors the host sets stay for ErrorTaken (the thread keeps none
// before, and SetError keeps nothing then). The device core's thread-state key is made when
// no module start made it. Left again at the end of the test, or earlier by the call below.
void ApplicationThreadEnter();
void ApplicationThreadLeave();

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
