#include "input_host_fixture.h"

#include "config/config.h"
#include "error_state.h"
#include "host/host_platform.h"
#include "memory/memory.h"
#include "module_table.h"
#include "startup/module_rows.h"
#include "wince_control.h"
#include "wince_entry.h"
#include "wince_services.h"

namespace {

InputTestRecord record;

constexpr uint32_t kBase = kModTimer | kModCallbacks | kModMemory | kModConfig;

}  // namespace

InputTestRecord& InputRecord() { return record; }

// Doubles of the shared code the host calls.
void StandInKeyEvent(int key, int down) {
  record.keyEvents.emplace_back(key, down);
  KeyEvent(key, down);
}
N7Q_APPCALL int64_t StandInN7qTimerGetMs() { return record.now; }
N7Q_APPCALL int StandInN7qDeviceGetInt(int property) {
  return property == 1 ? record.deviceClass : n7qDeviceGetInt(property);
}
// The host calls these doubles through its services table.
const bool stand_ins_installed =
    (wince_services.KeyEvent = StandInKeyEvent,
     wince_services.n7qTimerGetMs = StandInN7qTimerGetMs,
     wince_services.n7qDeviceGetInt = StandInN7qDeviceGetInt,
     true);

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
  // The errors are left for the application to read, as on an application's thread.
  ErrorRecordingEnable();
}

void InputHostTest::TearDown() {
  ErrorRecordingDisable();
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
