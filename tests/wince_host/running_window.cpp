/*
 * Runs a real main window and really started modules on a held clock, and records what an
 * application would hear from them. The registered handlers and the watched polls stamp each entry
 * with the layer's call count at that moment. Merged uses those stamps to interleave entries with
 * the layer's own call log, which is how Timeline gives one ordered list. The records are
 * file-wide because handlers and polls are plain functions, so SetUp empties them for each test.
 * TearDown must undo the table override and the dispatch point, which outlive the fixture object.
 */
#include "running_window.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "callback/callback_registry.h"
#include "config/config.h"
#include "device/device_state.h"
#include "error_state.h"
#include "host/host_apply.h"
#include "host/host_audio.h"
#include "host/host_device.h"
#include "host/host_platform.h"
#include "host/host_sound.h"
#include "host/host_upcalls.h"
#include "input/keyboard_module.h"
#include "key_ids.h"
#include "memory/memory.h"
#include "startup/module_rows.h"
#include "window/wince_activity.h"
#include "wince_control.h"
#include "input/wince_keyboard.h"
#include "media/wince_media.h"
#include "input/wince_pointer.h"

namespace {

constexpr uint32_t kBaseModules = kModTimer | kModCallbacks | kModMemory | kModConfig;
// The modules the host's activity changes and key messages reach.
constexpr uint32_t kInputModules = kModKeyboard | kModVibra;
// The Device events the application listens to: pause, unpause, exit and the charger's.
constexpr int32_t kDeviceEvents[] = {kNotifyPause, kNotifyUnpause, kNotifyExit, kDeviceEventPowerStatus};

// layerIndex is the layer's call count when the poll began, which is also the index the next layer
// call gets. A poll stamped 5 therefore sorts just before call 5, the first one it could have
// made.
struct PollSeen {
  WatchedPoll poll;
  int64_t now;
  int layerIndex;
};

std::vector<AppEvent> app_events;
std::vector<PollSeen> polls_seen;
int saved_dispatch_point = 0;

// Reads the state when the handler runs, not when the test looks, since a later step may change
// it. The value and down fields start at 0 for the handler to fill in.
AppEvent Moment(int32_t device, int32_t event) {
  return AppEvent{device, event, 0, 0, wce::WinceCallCount(), DeviceRunStateGet(), PointerGateIsOn(),
                  KeyPollingIsOn(), DeviceYieldBreakIsSet()};
}

// The second argument is the user value given at registration; Listen passes the event id there,
// so one handler serves all the Device events.
N7Q_APPCALL int HeardDevice(uintptr_t data, uintptr_t event, uintptr_t, uintptr_t) {
  AppEvent e = Moment(kErrDevice, static_cast<int32_t>(event));
  e.value = static_cast<int64_t>(static_cast<intptr_t>(data));
  app_events.push_back(e);
  return 0;
}

// The key data arrives by pointer, so its fields are copied out during the call. Abstract keys are
// kept here and show in AppEvents; only Merged leaves them out.
N7Q_APPCALL int HeardKey(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  const KeyEventData* key = reinterpret_cast<const KeyEventData*>(data);
  AppEvent e = Moment(kErrKeyboard, kKeyboardEventKey);
  e.value = key->keyId;
  e.down = key->down;
  app_events.push_back(e);
  return 0;
}

N7Q_APPCALL int HeardChar(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  AppEvent e = Moment(kErrKeyboard, kKeyboardEventChar);
  e.value = *reinterpret_cast<const uint16_t*>(data);
  app_events.push_back(e);
  return 0;
}

N7Q_APPCALL int HeardAudio(uintptr_t, uintptr_t event, uintptr_t, uintptr_t) {
  app_events.push_back(Moment(kErrAudio, static_cast<int32_t>(event)));
  return 0;
}

void Listen() {
  for (int32_t event : kDeviceEvents)
    ASSERT_EQ(n7qDeviceRegister(event, HeardDevice, static_cast<uintptr_t>(event)), 0);
  ASSERT_EQ(n7qKeyboardRegister(kKeyboardEventKey, HeardKey, 0), 0);
  ASSERT_EQ(n7qKeyboardRegister(kKeyboardEventChar, HeardChar, 0), 0);
  for (int32_t event : {kMediaEventStarted, kMediaEventStopped})
    ASSERT_EQ(n7qAudioRegister(event, HeardAudio, static_cast<uintptr_t>(event)), 0);
}

// A setting of the main section, or of section GX for "GX/<key>".
void ConfigPut(const std::string& key, int value) {
  // Only the first slash splits: "GX/Name" gives section GX and key Name, while "Name" goes to the
  // main section. The number is stored as decimal text.
  size_t slash = key.find('/');
  std::string section = slash == std::string::npos ? N7Q_CONFIG_MAIN_SECTION : key.substr(0, slash);
  std::string name = slash == std::string::npos ? key : key.substr(slash + 1);
  ConfigSet(section.c_str(), name.c_str(), std::to_string(value).c_str(), 1);
}

// The watched rows: the registered rows with the watched polls in their place, each
// recording itself and then running the registered poll.
ModuleEntry watched_rows[32];
// Uses the same row index as watched_rows, so a watched poll can still reach the one it replaced.
void (*registered_polls[32])(int64_t);

// The bits, the names and the functions expand from the same list as the WatchedPoll enum, so a
// WatchedPoll value indexes all three. A poll added to that list needs no change here.
constexpr uint32_t kWatchedBits[] = {
#define N7Q_WATCHED_POLL_BIT(name) kMod##name,
    N7Q_WATCHED_POLLS(N7Q_WATCHED_POLL_BIT)
#undef N7Q_WATCHED_POLL_BIT
};
const char* const kWatchedNames[] = {
#define N7Q_WATCHED_POLL_NAME(name) #name,
    N7Q_WATCHED_POLLS(N7Q_WATCHED_POLL_NAME)
#undef N7Q_WATCHED_POLL_NAME
};
constexpr int kWatchedCount = static_cast<int>(sizeof(kWatchedBits) / sizeof(kWatchedBits[0]));
int watched_row_of[kWatchedCount];

// A poll receives only the time, so its identity has to be a template argument: one function for
// each watched poll. It records before running the registered poll, so the entry carries the count
// from before the poll's own layer calls.
template <WatchedPoll poll> void WatchedPollRun(int64_t now) {
  polls_seen.push_back(PollSeen{poll, now, wce::WinceCallCount()});
  void (*registered)(int64_t) = registered_polls[watched_row_of[poll]];
  if (registered) registered(now);
}

void (*const kWatchedPollFunctions[])(int64_t) = {
#define N7Q_WATCHED_POLL_FUNCTION(name) WatchedPollRun<kPolled##name>,
    N7Q_WATCHED_POLLS(N7Q_WATCHED_POLL_FUNCTION)
#undef N7Q_WATCHED_POLL_FUNCTION
};

}  // namespace

