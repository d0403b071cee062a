// A running loader's main window for the tests of the pump, the window procedure and the
// activity changes: the window made as the start-up makes it, the device core, the base
// modules, the Keyboard and the Vibra module started for real on a real configuration, and an
// application that listens to the Device, Keyboard and Audio events at a dispatch point (each
// event reaches it the moment it is posted, as inside a yield). What a step does on the
// device is the layer's call log; what the application hears, and the host's state at that
// moment, is recorded here, so that both merge into one order.
#pragma once

#include <stdint.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "host_fixture.h"
#include "module_table.h"
#include "program/wince_entry.h"

// One event the application heard, with the layer's call count when it came and the state of
// the device core and the host at that moment.
struct AppEvent {
  int32_t device, event;
  int64_t value;     // Device: the data word; Keyboard key: the KeyId; Keyboard char: the character
  int32_t down;      // Keyboard key: 1 pressed, 0 released
  int layerIndex;
  int runState;      // DeviceRunStateGet
  int pointerGate;   // PointerGateIsOn
  int keyPolling;    // KeyPollingIsOn
  int yieldBreak;    // DeviceYieldBreakIsSet
};

// The module rows whose polls a test can watch: each is recorded, then runs as registered.
// The names are the module list's own (module_list.def), so the compiler checks each.
#define N7Q_WATCHED_POLLS(X) X(Video) X(Audio) X(Sound) X(Socket) X(Vibra) X(Keyboard) X(Accelerometer)
enum WatchedPoll {
#define N7Q_WATCHED_POLL_ID(name) kPolled##name,
  N7Q_WATCHED_POLLS(N7Q_WATCHED_POLL_ID)
#undef N7Q_WATCHED_POLL_ID
};

class RunningWindowTest : public WinceHostTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Sends message to the main window (its procedure runs at once).
  wce::LRESULT Send(wce::UINT message, wce::WPARAM wparam = 0, wce::LPARAM lparam = 0);
  // Stops and starts these modules again, so that their start reads the configuration as it
  // is now (the Keyboard module reads its settings at its start).
  void Restart(uint32_t modules);
  // The watched rows' polls are recorded from now to the end of the test (the module table's
  // override; TearDown gives the registered rows back).
  void WatchPolls();
  // The Audio host started, and "\\song.mp3" there to play (one second of audio); stopped
  // again by TearDown.
  void AudioReady();
  wce::HWND window_ = nullptr;

 private:
  bool audio_ready_ = false;
};

// The configuration holds just these settings (main-section keys; "GX/<key>" for section GX),
// or gains or changes one.
void SetSettings(std::initializer_list<std::pair<const char*, int>> settings);
void SetSetting(const char* key, int value);
void SetTextSetting(const char* key, const char* text);

// What the application heard since the set-up or the last ClearAppEvents, in order.
const std::vector<AppEvent>& AppEvents();
// Those of one device (and one event when event >= 0).
std::vector<AppEvent> AppEventsOf(int32_t device, int32_t event = -1);
void ClearAppEvents();

// Each as one line of a timeline: the Device event and its data word; a Keyboard key's KeyId
// and direction; a watched poll and its time.
std::string DeviceEventText(int32_t event, int64_t value);
std::string KeyEventText(int32_t keyId, int down);
std::string PollText(WatchedPoll poll, int64_t now);
// What the application heard, the watched polls and the layer's calls of these names, merged
// in the order they came, from the layer's call count from; layer calls as "Name(a, b)" in hex.
std::vector<std::string> Timeline(std::initializer_list<const char*> layerNames, int from = 0);
// The layer's calls of these names alone, in that form.
std::vector<std::string> LayerCalls(std::initializer_list<const char*> layerNames, int from = 0);
std::string Joined(const std::vector<std::string>& lines);
std::string Hex(const void* p);
