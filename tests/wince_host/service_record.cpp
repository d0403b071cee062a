/*
 * Puts recording functions into the host's service table, so that a test sees which services the
 * host asked for and in what order. Actions are noted with their arguments and the layer's call
 * count, while plain queries answer from fields the test sets in the same record. Timeline merges
 * the noted calls with the layer's log by that count. The table is filled during static
 * initialization, before a test runs; the module polls are replaced only when a test calls
 * RecordedModulePollsInstall. ServicesReset clears the calls and the prepared answers together.
 */
#include "service_record.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "config/config.h"
#include "host/host_apply.h"
#include "host/host_device.h"
#include "host/host_platform.h"
#include "module_table.h"
#include "startup/module_rows.h"
#include "wince_activity.h"
#include "wince_control.h"
#include "wince_services.h"

namespace {

// Shared by the recorders, which append to it, and the tests, which set answers in it through
// Services().
ServiceRecord record;

// The call count taken here equals the index of the next layer call, which lets Timeline place
// this service call just before it.
void Record(const char* name, std::initializer_list<int64_t> args) {
  record.calls.push_back(ServiceCall{name, std::vector<int64_t>(args), wce::WinceCallCount()});
}

// A negative yieldBreakAfterCalls switches the threshold off and leaves the plain yieldBreak
// answer. With 10, the answer turns to 1 once the layer has logged ten calls, counted over the
// whole log and not from the moment the test set it. This lets a test end a wait after a given
// amount of work.
int YieldBreak() {
  if (record.yieldBreakAfterCalls >= 0 && wce::WinceCallCount() >= record.yieldBreakAfterCalls) return 1;
  return record.yieldBreak;
}

// A setting of the main section, or of section GX for "GX/<key>".
void ConfigPut(const std::string& key, int value) {
  // "GX/Name" is split at the first slash into section GX and key Name; a key without a slash
  // belongs to the main section.
  size_t slash = key.find('/');
  std::string section = slash == std::string::npos ? N7Q_CONFIG_MAIN_SECTION : key.substr(0, slash);
  std::string name = slash == std::string::npos ? key : key.substr(slash + 1);
  ConfigSet(section.c_str(), name.c_str(), std::to_string(value).c_str(), 1);
}

}  // namespace

ServiceRecord& Services() { return record; }
void ServicesReset() {
  // Assigning a fresh record also returns the prepared answers to their defaults, so a test sets
  // them after the reset, not before.
  record = ServiceRecord{};
  // A fresh configuration: no setting of an earlier step is left.
  ConfigTerminate();
  ConfigInit();
}

// Replaces the whole configuration but leaves the recorded calls and prepared answers alone,
// unlike ServicesReset.
void SetSettings(std::initializer_list<std::pair<const char*, int>> settings) {
  ConfigTerminate();
  ConfigInit();
  for (const auto& s : settings) ConfigPut(s.first, s.second);
}

void SetSetting(const char* key, int value) { ConfigPut(key, value); }

std::vector<ServiceCall> ServiceCalls(std::initializer_list<const char*> names) {
  std::vector<ServiceCall> out;
  for (const ServiceCall& c : record.calls) {
    // An empty list of names selects every call; otherwise a call is kept when it equals one of
    // the names.
    bool wanted = names.size() == 0;
    for (const char* n : names) wanted |= c.name == n;
    if (wanted) out.push_back(c);
  }
  return out;
}

