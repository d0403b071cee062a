#include "input_host_fixture.h"

#include "config/config.h"
#include "host/host_platform.h"
#include "memory/memory.h"
#include "module_table.h"
#include "startup/module_rows.h"
#include "wince_control.h"
#include "wince_entry.h"

namespace {

InputTestRecord record;

constexpr uint32_t kBase = kModTimer | kModCallbacks | kModMemory | kModConfig;

}  // namespace

InputTestRecord& InputRecord() { return record; }

// The linker sends these here (see tests/CMakeLists.txt).
extern "C" void __real__Z8KeyEventii(int key, int down);
extern "C" void __wrap__Z8KeyEventii(int key, int down) {
  record.keyEvents.emplace_back(key, down);
  __real__Z8KeyEventii(key, down);
}
extern "C" int64_t __wrap__Z13n7qTimerGetMsv() { return record.now; }
extern "C" int __real__Z15n7qDeviceGetInti(int property);
extern "C" int __wrap__Z15n7qDeviceGetInti(int property) {
  return property == 1 ? record.deviceClass : __real__Z15n7qDeviceGetInti(property);
}

void InputHostTest::SetUp() {
  WinceHostTest::SetUp();
  record = InputTestRecord{};
  wce::WinceClockHold();
  wce::wcscpy(WinceEntryStateGet()->baseName, u"input");
  WinceEntryStateGet()->instanceIdentity = 0x1234;
  ASSERT_EQ(HostPlatformInit(), 0);
  WinceEntryStateGet()->activity = kActivityForeground;
  window_ = WinceEntryStateGet()->mainWindow;
  ModuleRowsRegister();
  ASSERT_EQ(LoaderHeapInit(), 0);
  ASSERT_EQ(ModuleStart(kBase), 0);
}

void InputHostTest::TearDown() {
  ModuleStop(kAllModules);
  LoaderHeapTerminate();
  WinceHostTest::TearDown();
}

void InputHostTest::StartModules(uint32_t mask, Settings settings) {
  for (const auto& s : settings) ConfigSet("N7Q", s.first, s.second, 1);
  ASSERT_EQ(ModuleStart(mask), 0);
}

void InputHostTest::StartKeyboard(Settings settings) {
  StartModules(kModKeyboard, settings);
  ASSERT_TRUE(ModuleIsStarted(kModKeyboard));
  record.keyEvents.clear();
}

void InputHostTest::StopKeyboard() {
  // The settings of one start are not the next one's.
  ModuleStop(kModKeyboard | kModConfig);
  ASSERT_EQ(ModuleStart(kModConfig), 0);
}

wce::LRESULT InputHostTest::Send(wce::UINT message, wce::WPARAM wparam, wce::LPARAM lparam) {
  return wce::SendMessageW(window_, message, wparam, lparam);
}
