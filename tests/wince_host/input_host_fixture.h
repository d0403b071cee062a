// The fixture of the input hosts' tests: the main window made as the start-up makes it, the
// clock held, the device core and the base modules running, the Timer module's clock and the
// device class the test's, every key event recorded on its way to the Keyboard module, and the
// errors recorded for the application to read back (ErrorTaken).
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "host_fixture.h"
#include "wince_api.h"

struct InputTestRecord {
  int64_t now = 1;              // n7qTimerGetMs
  int deviceClass = 4002;       // n7qDeviceGetInt (1)
  std::vector<std::pair<int, int>> keyEvents;  // KeyEvent (key, down)
};
InputTestRecord& InputRecord();

using Settings = std::initializer_list<std::pair<const char*, const char*>>;

class InputHostTest : public WinceHostTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  int64_t& Now() { return InputRecord().now; }
  // Settings of the main section, then the modules started.
  void StartModules(uint32_t mask, Settings settings = {});
  void StartKeyboard(Settings settings = {});
  void StopKeyboard();
  wce::LRESULT Send(wce::UINT message, wce::WPARAM wparam = 0, wce::LPARAM lparam = 0);
  void SetAsyncKeyState(int vk, int16_t state) { wce::WinceSetAsyncKeyState(static_cast<wce::UINT>(vk), state); }
  wce::HWND window_ = nullptr;
};
