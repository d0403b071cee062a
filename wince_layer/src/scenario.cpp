// The scripted user: a thread of the layer that runs timed steps against the windows, the
// keys, the shell and the power manager, as a person with the device would.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>


#include <sstream>
#include <string>
#include <vector>

#include "ce_paths.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

enum class Action { Wait, Idle, File, Key, Down, Up, HotKey, Tap, Drag, Desktop, Activate, PowerOn, PowerOff, Status, Close, Shot };

struct Step {
  DWORD delay;
  Action action;
  std::u16string text;  // a class or a path
  UINT a, b, c, d;   // a key, a point, or a drag's two points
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
// A drag moves the stylus this often on its way, kDragStepMs apart.
enum : int { kDragSteps = 8, kDragStepMs = 20 };
// The longest delay of a step, an hour; the screen's largest side.
constexpr unsigned long kLongestDelayMs = 3600000, kLargestSide = 2048;

// A decimal or 0x-hexadecimal number in lo..hi.
bool Number(const std::string& word, unsigned long lo, unsigned long hi, UINT* out) {
  if (word.empty() || word[0] == '-' || word[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long v = strtoul(word.c_str(), &end, 0);
  if (*end != 0 || errno != 0 || v < lo || v > hi) return false;
  *out = static_cast<UINT>(v);
  return true;
}

// One step from its line; false with *why.
bool Parse(const std::string& line, Step* step, std::string* why) {
  // "<delay> <action> <rest>": the rest trimmed, as a class or path may hold blanks.
  std::string delay, action, x, y, x2, y2, extra;
  size_t at = 0;
  for (std::string* word : {&delay, &action}) {
    size_t from = line.find_first_not_of(" \t", at);
    if (from == std::string::npos) break;
    at = line.find_first_of(" \t", from);
    if (at == std::string::npos) at = line.size();
    *word = line.substr(from, at - from);
  }
  size_t first = line.find_first_not_of(" \t", at), last = line.find_last_not_of(" \t");
  std::string rest = first == std::string::npos ? "" : line.substr(first, last - first + 1);
  std::istringstream words(rest);
  words >> x >> y >> x2 >> y2 >> extra;
  UINT d = 0;
  if (!Number(delay, 0, kLongestDelayMs, &d)) {
    return *why = "the delay " + WinceUserQuote(delay) + " is not a count of 0.." + std::to_string(kLongestDelayMs) + " ms", false;
  }
  *step = Step{d, Action::Wait, u"", 0, 0, 0, 0, ""};
  std::string form;
  bool ok = false;
  if (action == "wait" || action == "idle" || action == "activate" || action == "close" || action == "file") {
    // The rest of the line: a class name or a path may hold blanks.
    step->action = action == "wait" ? Action::Wait : action == "idle" ? Action::Idle : action == "activate" ? Action::Activate
                   : action == "close" ? Action::Close : Action::File;
    bool valid = true;
    step->text = FromUtf8(rest, &valid);
    form = action + (action == "file" ? " <CE path>" : " <class>");
    ok = valid && !rest.empty() && rest.size() < MAX_PATH;
  } else if (action == "key" || action == "hotkey" || action == "down" || action == "up") {
    step->action = action == "key" ? Action::Key : action == "hotkey" ? Action::HotKey
                   : action == "down" ? Action::Down : Action::Up;
    form = action + " <virtual key 0x01..0xFE>";
    ok = Number(x, 1, 0xFE, &step->a) && y.empty();
  } else if (action == "tap" || action == "drag") {
    bool drag = action == "drag";
    step->action = drag ? Action::Drag : Action::Tap;
    std::string side = " 0.." + std::to_string(kLargestSide - 1) + ">";
    form = action + " <x" + side + " <y" + side + (drag ? " <to x" + side + " <to y" + side : "");
    auto coordinate = [](const std::string& word, UINT* out) { return Number(word, 0, kLargestSide - 1, out); };
    ok = coordinate(x, &step->a) && coordinate(y, &step->b) && extra.empty() &&
         (drag ? coordinate(x2, &step->c) && coordinate(y2, &step->d) : x2.empty());
  } else if (action == "shot") {
    step->action = Action::Shot;
    step->file = x;
    LayerLock();
    bool saver = sc.shot != nullptr;
    LayerUnlock();
    if (!saver) return *why = "nothing saves the screen here", false;
    form = "shot <host file>";
    ok = !x.empty() && y.empty();
  } else if (action == "desktop") {
    step->action = Action::Desktop;
    form = "desktop";
    ok = rest.empty();
  } else if (action == "power") {
    step->action = x == "on" ? Action::PowerOn : Action::PowerOff;
    form = "power on|off";
    ok = (x == "on" || x == "off") && y.empty();
  } else if (action == "status") {
    step->action = Action::Status;
    form = "status 0|1";
    ok = Number(x, 0, 1, &step->a) && y.empty();
  } else {
    return *why = "unknown step " + WinceUserQuote(action), false;
  }
  if (!ok) return *why = WinceUserQuote(line) + " is not <delay ms> " + form, false;
  return true;
}

// Every step of the script, or false with *error "<file>:<line>: <why>".
bool ParseScript(const std::string& script, const std::string& file, std::vector<Step>* steps, std::string* error) {
  std::vector<std::string> lines;
  if (!WinceUserLines(script, file, &lines, error)) return false;
  std::vector<Step> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    Step s;
    std::string why;
    if (!Parse(line.substr(first), &s, &why)) return *error = file + ":" + std::to_string(i + 1) + ": " + why, false;
    out.push_back(s);
  }
  *steps = std::move(out);
  return true;
}

// The number of times the thread of the window asked for input and found none while running
// on another stack than its own (a program's code that runs on a stack it made, as an
// application on the loader's); -1 when the window is gone.
int IdleFetches(HWND window) {
  LayerLock();
  ThreadRecord* t = ThreadById(WindowThread(window));
  int n = t != nullptr ? t->idle_fetches_off_stack : -1;
  LayerUnlock();
  return n;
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

// Runs one step; false when a wait in it was cut short by the runner's end.
bool Run(const Step& s, HWND desktop) {
  switch (s.action) {
    case Action::Wait:
      while (FindClass(s.text) == nullptr) {
        if (!Pause(kPollMs)) return false;
      }
      break;
    case Action::Idle: {
      // In front, then asking for input after that from code on a stack of its own: the
      // application itself waits for the user, not the start-up before it.
      int before = -1;
      for (;;) {
        HWND h = FindClass(s.text);
        if (h != nullptr && GetForegroundWindow() == h) {
          int n = IdleFetches(h);
          if (before < 0) before = n;
          else if (n > before) break;
        }
        if (!Pause(kPollMs)) return false;
      }
      break;
    }
    case Action::File:
      while (GetFileAttributesW(s.text.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (!Pause(kPollMs)) return false;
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
    case Action::Tap:
      WinceTouch(WinceTouchPhase::Down, static_cast<int>(s.a), static_cast<int>(s.b));
      WinceTouch(WinceTouchPhase::Up, static_cast<int>(s.a), static_cast<int>(s.b));
      break;
    case Action::Drag: {
      // Pressed at the first point, moved in even steps to the second and lifted there; a
      // drag the runner's end cuts short is lifted where it got to.
      int x = static_cast<int>(s.a), y = static_cast<int>(s.b);
      WinceTouch(WinceTouchPhase::Down, x, y);
      bool on = true;
      for (int i = 1; i <= kDragSteps && (on = Pause(kDragStepMs)); ++i) {
        x = static_cast<int>(s.a) + (static_cast<int>(s.c) - static_cast<int>(s.a)) * i / kDragSteps;
        y = static_cast<int>(s.b) + (static_cast<int>(s.d) - static_cast<int>(s.b)) * i / kDragSteps;
        WinceTouch(WinceTouchPhase::Move, x, y);
      }
      WinceTouch(WinceTouchPhase::Up, x, y);
      if (!on) return false;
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
  return true;
}

DWORD Runner(LPVOID) {
  // The desktop is the runner's window: its thread answers the desktop's messages.
  HWND desktop = WinceDesktopCreate();
  MSG msg;
  for (const Step& s : sc.steps) {
    if (!Pause(s.delay)) break;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // A step that ran counts, though the stop came while it ran; a wait cut short is none.
    bool completed = Run(s, desktop);
    LayerLock();
    bool stopped = sc.stopping;
    if (completed) ++sc.done;
    LayerUnlock();
    if (stopped) break;
  }
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  return 0;
}

}  // namespace

bool WinceScenarioCheck(const std::string& script, const std::string& file, std::string* error) {
  std::vector<Step> steps;
  return ParseScript(script, file, &steps, error);
}

bool WinceScenarioStart(const std::string& script, const std::string& file, std::string* error) {
  std::vector<Step> steps;
  if (!ParseScript(script, file, &steps, error)) return false;
  LayerLock();
  sc.steps = steps;
  sc.done = 0;
  sc.stopping = false;
  LayerUnlock();
  sc.thread = CreateThread(nullptr, 0, Runner, nullptr, 0, nullptr);
  if (sc.thread == nullptr) *error = file + ": the runner thread could not start";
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