std::vector<std::string> Timeline(std::initializer_list<const char*> serviceNames,
                                  std::initializer_list<const char*> layerNames, int from) {
  struct Entry {
    int at, layer;
    std::string text;
  };
  std::vector<Entry> entries;
  for (const ServiceCall& c : ServiceCalls(serviceNames)) {
    // ServiceCalls reads an empty list as every call, but here it means no service lines, so the
    // loop stops at once.
    if (serviceNames.size() == 0) break;
    if (c.layerIndex < from) continue;
    std::string t = c.name + "(";
    // Service arguments are written in decimal and layer arguments in hex: a service line reads
    // "PointerMotion(1, 20, 30)", a layer line "Name(0x1, 0x14)".
    for (size_t i = 0; i < c.args.size(); ++i) t += (i ? ", " : "") + std::to_string(c.args[i]);
    entries.push_back(Entry{c.layerIndex, 0, t + ")"});
  }
  for (int i = from; i < wce::WinceCallCount(); ++i) {
    wce::WinceCall c = wce::WinceCallAt(i);
    for (const char* n : layerNames) {
      if (strcmp(c.name, n) != 0) continue;
      std::string t = std::string(c.name) + "(";
      for (int a = 0; a < c.count; ++a) {
        // Room for ", 0x", eight hex digits and the terminator, 13 bytes in all.
        char hex[16];
        snprintf(hex, sizeof(hex), "%s0x%x", a ? ", " : "", c.args[a]);
        t += hex;
      }
      entries.push_back(Entry{i, 1, t + ")"});
    }
  }
  // Service calls win ties: one stamped 7 was made when calls 0 to 6 were logged, so it stands
  // before layer call 7. The sort is stable, so service calls with the same stamp keep the order
  // they were made in.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.at != b.at ? a.at < b.at : a.layer < b.layer; });
  std::vector<std::string> out;
  for (const Entry& e : entries) out.push_back(e.text);
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

void RunningWindowTest::SetUp() {
  WinceHostTest::SetUp();
  // Removes the recorded polls an earlier test may have installed; a test that wants them calls
  // RecordedModulePollsInstall after this set-up.
  ModuleTableOverride(nullptr, 0);
  // The start-up below must see an empty configuration and default answers.
  ServicesReset();
  wce::WinceClockHold();
  wce::wcscpy(WinceEntryStateGet()->baseName, u"running");
  WinceEntryStateGet()->instanceIdentity = 0x1234;
  ASSERT_EQ(HostPlatformInit(), 0);
  ASSERT_EQ(HostDeviceInit(), 0);
  HostApplyConfig();
  WinceEntryStateGet()->activity = kActivityForeground;
  window_ = WinceEntryStateGet()->mainWindow;
  // The grace of the start is over.
  WinceActivityStateGet()->resumeGrace = 0;
  WinceActivityStateGet()->graceDeadline = 0;
  // The second reset discards the service calls made during the start-up, so a test's record
  // begins with its own first step. It does not touch the layer's log, for which Timeline and
  // LayerCalls-style checks take a starting index.
  ServicesReset();
}

wce::LRESULT RunningWindowTest::Send(wce::UINT message, wce::WPARAM wparam, wce::LPARAM lparam) {
  return wce::SendMessageW(window_, message, wparam, lparam);
}

// Gives the low 32 bits, in the form Timeline uses for layer arguments, so a window handle can be
// matched in a line.
std::string Hex(const void* p) {
  char h[16];
  snprintf(h, sizeof(h), "0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
  return h;
}

namespace {

void RecordedDisplayClearScreen(int a) {
  Record("DisplayClearScreen", {static_cast<int64_t>(a)});
}

void RecordedGdiRepaint() {
  Record("GdiRepaint", {});
}

// The result is whatever the test prepared in fixedOrientationTurns; nothing is turned.
int RecordedDisplaySetFixedOrientation() {
  Record("DisplaySetFixedOrientation", {});
  return Services().fixedOrientationTurns;
}

int RecordedDisplayRestoreOrientation() {
  Record("DisplayRestoreOrientation", {});
  return 0;
}

void RecordedDisplayRecreate() {
  Record("DisplayRecreate", {});
}

// As the real one, it paints between BeginPaint and EndPaint, which validates the window.
void RecordedDisplayPaint(wce::HWND a) {
  Record("DisplayPaint", {static_cast<int64_t>(reinterpret_cast<intptr_t>(a))});
  wce::HWND window = a;
  wce::PAINTSTRUCT paint;
  // Without this pair the window would stay invalid and the system would go on producing paint
  // messages for it. EndPaint is called only for a BeginPaint that succeeded.
  if (wce::BeginPaint(window, &paint)) wce::EndPaint(window, &paint);
}

void RecordedRegistryTweaksRestore() {
  Record("RegistryTweaksRestore", {});
}

void RecordedRegistryTweaksApply() {
  Record("RegistryTweaksApply", {});
}

void RecordedRegistryRotationSwitchWrite() {
  Record("RegistryRotationSwitchWrite", {});
}

// A query, so it leaves no entry: the record shows what the host did, not how often it asked.
int RecordedMediaPlayerExists() {
  return Services().mediaPlayer;
}

void RecordedMediaPoll() {
  Record("MediaPoll", {});
}

void RecordedMediaEventsHandle() {
  Record("MediaEventsHandle", {});
}

int RecordedSuspendForBackground() {
  Record("SuspendForBackground", {});
  return 0;
}

int RecordedResumeFromBackground() {
  Record("ResumeFromBackground", {});
  return 0;
}

void RecordedReleaseGraph() {
  Record("ReleaseGraph", {});
}

void RecordedDestroyCurrentPlayer() {
  Record("DestroyCurrentPlayer", {});
}

void RecordedMediaEndCallbackDeliver() {
  Record("MediaEndCallbackDeliver", {});
}

#ifndef N7Q_SERVICE_RECORD_REAL_SOUND
int RecordedSoundOutputState() {
  return Services().soundState;
}
#endif

// Answers 1 for each message, whatever its arguments.
int RecordedKeyMessageHandle(int a, int b, int c) {
  Record("KeyMessageHandle", {static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(c)});
  return 1;
}

void RecordedDelayedKeysDrop(int a) {
  Record("DelayedKeysDrop", {static_cast<int64_t>(a)});
}

void RecordedDelayedKeysDeliver(int64_t a) {
  Record("DelayedKeysDeliver", {static_cast<int64_t>(a)});
}

// Besides being recorded, the switch changes the stored state, so a later KeyPollingIsOn agrees
// with the last on or off. A test can also preset the field.
void RecordedKeyPollingOn() {
  Record("KeyPollingOn", {});
  Services().keyPolling = 1;
}

void RecordedKeyPollingOff() {
  Record("KeyPollingOff", {});
  Services().keyPolling = 0;
}

int RecordedKeyPollingIsOn() {
  return Services().keyPolling;
}

// Only index 5 answers with the prepared shiftState; the others read as 0.
int RecordedKeyStateByte(int a) {
  return a == 5 ? Services().shiftState : 0;
}

int RecordedKeyboardProperty(int a) {
  // The prepared properties are indexed 0 to 7; an index outside that range gives 0 instead of
  // reading past the array.
  return a >= 0 && a < 8 ? Services().keyboardProperty[a] : 0;
}

int RecordedKeyboardKind() {
  return Services().keyboardKind;
}

// Keeps the stored gate in step, as the key polling recorders do, so the host reads back what it
// set.
void RecordedPointerGateOn() {
  Record("PointerGateOn", {});
  Services().pointerGate = 1;
}

void RecordedPointerGateOff() {
  Record("PointerGateOff", {});
  Services().pointerGate = 0;
}

int RecordedPointerGateIsOn() {
  return Services().pointerGate;
}

}  // namespace

namespace {

// Recorded first, then passed on when the test asked for the real device core, so this entry comes
// before whatever the real call causes. With realDevice off, the notification ends here.
void RecordedDeviceNotify(int a, int b) {
  Record("DeviceNotify", {static_cast<int64_t>(a), static_cast<int64_t>(b)});
  if (record.realDevice) DeviceNotify(a, b);
}

void RecordedDeviceEventWake() { Record("DeviceEventWake", {}); }

N7Q_APPCALL void RecordedDeviceUnYield() { Record("n7qDeviceUnYield", {}); }

N7Q_APPCALL void RecordedDeviceRequestQuit() {
  Record("n7qDeviceRequestQuit", {});
  // Passed on only under realDevice; otherwise a quit request leaves an entry and has no further
  // effect.
  if (record.realDevice) n7qDeviceRequestQuit();
}

void RecordedDeviceEventPost(int a, int b) {
  Record("DeviceEventPost", {static_cast<int64_t>(a), static_cast<int64_t>(b)});
}

void RecordedKeyboardReset(int a) { Record("KeyboardReset", {static_cast<int64_t>(a)}); }

N7Q_APPCALL int RecordedVibraStop() {
  Record("n7qVibraStop", {});
  return 0;
}

N7Q_APPCALL void RecordedVideoStop() { Record("n7qVideoStop", {}); }

// Takes the 16-bit character and records it as a number, so 'A' shows as KeyboardQueueChar(65).
void RecordedKeyboardQueueChar(uint16_t a) { Record("KeyboardQueueChar", {static_cast<int64_t>(a)}); }

void RecordedPointerMotion(int a, int b, int c) {
  Record("PointerMotion", {static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(c)});
}

void RecordedPointerButton(int a, int b, int c, int d) {
  Record("PointerButton",
         {static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(c), static_cast<int64_t>(d)});
}

void RecordedVolumeKeyPressed(int a) { Record("VolumeKeyPressed", {static_cast<int64_t>(a)}); }

#ifndef N7Q_SERVICE_RECORD_REAL_SOUND
void RecordedHostSoundClose() { Record("HostSoundClose", {}); }

int RecordedHostSoundReopen() {
  Record("HostSoundReopen", {});
  return 0;
}
#endif

// The rows' polls that reach past the host's concerns, each recorded under its row's poll.
void RecordedSoundPump(int64_t a) { Record("SoundPump", {a}); }
void RecordedSocketPoll(int64_t a) { Record("SocketPoll", {a}); }
void RecordedVibraPoll(int64_t a) { Record("VibraPoll", {a}); }
void RecordedAccelerometerPoll(int64_t a) { Record("AccelerometerPoll", {a}); }

// Static storage keeps the rows valid after the installing function returns, while the override is
// in force.
ModuleEntry recorded_rows[32];

}  // namespace

// Copies the registered rows and replaces four polls, matched by row name; the remaining rows keep
// their real polls. The override comes after the checks, so a failed one leaves the current table
// in place.
void RecordedModulePollsInstall() {
  ModuleRowsRegister();
  int count = 0;
  const ModuleEntry* rows = ModuleRows(&count);
  ASSERT_LE(count, static_cast<int>(sizeof(recorded_rows) / sizeof(recorded_rows[0])));
  const struct {
    const char* row;
    void (*poll)(int64_t);
  } recorders[] = {{"Sound", RecordedSoundPump},
                   {"Socket", RecordedSocketPoll},
                   {"Vibra", RecordedVibraPoll},
                   {"Accelerometer", RecordedAccelerometerPoll}};
  int replaced = 0;
  for (int i = 0; i < count; ++i) {
    recorded_rows[i] = rows[i];
    for (const auto& r : recorders) {
      if (strcmp(rows[i].name, r.row) != 0) continue;
      // A row without a poll would never be polled by the real program, so giving it a recorder
      // would show calls that do not happen.
      ASSERT_NE(rows[i].poll, nullptr) << r.row << " has no poll to stand in for";
      recorded_rows[i].poll = r.poll;
      ++replaced;
    }
  }
  // The count must follow the recorders table: a fifth recorder needs a 5 here.
  ASSERT_EQ(replaced, 4) << "a recorded row is missing from the module list";
  ModuleTableOverride(recorded_rows, count);
}

// The table's members the tests watch are the recording ones, in every test of the programs
// that link this file (sound output stays real where the test plays through it).
void RecordedServicesInstall() {
  // Only the members assigned here change; the rest of the table keeps its own functions. A
  // recorder's signature must match its member's, which the compiler checks at each assignment.
  wince_services.DisplayClearScreen = RecordedDisplayClearScreen;
  wince_services.GdiRepaint = RecordedGdiRepaint;
  wince_services.DisplaySetFixedOrientation = RecordedDisplaySetFixedOrientation;
  wince_services.DisplayRestoreOrientation = RecordedDisplayRestoreOrientation;
  wince_services.DisplayRecreate = RecordedDisplayRecreate;
  wince_services.DisplayPaint = RecordedDisplayPaint;
  wince_services.RegistryTweaksRestore = RecordedRegistryTweaksRestore;
  wince_services.RegistryTweaksApply = RecordedRegistryTweaksApply;
  wince_services.RegistryRotationSwitchWrite = RecordedRegistryRotationSwitchWrite;
  wince_services.MediaPlayerExists = RecordedMediaPlayerExists;
  wince_services.MediaPoll = RecordedMediaPoll;
  wince_services.MediaEventsHandle = RecordedMediaEventsHandle;
  wince_services.SuspendForBackground = RecordedSuspendForBackground;
  wince_services.ResumeFromBackground = RecordedResumeFromBackground;
  wince_services.ReleaseGraph = RecordedReleaseGraph;
  wince_services.DestroyCurrentPlayer = RecordedDestroyCurrentPlayer;
  wince_services.MediaEndCallbackDeliver = RecordedMediaEndCallbackDeliver;
  wince_services.KeyMessageHandle = RecordedKeyMessageHandle;
  wince_services.DelayedKeysDrop = RecordedDelayedKeysDrop;
  wince_services.DelayedKeysDeliver = RecordedDelayedKeysDeliver;
  wince_services.KeyPollingOn = RecordedKeyPollingOn;
  wince_services.KeyPollingOff = RecordedKeyPollingOff;
  wince_services.KeyPollingIsOn = RecordedKeyPollingIsOn;
  wince_services.KeyStateByte = RecordedKeyStateByte;
  wince_services.KeyboardProperty = RecordedKeyboardProperty;
  wince_services.KeyboardKind = RecordedKeyboardKind;
  wince_services.PointerGateOn = RecordedPointerGateOn;
  wince_services.PointerGateOff = RecordedPointerGateOff;
  wince_services.PointerGateIsOn = RecordedPointerGateIsOn;
  wince_services.DeviceNotify = RecordedDeviceNotify;
  wince_services.DeviceEventWake = RecordedDeviceEventWake;
  wince_services.n7qDeviceUnYield = RecordedDeviceUnYield;
  wince_services.n7qDeviceRequestQuit = RecordedDeviceRequestQuit;
  // Answered by YieldBreak, which leaves no entry, so a loop that asks again and again does not
  // fill the record.
  wince_services.DeviceYieldBreakIsSet = YieldBreak;
  wince_services.DeviceEventPost = RecordedDeviceEventPost;
  wince_services.KeyboardReset = RecordedKeyboardReset;
  wince_services.n7qVibraStop = RecordedVibraStop;
  wince_services.n7qVideoStop = RecordedVideoStop;
  wince_services.KeyboardQueueChar = RecordedKeyboardQueueChar;
  wince_services.PointerMotion = RecordedPointerMotion;
  wince_services.PointerButton = RecordedPointerButton;
  wince_services.VolumeKeyPressed = RecordedVolumeKeyPressed;
#ifndef N7Q_SERVICE_RECORD_REAL_SOUND
  wince_services.SoundOutputState = RecordedSoundOutputState;
  wince_services.HostSoundClose = RecordedHostSoundClose;
  wince_services.HostSoundReopen = RecordedHostSoundReopen;
#endif
}

namespace {
// The comma expression runs the installation as this constant is initialized, so linking the file
// is enough and no test has to call it. The step only stores function pointers and does not use
// the record.
const bool recorded_services_installed = (RecordedServicesInstall(), true);
}  // namespace