void RunningWindowTest::SetUp() {
  WinceHostTest::SetUp();
  app_events.clear();
  polls_seen.clear();
  wce::WinceClockHold();
  wce::wcscpy(WinceEntryStateGet()->baseName, u"running");
  WinceEntryStateGet()->instanceIdentity = 0x1234;
  ModuleRowsRegister();
  // Drops an override left in force, so that the modules start from the registered rows.
  ModuleTableOverride(nullptr, 0);
  ASSERT_EQ(LoaderHeapInit(), 0);
  ASSERT_EQ(HostPlatformInit(), 0);
  // The window handle is read only after HostPlatformInit, which the entry state's mainWindow
  // depends on.
  window_ = WinceEntryStateGet()->mainWindow;
  ASSERT_EQ(ModuleStart(kBaseModules | kInputModules), 0);
  ASSERT_TRUE(ModuleIsStarted(kModKeyboard) && ModuleIsStarted(kModVibra));
  HostApplyConfig();
  WinceEntryStateGet()->activity = kActivityForeground;
  // The grace of the start is over.
  WinceActivityStateGet()->resumeGrace = 0;
  WinceActivityStateGet()->graceDeadline = 0;
  // The application runs, and listens at a dispatch point.
  DeviceStateGet()->appRunningFlag = 1;
  Listen();
  // The exchange returns the earlier value, which TearDown puts back on this thread.
  saved_dispatch_point = ThreadDispatchPointExchange(1);
  ASSERT_EQ(DeviceRunStateGet(), kRunRunning);
}

void RunningWindowTest::TearDown() {
  ThreadDispatchPointExchange(saved_dispatch_point);
  // The registered rows come back and the handlers go before ModuleStop, so stopping the modules
  // neither runs through the watched rows nor reaches the recorders.
  ModuleTableOverride(nullptr, 0);
  CallbackRemoveAll();
  DeviceStateGet()->appRunningFlag = 0;
  if (audio_ready_) HostAudioTerminate();
  HostSoundTerminate();
  ReleaseGraph();
  DestroyCurrentPlayer();
  ModuleStop(kAllModules);
  LoaderHeapTerminate();
  WinceHostTest::TearDown();
}

wce::LRESULT RunningWindowTest::Send(wce::UINT message, wce::WPARAM wparam, wce::LPARAM lparam) {
  return wce::SendMessageW(window_, message, wparam, lparam);
}

void RunningWindowTest::Restart(uint32_t modules) {
  ModuleStop(modules);
  ASSERT_EQ(ModuleStart(modules), 0);
}

// Copies the whole table and swaps the poll only in rows whose bit is watched; the others keep
// their own. The override is installed last, so a failed check leaves the table in use as it was.
void RunningWindowTest::WatchPolls() {
  int count = 0;
  const ModuleEntry* rows = ModuleRows(&count);
  ASSERT_LE(count, static_cast<int>(sizeof(watched_rows) / sizeof(watched_rows[0])));
  int found = 0;
  for (int i = 0; i < count; ++i) {
    watched_rows[i] = rows[i];
    registered_polls[i] = rows[i].poll;
    for (int w = 0; w < kWatchedCount; ++w) {
      if (rows[i].bit != kWatchedBits[w]) continue;
      ASSERT_NE(rows[i].poll, nullptr) << kWatchedNames[w] << " has no poll to watch";
      watched_rows[i].poll = kWatchedPollFunctions[w];
      watched_row_of[w] = i;
      ++found;
    }
  }
  // Fails when a watched module has no row, as its watched_row_of entry would then point at the
  // wrong one.
  ASSERT_EQ(found, kWatchedCount);
  ModuleTableOverride(watched_rows, count);
}

