#include "service_record.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "host/host_apply.h"
#include "host/host_device.h"
#include "host/host_platform.h"
#include "wince_activity.h"
#include "wince_control.h"
#include "wince_services.h"

namespace {

ServiceRecord record;

void Record(const char* name, std::initializer_list<int64_t> args) {
  record.calls.push_back(ServiceCall{name, std::vector<int64_t>(args), wce::WinceCallCount()});
}

int YieldBreak() {
  if (record.yieldBreakAfterCalls >= 0 && wce::WinceCallCount() >= record.yieldBreakAfterCalls) return 1;
  return record.yieldBreak;
}

int Setting(const std::string& key, int fallback) {
  auto it = record.settings.find(key);
  return it == record.settings.end() ? fallback : it->second;
}

}  // namespace

ServiceRecord& Services() { return record; }
void ServicesReset() { record = ServiceRecord{}; }

std::vector<ServiceCall> ServiceCalls(std::initializer_list<const char*> names) {
  std::vector<ServiceCall> out;
  for (const ServiceCall& c : record.calls) {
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
    if (serviceNames.size() == 0) break;
    if (c.layerIndex < from) continue;
    std::string t = c.name + "(";
    for (size_t i = 0; i < c.args.size(); ++i) t += (i ? ", " : "") + std::to_string(c.args[i]);
    entries.push_back(Entry{c.layerIndex, 0, t + ")"});
  }
  for (int i = from; i < wce::WinceCallCount(); ++i) {
    wce::WinceCall c = wce::WinceCallAt(i);
    for (const char* n : layerNames) {
      if (strcmp(c.name, n) != 0) continue;
      std::string t = std::string(c.name) + "(";
      for (int a = 0; a < c.count; ++a) {
        char hex[16];
        snprintf(hex, sizeof(hex), "%s0x%x", a ? ", " : "", c.args[a]);
        t += hex;
      }
      entries.push_back(Entry{i, 1, t + ")"});
    }
  }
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
  ServicesReset();
}

wce::LRESULT RunningWindowTest::Send(wce::UINT message, wce::WPARAM wparam, wce::LPARAM lparam) {
  return wce::SendMessageW(window_, message, wparam, lparam);
}

std::string Hex(const void* p) {
  char h[16];
  snprintf(h, sizeof(h), "0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
  return h;
}

extern "C" int __wrap__Z19ConfigGetIntDefaultPKci(const char* key, int fallback) { return Setting(key, fallback); }
extern "C" int __wrap__Z20ConfigGetBoolDefaultPKci(const char* key, int fallback) {
  return Setting(key, fallback) != 0 ? 1 : 0;
}
extern "C" int __wrap__Z26ConfigGetSectionIntDefaultPKcS0_i(const char* section, const char* key, int fallback) {
  return Setting(std::string(section) + "/" + key, fallback);
}

namespace {

void RecordedDisplayClearScreen(int a) {
  Record("DisplayClearScreen", {static_cast<int64_t>(a)});
}

void RecordedGdiRepaint() {
  Record("GdiRepaint", {});
}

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

int RecordedKeyStateByte(int a) {
  return a == 5 ? Services().shiftState : 0;
}

int RecordedKeyboardProperty(int a) {
  return a >= 0 && a < 8 ? Services().keyboardProperty[a] : 0;
}

int RecordedKeyboardKind() {
  return Services().keyboardKind;
}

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

// The table's members the tests watch are the recording ones, in every test of the programs
// that link this file (sound output stays real where the test plays through it).
void RecordedServicesInstall() {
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
#ifndef N7Q_SERVICE_RECORD_REAL_SOUND
  wince_services.SoundOutputState = RecordedSoundOutputState;
#endif
}

namespace {
const bool recorded_services_installed = (RecordedServicesInstall(), true);
}  // namespace

extern "C" void __real__Z12DeviceNotifyii(int a, int b);
extern "C" void __wrap__Z12DeviceNotifyii(int a, int b) {
  Record("DeviceNotify", {static_cast<int64_t>(a), static_cast<int64_t>(b)});
  if (record.realDevice) __real__Z12DeviceNotifyii(a, b);
}

extern "C" void __wrap__Z15DeviceEventWakev() {
  Record("DeviceEventWake", {});
}

extern "C" void __wrap__Z16n7qDeviceUnYieldv() {
  Record("n7qDeviceUnYield", {});
}

extern "C" void __real__Z20n7qDeviceRequestQuitv();
extern "C" void __wrap__Z20n7qDeviceRequestQuitv() {
  Record("n7qDeviceRequestQuit", {});
  if (record.realDevice) __real__Z20n7qDeviceRequestQuitv();
}

extern "C" int __wrap__Z21DeviceYieldBreakIsSetv() {
  return YieldBreak();
}

extern "C" void __wrap__Z15DeviceEventPostii(int a, int b) {
  Record("DeviceEventPost", {static_cast<int64_t>(a), static_cast<int64_t>(b)});
}

extern "C" void __wrap__Z13KeyboardReseti(int a) {
  Record("KeyboardReset", {static_cast<int64_t>(a)});
}

extern "C" int __wrap__Z12n7qVibraStopv() {
  Record("n7qVibraStop", {});
  return 0;
}

extern "C" void __wrap__Z12n7qVideoStopv() {
  Record("n7qVideoStop", {});
}

extern "C" void __wrap__Z17KeyboardQueueChart(uint16_t a) {
  Record("KeyboardQueueChar", {static_cast<int64_t>(a)});
}

extern "C" void __wrap__Z13PointerMotioniii(int a, int b, int c) {
  Record("PointerMotion", {static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(c)});
}

extern "C" void __wrap__Z13PointerButtoniiii(int a, int b, int c, int d) {
  Record("PointerButton", {static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(c), static_cast<int64_t>(d)});
}

extern "C" void __wrap__Z16VolumeKeyPressedi(int a) {
  Record("VolumeKeyPressed", {static_cast<int64_t>(a)});
}

extern "C" void __wrap__Z14HostSoundClosev() {
  Record("HostSoundClose", {});
}

extern "C" int __wrap__Z15HostSoundReopenv() {
  Record("HostSoundReopen", {});
  return 0;
}

extern "C" void __wrap__Z9SoundPumpx(int64_t a) {
  Record("SoundPump", {static_cast<int64_t>(a)});
}

extern "C" void __wrap__Z10SocketPollx(int64_t a) {
  Record("SocketPoll", {static_cast<int64_t>(a)});
}

extern "C" void __wrap__Z13HostVibraPollx(int64_t a) {
  Record("HostVibraPoll", {static_cast<int64_t>(a)});
}

extern "C" void __wrap__Z21HostAccelerometerPollx(int64_t a) {
  Record("HostAccelerometerPoll", {static_cast<int64_t>(a)});
}
