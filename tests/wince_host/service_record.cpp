#include "service_record.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "host/host_platform.h"
#include "wince_activity.h"
#include "wince_control.h"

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

extern "C" void __wrap__Z18DisplayClearScreeni(int a) {
  Record("DisplayClearScreen", {static_cast<int64_t>(a)});
}

extern "C" void __wrap__Z10GdiRepaintv() {
  Record("GdiRepaint", {});
}

extern "C" int __wrap__Z26DisplaySetFixedOrientationv() {
  Record("DisplaySetFixedOrientation", {});
  return Services().fixedOrientationTurns;
}

extern "C" int __wrap__Z25DisplayRestoreOrientationv() {
  Record("DisplayRestoreOrientation", {});
  return 0;
}

extern "C" void __wrap__Z15DisplayRecreatev() {
  Record("DisplayRecreate", {});
}

// As the real one, it paints between BeginPaint and EndPaint, which validates the window.
extern "C" void __wrap__Z12DisplayPaintPN3wce6HWND__E(void* a) {
  Record("DisplayPaint", {static_cast<int64_t>(reinterpret_cast<intptr_t>(a))});
  wce::HWND window = static_cast<wce::HWND>(a);
  wce::PAINTSTRUCT paint;
  if (wce::BeginPaint(window, &paint)) wce::EndPaint(window, &paint);
}

extern "C" void __wrap__Z21RegistryTweaksRestorev() {
  Record("RegistryTweaksRestore", {});
}

extern "C" void __wrap__Z19RegistryTweaksApplyv() {
  Record("RegistryTweaksApply", {});
}

extern "C" void __wrap__Z27RegistryRotationSwitchWritev() {
  Record("RegistryRotationSwitchWrite", {});
}

extern "C" int __wrap__Z17MediaPlayerExistsv() {
  return Services().mediaPlayer;
}

extern "C" void __wrap__Z9MediaPollv() {
  Record("MediaPoll", {});
}

extern "C" void __wrap__Z17MediaEventsHandlev() {
  Record("MediaEventsHandle", {});
}

extern "C" int __wrap__Z20SuspendForBackgroundv() {
  Record("SuspendForBackground", {});
  return 0;
}

extern "C" int __wrap__Z20ResumeFromBackgroundv() {
  Record("ResumeFromBackground", {});
  return 0;
}

extern "C" void __wrap__Z12ReleaseGraphv() {
  Record("ReleaseGraph", {});
}

extern "C" void __wrap__Z20DestroyCurrentPlayerv() {
  Record("DestroyCurrentPlayer", {});
}

extern "C" void __wrap__Z23MediaEndCallbackDeliverv() {
  Record("MediaEndCallbackDeliver", {});
}

extern "C" int __wrap__Z16SoundOutputStatev() {
  return Services().soundState;
}

extern "C" int __wrap__Z16KeyMessageHandleiii(int a, int b, int c) {
  Record("KeyMessageHandle", {static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(c)});
  return 1;
}

extern "C" void __wrap__Z15DelayedKeysDropi(int a) {
  Record("DelayedKeysDrop", {static_cast<int64_t>(a)});
}

extern "C" void __wrap__Z18DelayedKeysDeliverx(int64_t a) {
  Record("DelayedKeysDeliver", {static_cast<int64_t>(a)});
}

extern "C" void __wrap__Z12KeyPollingOnv() {
  Record("KeyPollingOn", {});
  Services().keyPolling = 1;
}

extern "C" void __wrap__Z13KeyPollingOffv() {
  Record("KeyPollingOff", {});
  Services().keyPolling = 0;
}

extern "C" int __wrap__Z14KeyPollingIsOnv() {
  return Services().keyPolling;
}

extern "C" int __wrap__Z12KeyStateBytei(int a) {
  return a == 5 ? Services().shiftState : 0;
}

extern "C" int __wrap__Z16KeyboardPropertyi(int a) {
  return a >= 0 && a < 8 ? Services().keyboardProperty[a] : 0;
}

extern "C" int __wrap__Z12KeyboardKindv() {
  return Services().keyboardKind;
}

extern "C" void __wrap__Z13PointerGateOnv() {
  Record("PointerGateOn", {});
  Services().pointerGate = 1;
}

extern "C" void __wrap__Z14PointerGateOffv() {
  Record("PointerGateOff", {});
  Services().pointerGate = 0;
}

extern "C" int __wrap__Z15PointerGateIsOnv() {
  return Services().pointerGate;
}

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
