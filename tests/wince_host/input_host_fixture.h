// The fixture of the input hosts' tests: the main window made as the start-up makes it, the
// layer's clock held, the device core and the base modules running as while an application
// runs, and the application's handlers of the key events and of the volume keys registered:
// each key the host gives the Keyboard module is seen as the application sees it, when the
// event queue is delivered. The errors are left for the application to read back
// (ErrorTaken).
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "host_fixture.h"
#include "wince_api.h"

using Settings = std::initializer_list<std::pair<const char*, const char*>>;
using Events = std::vector<std::pair<int, int>>;

// The device's class as its platform type gives it (n7qDeviceGetInt 1).
enum : int { kClassOther = 4000, kClassSmartPhone = 4001, kClassPocketPc = 4002 };
// A volume key's event among the key events.
enum : int { kVolumeKey = -1 };

class InputHostTest : public WinceHostTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The Timer module's clock at ms after the test's start, and the clock moved there by the
  // layer's held clock (never back).
  int64_t At(int64_t ms) const { return origin_ + ms; }
  void ClockTo(int64_t ms);
  // The device of that class: its platform type, read again by the device core's role.
  void SetDeviceClass(int deviceClass);
  // Settings of the main section, then the modules started.
  void StartModules(uint32_t mask, Settings settings = {});
  void StartKeyboard(Settings settings = {});
  void StopKeyboard();
  // What the application's handlers received since the last look, the queue delivered first:
  // the real keys' events (key, down) and the volume keys ({kVolumeKey, 1 up / 0 down}), in
  // order; or only the keys.
  Events Delivered();
  Events Keys();
  wce::LRESULT Send(wce::UINT message, wce::WPARAM wparam = 0, wce::LPARAM lparam = 0);
  void SetAsyncKeyState(int vk, int16_t state) { wce::WinceSetAsyncKeyState(static_cast<wce::UINT>(vk), state); }
  wce::HWND window_ = nullptr;
  int64_t origin_ = 0;
};
