// The scripted user: a thread of the layer that runs timed steps against the windows, the
// keys, the shell and the power manager, as a person with the device would.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

enum class Action { Wait, File, Key, Down, Up, HotKey, Tap, Desktop, Activate, PowerOn, PowerOff, Status, Close, Shot };

struct Step {
  DWORD delay;
  Action action;
  std::u16string text;  // a class or a path
  UINT a, b;
  std::string file;  // a host file (shot)
};

struct ScenarioState {
  std::vector<Step> steps;
  HANDLE thread = nullptr;
  int done = 0;
  bool stopping = false;  // the runner ends at its next wait
  WinceShotFn shot = nullptr;
};
ScenarioState sc;

enum : UINT { kPollMs = 10 };

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool Number(const std::string& word, UINT* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  unsigned long v = strtoul(word.c_str(), &end, 0);
  if (*end != 0) return false;
  *out = static_cast<UINT>(v);
  return true;
}

bool Parse(const std::string& line, Step* step) {
  std::istringstream in(line);
  std::string delay, action, x, y;
  in >> delay >> action >> x >> y;
  UINT d;
  if (!Number(delay, &d)) return false;
  *step = Step{d, Action::Wait, u"", 0, 0, ""};
  if (action == "wait" || action == "activate" || action == "close" || action == "file") {
    if (x.empty()) return false;
    step->action = action == "wait" ? Action::Wait : action == "activate" ? Action::Activate
                   : action == "close" ? Action::Close : Action::File;
    step->text = Wide(x);
    return true;
  }
  if (action == "key" || action == "hotkey" || action == "down" || action == "up") {
    step->action = action == "key" ? Action::Key : action == "hotkey" ? Action::HotKey
                   : action == "down" ? Action::Down : Action::Up;
    // A held key is one of the 255 virtual keys whose state GetAsyncKeyState answers.
    bool held = step->action == Action::Down || step->action == Action::Up;
    return Number(x, &step->a) && (!held || (step->a > 0 && step->a < 0x100));
  }
  if (action == "shot") {
    step->action = Action::Shot;
    step->file = x;
    LayerLock();
    bool saver = sc.shot != nullptr;
    LayerUnlock();
    return !x.empty() && y.empty() && saver;
  }
  if (action == "tap") {
    step->action = Action::Tap;
    return Number(x, &step->a) && Number(y, &step->b);
  }
  if (action == "desktop") return step->action = Action::Desktop, true;
  if (action == "power") {
    step->action = x == "on" ? Action::PowerOn : Action::PowerOff;
    return x == "on" || x == "off";
  }
  if (action == "status") {
    step->action = Action::Status;
    return Number(x, &step->a) && step->a <= 1;
  }
  return false;
}

HWND FindClass(const std::u16string& name) { return FindWindowW(name.c_str(), nullptr); }

// Waits ms on the device's clock; false when the runner is to end.
bool Pause(DWORD ms) {
  LayerLock();
  uint64_t deadline = ClockDeadline(ms);
  while (!sc.stopping && LayerWait(deadline)) {
  }
  bool go_on = !sc.stopping;
  LayerUnlock();
  return go_on;
}

void Run(const Step& s, HWND desktop) {
  switch (s.action) {
    case Action::Wait:
      while (FindClass(s.text) == nullptr && Pause(kPollMs)) {
      }
      break;
    case Action::File:
      while (GetFileAttributesW(s.text.c_str()) == INVALID_FILE_ATTRIBUTES && Pause(kPollMs)) {
      }
      break;
    case Action::Key:
    case Action::HotKey:
      WinceKeyPress(s.a, TRUE);
      WinceKeyPress(s.a, FALSE);
      break;
    case Action::Down:
      // Held: the key's state says so too, as long as the key is down.
      WinceSetAsyncKeyState(s.a, static_cast<SHORT>(0x8000));
      WinceKeyPress(s.a, TRUE);
      break;
    case Action::Up:
      WinceSetAsyncKeyState(s.a, 0);
      WinceKeyPress(s.a, FALSE);
      break;
    case Action::Shot: {
      LayerLock();
      WinceShotFn save = sc.shot;
      LayerUnlock();
      if (save != nullptr) save(s.file.c_str());
      break;
    }
    case Action::Tap: {
      HWND focus = GetFocus();
      LPARAM at = static_cast<LPARAM>((s.a & 0xFFFF) | (s.b << 16));
      if (focus != nullptr) {
        PostMessageW(focus, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(focus, WM_LBUTTONUP, 0, at);
      }
      break;
    }
    case Action::Desktop: SetForegroundWindow(desktop); break;
    case Action::Activate:
      if (HWND h = FindClass(s.text)) SetForegroundWindow(h);
      break;
    case Action::PowerOn: WincePowerNotify(PBT_TRANSITION, POWER_STATE_ON); break;
    case Action::PowerOff: WincePowerNotify(PBT_TRANSITION, POWER_STATE_SUSPEND); break;
    case Action::Status: {
      SYSTEM_POWER_STATUS_EX2 status{};
      GetSystemPowerStatusEx2(&status, sizeof(status), FALSE);
      status.ACLineStatus = static_cast<BYTE>(s.a);
      WinceSetPowerStatus(status);
      WincePowerNotify(PBT_POWERSTATUSCHANGE, 0);
      break;
    }
    case Action::Close:
      if (HWND h = FindClass(s.text)) PostMessageW(h, WM_CLOSE, 0, 0);
      break;
  }
}

DWORD Runner(LPVOID) {
  // The desktop is the runner's window: its thread answers the desktop's messages.
  HWND desktop = WinceDesktopCreate();
  MSG msg;
  for (const Step& s : sc.steps) {
    if (!Pause(s.delay)) break;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Run(s, desktop);
    LayerLock();
    bool stopped = sc.stopping;
    if (!stopped) ++sc.done;  // a wait cut short is no step done
    LayerUnlock();
    if (stopped) break;
  }
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  return 0;
}

}  // namespace

bool WinceScenarioStart(const char* script, const char** error) {
  static std::string bad;
  std::vector<Step> steps;
  std::istringstream in(script != nullptr ? script : "");
  std::string line;
  while (std::getline(in, line)) {
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    Step s;
    if (!Parse(line.substr(first), &s)) {
      bad = line;
      if (error != nullptr) *error = bad.c_str();
      return false;
    }
    steps.push_back(s);
  }
  LayerLock();
  sc.steps = steps;
  sc.done = 0;
  sc.stopping = false;
  LayerUnlock();
  sc.thread = CreateThread(nullptr, 0, Runner, nullptr, 0, nullptr);
  if (sc.thread == nullptr && error != nullptr) *error = "the runner thread could not start";
  return sc.thread != nullptr;
}

void WinceScenarioShotHandler(WinceShotFn save) {
  LayerLock();
  sc.shot = save;
  LayerUnlock();
}

int WinceScenarioStop() {
  LayerLock();
  sc.stopping = true;
  LayerChanged();
  LayerUnlock();
  return WinceScenarioJoin();
}

int WinceScenarioJoin() {
  if (sc.thread == nullptr) return 0;
  WaitForSingleObject(sc.thread, INFINITE);
  CloseHandle(sc.thread);
  sc.thread = nullptr;
  LayerLock();
  int done = sc.done;
  LayerUnlock();
  return done;
}

}  // namespace wce
