#include "input_host_fixture.h"

#include "callback/callback_registry.h"
#include "config/config.h"
#include "device/device_state.h"
#include "error_state.h"
#include "host/host_apply.h"
#include "host/host_device.h"
#include "host/host_platform.h"
#include "host/host_upcalls.h"
#include "input/keyboard_module.h"
#include "memory/memory.h"
#include "module_table.h"
#include "startup/module_rows.h"
#include "wince_control.h"
#include "program/wince_entry.h"

namespace {

constexpr uint32_t kBase = kModTimer | kModCallbacks | kModMemory | kModConfig;
enum : int32_t { kDeviceEventVolumeUp = 17, kDeviceEventVolumeDown = 18 };

Events seen;

// The application's handlers (user: 1 for volume up).
N7Q_APPCALL int OnKey(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  const KeyEventData* key = reinterpret_cast<const KeyEventData*>(data);
  // The abstract keys bound to a real key follow it: the host gives only the real ones.
  if (key->keyId < kKeyAbsFirst) seen.emplace_back(key->keyId, key->down);
  return 0;
}
N7Q_APPCALL int OnVolumeKey(uintptr_t, uintptr_t up, uintptr_t, uintptr_t) {
  seen.emplace_back(kVolumeKey, static_cast<int>(up));
  return 0;
}

void PlatformSet(const char16_t* platform) {
  wce::WinceDeviceFacts facts = wce::WinceDeviceFactsGet();
  size_t i = 0;
  for (; platform[i] && i + 1 < sizeof facts.platform_type / sizeof facts.platform_type[0]; ++i)
    facts.platform_type[i] = platform[i];
  facts.platform_type[i] = 0;
  wce::WinceSetDeviceFacts(facts);
}

}  // namespace

void InputHostTest::SetUp() {
  WinceHostTest::SetUp();
  seen.clear();
  wce::WinceClockHold();
  wce::wcscpy(WinceEntryStateGet()->baseName, u"input");
  WinceEntryStateGet()->instanceIdentity = 0x1234;
  ASSERT_EQ(HostPlatformInit(), 0);
  WinceEntryStateGet()->activity = kActivityForeground;
  window_ = WinceEntryStateGet()->mainWindow;
  ModuleRowsRegister();
  ASSERT_EQ(LoaderHeapInit(), 0);
  ASSERT_EQ(ModuleStart(kBase), 0);
  origin_ = n7qTimerGetMs();
  // A key update gives the system no forced moment: a sleep on the held clock would not end.
  ConfigSet("N7Q", "SleepAmount", "0", 1);
  HostApplyConfig();
  // The errors are left for the application to read, and the events queued for its
  // handlers, as on an application's thread.
  ErrorRecordingEnable();
  DeviceStateGet()->appRunningFlag = 1;
  ASSERT_EQ(n7qKeyboardRegister(kKeyboardEventKey, OnKey, 0), 0);
  ASSERT_EQ(n7qDeviceRegister(kDeviceEventVolumeUp, OnVolumeKey, 1), 0);
  ASSERT_EQ(n7qDeviceRegister(kDeviceEventVolumeDown, OnVolumeKey, 0), 0);
}

void InputHostTest::TearDown() {
  DeviceStateGet()->appRunningFlag = 0;
  ErrorRecordingDisable();
  ModuleStop(kAllModules);
  LoaderHeapTerminate();
  WinceHostTest::TearDown();
}

void InputHostTest::ClockTo(int64_t ms) {
  int64_t ahead = At(ms) - n7qTimerGetMs();
  ASSERT_GE(ahead, 0) << "the clock never goes back";
  wce::WinceClockAdvance(static_cast<uint32_t>(ahead));
  ASSERT_EQ(n7qTimerGetMs(), At(ms));
}

void InputHostTest::SetDeviceClass(int deviceClass) {
  PlatformSet(deviceClass == kClassSmartPhone ? u"SmartPhone" : deviceClass == kClassPocketPc ? u"PocketPC" : u"");
  ASSERT_EQ(HostDeviceInit(), 0);
  ASSERT_EQ(n7qDeviceGetInt(1), deviceClass);
}

void InputHostTest::StartModules(uint32_t mask, Settings settings) {
  for (const auto& s : settings) ConfigSet("N7Q", s.first, s.second, 1);
  ASSERT_EQ(ModuleStart(mask), 0);
}

void InputHostTest::StartKeyboard(Settings settings) {
  StartModules(kModKeyboard, settings);
  ASSERT_TRUE(ModuleIsStarted(kModKeyboard));
  Keys();
}

void InputHostTest::StopKeyboard() {
  // The settings of one start are not the next one's.
  ModuleStop(kModKeyboard | kModConfig);
  ASSERT_EQ(ModuleStart(kModConfig), 0);
  Keys();
}

Events InputHostTest::Delivered() {
  CallbackDrainQueue();
  Events all = seen;
  seen.clear();
  return all;
}

Events InputHostTest::Keys() {
  Events keys;
  for (const auto& e : Delivered())
    if (e.first != kVolumeKey) keys.push_back(e);
  return keys;
}

wce::LRESULT InputHostTest::Send(wce::UINT message, wce::WPARAM wparam, wce::LPARAM lparam) {
  return wce::SendMessageW(window_, message, wparam, lparam);
}
