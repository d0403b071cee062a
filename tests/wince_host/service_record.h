// Recording doubles of what the pump, the window procedure and the activity changes call
// outside their own files: the other concerns of the Windows CE host and the shared code's
// up-calls, put into the host's services table; each is logged in order with its arguments
// and answered from the record. The settings they read are a real configuration.
#pragma once

#include <stdint.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

struct ServiceCall {
  std::string name;
  std::vector<int64_t> args;
  int layerIndex;  // the layer's call count when it came: merges it into the layer's log
  bool operator==(const ServiceCall& o) const { return name == o.name && args == o.args; }
};

struct ServiceRecord {
  std::vector<ServiceCall> calls;
  int mediaPlayer = 0;       // MediaPlayerExists
  int soundState = 2;        // SoundOutputState: 2 stopped, 256 running
  int keyPolling = 1;        // KeyPollingIsOn (KeyPollingOn / Off set it)
  int pointerGate = 1;       // PointerGateIsOn (PointerGateOn / Off set it)
  int shiftState = 0;        // KeyStateByte of Shift
  int keyboardProperty[8] = {};
  int keyboardKind = 0;
  int fixedOrientationTurns = 0;  // DisplaySetFixedOrientation's answer
  int yieldBreak = 0;             // DeviceYieldBreakIsSet
  int yieldBreakAfterCalls = -1;  // >= 0: the flag comes on once the layer's log is this long
  bool realDevice = false;        // DeviceNotify and n7qDeviceRequestQuit also run for real
};
ServiceRecord& Services();
// Fresh doubles and a fresh configuration.
void ServicesReset();
// The configuration holds just these settings (main-section keys; "GX/<key>" for section GX),
// or gains or changes one.
void SetSettings(std::initializer_list<std::pair<const char*, int>> settings);
void SetSetting(const char* key, int value);
// The module rows registered, with the polls of the Sound, Socket, Vibra and Accelerometer
// rows recorded as "SoundPump", "SocketPoll", "VibraPoll" and "AccelerometerPoll" (the
// others stay real); RunningWindowTest's next set-up gives the registered rows back.
void RecordedModulePollsInstall();

// The recorded calls of these names (all when empty), in order.
std::vector<ServiceCall> ServiceCalls(std::initializer_list<const char*> names = {});
// The recorded calls and the layer's calls of these names (none when a list is empty),
// merged in the order they came;
// each as "Name(a, b)" (layer arguments in hex); from: the layer's call count to start at.
std::vector<std::string> Timeline(std::initializer_list<const char*> serviceNames,
                                  std::initializer_list<const char*> layerNames, int from = 0);
std::string Joined(const std::vector<std::string>& lines);

#include "host_fixture.h"
#include "wince_entry.h"

// A running loader's main window: made as the start-up makes it, in the foreground, the
// clock held, the doubles fresh.
class RunningWindowTest : public WinceHostTest {
 protected:
  void SetUp() override;
  // Sends message to the main window (its procedure runs at once).
  wce::LRESULT Send(wce::UINT message, wce::WPARAM wparam = 0, wce::LPARAM lparam = 0);
  wce::HWND window_ = nullptr;
};
std::string Hex(const void* p);
// Puts the recording services into the host's services table (done when the program starts).
void RecordedServicesInstall();