void RunningWindowTest::AudioReady() {
  WriteHostFile("song.mp3", "ID3....");
  wce::WinceMediaScriptFile(u"\\song.mp3", wce::WinceMediaScript{});
  ASSERT_EQ(HostAudioInit(), 0);
  // Set only once HostAudioInit has succeeded, so TearDown ends the Audio host only if it was
  // started.
  audio_ready_ = true;
}

void SetSettings(std::initializer_list<std::pair<const char*, int>> settings) {
  // Ending and starting the configuration drops the earlier settings, so those not named here are
  // absent rather than kept.
  ConfigTerminate();
  ConfigInit();
  for (const auto& s : settings) ConfigPut(s.first, s.second);
}

void SetSetting(const char* key, int value) { ConfigPut(key, value); }

void SetTextSetting(const char* key, const char* text) { ConfigSet(N7Q_CONFIG_MAIN_SECTION, key, text, 1); }

const std::vector<AppEvent>& AppEvents() { return app_events; }

std::vector<AppEvent> AppEventsOf(int32_t device, int32_t event) {
  std::vector<AppEvent> out;
  for (const AppEvent& e : app_events)
    if (e.device == device && (event < 0 || e.event == event)) out.push_back(e);
  return out;
}

void ClearAppEvents() { app_events.clear(); }

std::string DeviceEventText(int32_t event, int64_t value) {
  return "Device event " + std::to_string(event) + " (" + std::to_string(value) + ")";
}

std::string KeyEventText(int32_t keyId, int down) {
  return "Keyboard key " + std::to_string(keyId) + (down ? " down" : " up");
}

std::string PollText(WatchedPoll poll, int64_t now) {
  return std::string(kWatchedNames[poll]) + " poll(" + std::to_string(now) + ")";
}

namespace {

std::string EventText(const AppEvent& e) {
  if (e.device == kErrDevice) return DeviceEventText(e.event, e.value);
  if (e.device == kErrKeyboard && e.event == kKeyboardEventKey)
    return KeyEventText(static_cast<int32_t>(e.value), e.down);
  // Listen registers two Keyboard events, so one that is not a key is a character; what is left
  // after the Device and Keyboard events is Audio.
  if (e.device == kErrKeyboard) return "Keyboard char " + std::to_string(e.value);
  return "Audio event " + std::to_string(e.event);
}

}  // namespace

namespace {

std::vector<std::string> Merged(std::initializer_list<const char*> layerNames, int from, bool heard) {
  // at is the place in the layer's log; layer is 0 for something heard or polled and 1 for a layer
  // call.
  struct Entry {
    int at, layer;
    std::string text;
  };
  std::vector<Entry> entries;
  for (const AppEvent& e : app_events) {
    if (!heard) break;
    // The abstract keys a real key also reports are the Keyboard module's own mapping.
    bool abstractKey = e.device == kErrKeyboard && e.event == kKeyboardEventKey && e.value >= kKeyAbsFirst;
    if (e.layerIndex >= from && !abstractKey) entries.push_back(Entry{e.layerIndex, 0, EventText(e)});
  }
  for (const PollSeen& p : polls_seen)
    if (heard && p.layerIndex >= from) entries.push_back(Entry{p.layerIndex, 0, PollText(p.poll, p.now)});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.at < b.at; });
  for (int i = from; i < wce::WinceCallCount(); ++i) {
    wce::WinceCall c = wce::WinceCallAt(i);
    for (const char* n : layerNames) {
      if (strcmp(c.name, n) != 0) continue;
      std::string t = std::string(c.name) + "(";
      for (int a = 0; a < c.count; ++a) {
        // Sixteen bytes hold the longest piece: ", 0x" and eight hex digits make 12 characters,
        // plus the terminator.
        char hex[16];
        snprintf(hex, sizeof(hex), "%s0x%x", a ? ", " : "", c.args[a]);
        t += hex;
      }
      entries.push_back(Entry{i, 1, t + ")"});
    }
  }
  // On equal places the heard entry goes first: an event stamped 5 came when calls 0 to 4 were
  // logged, so it precedes call 5.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.at != b.at ? a.at < b.at : a.layer < b.layer; });
  std::vector<std::string> out;
  for (const Entry& e : entries) out.push_back(e.text);
  return out;
}

}  // namespace

std::vector<std::string> Timeline(std::initializer_list<const char*> layerNames, int from) {
  return Merged(layerNames, from, true);
}

std::vector<std::string> LayerCalls(std::initializer_list<const char*> layerNames, int from) {
  return Merged(layerNames, from, false);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// Keeps the low 32 bits in the form Merged gives arguments, so a handle can be compared with a
// timeline line.
std::string Hex(const void* p) {
  char h[16];
  snprintf(h, sizeof(h), "0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
  return h;
}
