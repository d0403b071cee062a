// SDL host: events pushed through SDL's real queue and pumped into recording up-calls (the
// polls' order, the key tables, joystick, mouse, focus, quit), the paused wait, and the video
// mode's flags, fallback, pixel type, pitch and present. The up-calls, the application lock,
// the device id, the settings and the tick counter are the host's services, which the test
// stands in for (linux_services.h); the module rows' polls are recorded through the module
// table; SDL's video calls and the C library's open are wrapped at link time
// (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device/device_module.h"
#include "device/device_state.h"
#include "host/host.h"
#include "host/host_keyboard.h"
#include "key_ids.h"
#include "linux_services.h"
#include "module_table.h"
#include "sdl_host.h"
#include "thread_state_fixture.h"
#include "../support/key_docs.h"
#include "../support/wait_until.h"

namespace {

// One recorded up-call. Tests compare whole vectors of these, so the order of the calls counts as
// much as their arguments; arguments a service does not have stay 0.
struct Call {
  std::string name;
  int a = 0, b = 0, c = 0, d = 0;
  // Whether the application lock was held when the call arrived. Equality leaves it out, so
  // expected lists need not state it; a test that cares reads it from the recorded call, as the
  // paused wait's test does.
  int lockHeld = 0;
  bool operator==(const Call& o) const {
    return name == o.name && a == o.a && b == o.b && c == o.c && d == o.d;
  }
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << c.name << "(" << c.a << "," << c.b << "," << c.c << "," << c.d << ")";
}

// Guards the list of calls, since OtherThreadMain runs host functions on a second thread while the
// test thread may be recording.
std::mutex calls_mutex;
std::vector<Call> calls;
// Stands in for the application lock: 1 held, 0 given up. It starts at 1 because the host is
// called with the lock held and gives it up only around its waits.
std::atomic<int> lock_held{1};
int device_id = 2;
// Device property 11, which side the other devices give their soft keys (-1 unknown).
int soft_key_side = -1;
std::map<std::string, int> settings;
std::vector<std::string> reports;

// SDL_SetVideoMode: the flags of each call; answers[i] (when given) replaces SDL's answer.
struct ModeCall {
  int w, h, bpp;
  uint32_t flags;
};
std::vector<ModeCall> mode_calls;
std::vector<SDL_Surface*> mode_answers;  // nullptr entries fail; past the end SDL answers
int wm_info_answer = -1;                 // -1: SDL's own answer
int flips = 0;
int dispatch_at_key = -1;  // the calling thread's dispatch point when the last key arrived
int64_t tick_answer = -1;  // HostTimerGetTicks' answer; -1: the real counter's
const char* console_path = nullptr;  // opened instead of /dev/tty0 when set

// Stores a copy of the name and the lock's state at this moment, so a later TakeLock or GiveLockUp
// does not change what was recorded.
void Record(const char* name, int a = 0, int b = 0, int c = 0, int d = 0) {
  std::lock_guard<std::mutex> guard(calls_mutex);
  calls.push_back({name, a, b, c, d, lock_held.load()});
}

// Returns a copy made under the mutex, so a test can compare it or loop over it without holding
// the lock.
std::vector<Call> Calls() {
  std::lock_guard<std::mutex> guard(calls_mutex);
  return calls;
}

}  // namespace

extern "C" {
SDL_Surface* __real_SDL_SetVideoMode(int w, int h, int bpp, uint32_t flags);
int __real_open(const char* path, int flags, ...);

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  // Only this exact path is redirected, and only while console_path is set; other opens, the event
  // device's among them, go through with their own path.
  if (console_path && strcmp(path, "/dev/tty0") == 0) path = console_path;
  return __real_open(path, flags, mode);
}
int __real_SDL_GetWMInfo(SDL_SysWMinfo* info);
int __real_SDL_Flip(SDL_Surface* screen);

SDL_Surface* __wrap_SDL_SetVideoMode(int w, int h, int bpp, uint32_t flags) {
  // The index is taken before the call is recorded, so the first call since SetUp reads
  // mode_answers[0]. With one nullptr entry the first call fails and the second, past the end,
  // reaches SDL.
  size_t i = mode_calls.size();
  mode_calls.push_back({w, h, bpp, flags});
  if (i < mode_answers.size()) return mode_answers[i];
  return __real_SDL_SetVideoMode(w, h, bpp, flags);
}
int __wrap_SDL_GetWMInfo(SDL_SysWMinfo* info) {
  return wm_info_answer >= 0 ? wm_info_answer : __real_SDL_GetWMInfo(info);
}
int __wrap_SDL_Flip(SDL_Surface* screen) {
  flips++;
  // Only SDL's own video surface goes to the screen; the tests' stand-ins stay in memory.
  return screen == SDL_GetVideoSurface() ? __real_SDL_Flip(screen) : 0;
}
}

namespace {

// What the host hands the shared code, recorded; what it asks, answered from the test's
// values. The host's services table (linux_services.h) takes these in place of its own.
void RecordKey(int key, int down) {
  // A thread that was never attached has no runtime state; -1 keeps that apart from a real
  // dispatch point of 0.
  ThreadRuntimeState* rs = ThreadRuntimeStateGet();
  dispatch_at_key = rs ? rs->dispatchPoint : -1;
  Record("Key", key, down);
}
void RecordChar(uint16_t c) { Record("Char", c); }
void RecordMotion(int x, int y, int only) { Record("Motion", x, y, only); }
void RecordButton(int b, int down, int x, int y) { Record("Button", b, down, x, y); }
void RecordAccel(int x, int y, int z) { Record("Accel", x, y, z); }
void RecordAccelScale(int percent) { Record("AccelScale", percent); }
void RecordVolume(int up) { Record("Volume", up); }
void RecordNotify(int kind, int value) { Record("Notify", kind, value); }
// Not a lock that blocks, only a check that the host's takes and releases alternate: a second
// take, or a release while not held, fails the test but lets it run on.
void TakeLock() {
  EXPECT_EQ(0, lock_held.load()) << "lock taken twice";
  lock_held = 1;
}
void GiveLockUp() {
  EXPECT_EQ(1, lock_held.load()) << "lock given up while not held";
  lock_held = 0;
}
// Knows two properties, the soft key side and the device id; every other property answers -1.
int AnswerDeviceInt(int property) {
  if (property == 11) return soft_key_side;
  return property == kDevPropId ? device_id : -1;
}
// Serves both the integer and the boolean setting. A key missing from the map gives the caller's
// fallback, so an empty map shows the host's own defaults.
int AnswerSetting(const char* key, int32_t fallback) {
  auto it = settings.find(key);
  return it == settings.end() ? fallback : it->second;
}
// Keeps the formatted text, cut at 511 characters, so tests can compare the message as it would be
// shown.
int CaptureReport(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  reports.push_back(text);
  return 0;
}
void RecordModeChanged() { Record("ModeChanged"); }
void RecordRotation(int rotation, int now) { Record("Rotation", rotation, now); }
void RecordMessageHook(DebugMessageHook hook) { Record("MessageHook", hook == ErrorDialogHook ? 1 : 0); }
int64_t AnswerTicks() { return tick_answer >= 0 ? tick_answer : HostTimerGetTicks(); }

// Resets the whole table before filling it in, so entries not named here hold their reset values
// and nothing an earlier test put there remains.
void StandInForServices() {
  LinuxServicesReset();
  LinuxServices& s = linux_services;
  s.KeyEvent = RecordKey;
  s.KeyboardQueueChar = RecordChar;
  s.PointerMotion = RecordMotion;
  s.PointerButton = RecordButton;
  s.AccelerometerFeed = RecordAccel;
  s.AccelerometerSetScale = RecordAccelScale;
  s.VolumeKeyPressed = RecordVolume;
  s.DeviceNotify = RecordNotify;
  s.AppLockAcquire = TakeLock;
  s.AppLockRelease = GiveLockUp;
  s.ConfigGetIntDefault = AnswerSetting;
  s.ConfigGetBoolDefault = AnswerSetting;
  s.ReportError = CaptureReport;
  s.SurfaceModeChanged = RecordModeChanged;
  s.SurfaceSetRotation = RecordRotation;
  s.DebugSetMessageHook = RecordMessageHook;
  s.HostDeviceGetInt = AnswerDeviceInt;
  s.HostTimerGetTicks = AnswerTicks;
}

// The module rows with each poll entry recorded under the row's name, with the time: a
// host step's polls are seen in the order the shared code runs them.
std::vector<ModuleEntry> poll_rows;
// A poll entry receives only the time, not its row, so each row needs a function of its own with
// the row's index built in as I.
template <size_t I>
void RecordPoll(int64_t now) {
  Record(poll_rows[I].name, static_cast<int>(now));
}
template <size_t... I>
constexpr std::array<void (*)(int64_t), sizeof...(I)> PollRecorders(std::index_sequence<I...>) {
  // Expands to RecordPoll<0>, RecordPoll<1> and so on, so that element i records under the name of
  // row i.
  return {RecordPoll<I>...};
}
// Made at compile time for up to 32 rows. A longer module table is caught by the size check in
// RecordModulePolls, and this number then has to grow.
constexpr auto kPollRecorders = PollRecorders(std::make_index_sequence<32>());

// Copies the registered rows and swaps only the polls that exist. A row without a poll keeps its
// null entry, so the recorded list shows exactly the rows that are polled. The real polls do not
// run during these tests.
void RecordModulePolls() {
  int count = 0;
  const ModuleEntry* rows = ModuleTableRows(&count);
  ASSERT_NE(nullptr, rows) << "the module rows were never registered";
  ASSERT_LE(static_cast<size_t>(count), kPollRecorders.size());
  poll_rows.assign(rows, rows + count);
  for (size_t i = 0; i < poll_rows.size(); ++i)
    if (poll_rows[i].poll) poll_rows[i].poll = kPollRecorders[i];
  ModuleTableOverride(poll_rows.data(), count);
}

}  // namespace

namespace {

// SDL is started once for the whole suite, and SetUp puts the shared state back before each test.
// Some tests call SetUp and TearDown themselves to run several cases in one body, so both have to
// bear being called more than once.
class SdlHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StandInForServices();
    ASSERT_EQ(0, SdlInit());
  }
  static void TearDownTestSuite() { LinuxServicesReset(); }

  void SetUp() override {
    StandInForServices();
    RecordModulePolls();
    // A start-up test that failed leaves SDL stopped: start it as headless does.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO));
      SDL_EnableUNICODE(1);
    }
    // Takes what the last test left in SDL's queue straight from SDL, past the host's pump, so
    // none of it is handled or recorded.
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    calls.clear();
    reports.clear();
    settings.clear();
    mode_calls.clear();
    mode_answers.clear();
    wm_info_answer = -1;
    flips = 0;
    device_id = 2;
    soft_key_side = -1;
    // A test that failed between a release and a take would leave 0 here, and the next test's
    // first release would then fail too.
    lock_held = 1;
    SdlInputState* in = SdlInputStateGet();
    in->joystickSimulateKeys = 0;
    in->pauseOnLoseFocus = 0;
    in->joystickIsAccelerometer = 0;
    // Each accelerometer event reports all three stored axes, so a sample left from another test
    // would show up in the next test's calls.
    for (int& s : in->joystickAxisSample) s = 0;
    // An axis rule acts only on a change of its pressed flag. A flag left set would swallow the
    // next press and send a release nobody expects.
    for (JoystickKeyRule& r : in->joystickKeyRule) r.pressed = 0;
    DeviceStateGet()->deviceRunState = kRunRunning;
    DeviceStateGet()->quitFlag = 0;
  }

  void TearDown() override {
    HostSurfaceTerminate();
    SdlVideoStateGet()->screen = nullptr;
    DeviceStateGet()->deviceRunState = kRunRunning;
    ModuleTableOverride(nullptr, 0);
  }

  // Puts a key into SDL's queue; nothing is handled until the test pumps or sleeps. A unicode of 0
  // means the key brings no character.
  static void PushKey(int sym, int down, uint16_t unicode = 0) {
    SDL_Event e = {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = static_cast<SDLKey>(sym);
    e.key.keysym.unicode = unicode;
    ASSERT_EQ(0, SDL_PushEvent(&e));
  }
  static void PushActive(int gain, int state) {
    SDL_Event e = {};
    e.type = SDL_ACTIVEEVENT;
    e.active.gain = gain;
    e.active.state = state;
    ASSERT_EQ(0, SDL_PushEvent(&e));
  }
  static void PushAxis(int axis, int value) {
    SDL_Event e = {};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.axis = axis;
    e.jaxis.value = value;
    ASSERT_EQ(0, SDL_PushEvent(&e));
  }
  static void PushMotion(int x, int y) {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(0, SDL_PushEvent(&e));
  }
  static void PushType(int type) {
    static SDL_SysWMmsg message;  // SDL's queue copies a window-manager event's message
    SDL_Event e = {};
    e.type = type;
    // SDL copies the message the pointer names when the event is queued, so this one type cannot
    // be pushed with a null pointer.
    if (type == SDL_SYSWMEVENT) e.syswm.msg = &message;
    ASSERT_EQ(0, SDL_PushEvent(&e));
  }
  // Looks at one event at most and leaves it queued, so the answer is 0 for an empty queue and 1
  // for one or more events, not the queue's length.
  static int Pending() {
    SDL_PumpEvents();
    SDL_Event e;
    return SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_ALLEVENTS);
  }
};

// ---- Start-up and settings ----

TEST_F(SdlHostTest, HeadlessStartUpUsesTheDummyDriverWhateverWasAsked) {
  SDL_Quit();
  setenv("SDL_VIDEODRIVER", "x11", 1);  // no display here: this driver would fail
  ASSERT_EQ(0, SdlInit());
  char name[32] = "";
  SDL_VideoDriverName(name, sizeof(name));
  EXPECT_STREQ("dummy", name);
  EXPECT_STREQ("dummy", getenv("SDL_VIDEODRIVER"));
  // signal returns the handler that was set before, so this checks that SIGTRAP was already
  // ignored when the start-up finished; setting SIG_IGN again changes nothing.
  EXPECT_EQ(SIG_IGN, signal(SIGTRAP, SIG_IGN));
  EXPECT_EQ(0u, HostGLGetNativeWindow()) << "no X11 window under the dummy driver";
  EXPECT_EQ(0u, HostGLGetNativeDisplay());
}

TEST_F(SdlHostTest, FailedSdlStartUpPrintsSdlsErrorAndFails) {
  SDL_Quit();
  const char* headless = getenv("N7Q_HEADLESS");
  // Copied because the pointer from getenv need not survive the changes to the environment below.
  std::string saved = headless ? headless : "";
  unsetenv("N7Q_HEADLESS");
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStdout();
  int result = SdlInit();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(1, result);
  // Position 0, not merely found: the message has to be the first thing printed.
  EXPECT_EQ(0u, out.find("error initialising SDL: ")) << out;
  EXPECT_EQ('\n', out.back());
  // Set again before the restart because headless start-up picks the dummy driver by itself, while
  // SDL_VIDEODRIVER still names one that does not exist. The variable is removed afterwards if the
  // test began without it.
  setenv("N7Q_HEADLESS", headless ? saved.c_str() : "1", 1);
  ASSERT_EQ(0, SdlInit());
  if (!headless) unsetenv("N7Q_HEADLESS");
}

TEST_F(SdlHostTest, InputSettingsAreReadWithTheConfiguration) {
  settings["JoystickSimulateKeys"] = 1;
  settings["PauseOnLoseFocus"] = 1;
  HostApplyConfig();
  EXPECT_EQ(1, SdlInputStateGet()->joystickSimulateKeys);
  EXPECT_EQ(1, SdlInputStateGet()->pauseOnLoseFocus);
  EXPECT_EQ(nullptr, SdlInputStateGet()->joystick) << "no joystick here";
  settings.clear();
  HostApplyConfig();
  EXPECT_EQ(0, SdlInputStateGet()->joystickSimulateKeys);
  EXPECT_EQ(0, SdlInputStateGet()->pauseOnLoseFocus);
}

// ---- Polls and keys ----

// The step of the shared code over this host: the module rows' polls, then SDL's events.
TEST_F(SdlHostTest, PollsRunInTheirFixedOrderBeforeTheEventsOfTheStep) {
  // Queued before the step, yet expected last: the polls all run before the first event is taken.
  // The 7 is the step's time, which every poll must receive unchanged.
  PushKey(SDLK_a, 1);
  DeviceHostStep(7);
  std::vector<Call> want = {{"Socket", 7}, {"Sound", 7},         {"Video", 7},    {"Audio", 7}, {"Vibra", 7},
                            {"Accelerometer", 7}, {"Keyboard", 7}, {"Ext", 7}, {"Key", 23, 1}};
  EXPECT_EQ(want, Calls());
  EXPECT_EQ(0, Pending());
}

// One event and the calls it must cause, in order: the physical key first, then the character if
// there is one, then the soft key or volume call that the device adds.
struct KeyCase {
  const char* what;
  int deviceId;
  int sym;
  int down;
  uint16_t unicode;
  std::vector<Call> want;
};

// The same symbol can mean different things by device: F1 adds the left soft key on device 2 but
// nothing on device 9, where q does it. Add a row here for any change to the key tables or to a
// device's soft keys.
TEST_F(SdlHostTest, KeyTableRows) {
  const KeyCase cases[] = {
      {"F1 elsewhere: key 49 and LSK", 2, SDLK_F1, 1, 0, {{"Key", 49, 1}, {"Key", 73, 1}}},
      {"F1 up: both up", 2, SDLK_F1, 0, 0, {{"Key", 49, 0}, {"Key", 73, 0}}},
      {"F2 elsewhere: Ok", 2, SDLK_F2, 1, 0, {{"Key", 50, 1}, {"Key", 78, 1}}},
      {"F3 elsewhere: RSK", 2, SDLK_F3, 1, 0, {{"Key", 51, 1}, {"Key", 72, 1}}},
      {"F1 on 9: no soft key", 9, SDLK_F1, 1, 0, {{"Key", 49, 1}}},
      {"q on 9: LSK", 9, SDLK_q, 1, 'q', {{"Key", 39, 1}, {"Char", 'q'}, {"Key", 73, 1}}},
      {"e on 9: RSK", 9, SDLK_e, 0, 0, {{"Key", 27, 0}, {"Key", 72, 0}}},
      {"Home on 13: Home and LSK", 13, SDLK_HOME, 1, 0, {{"Key", 119, 1}, {"Key", 73, 1}}},
      {"Home elsewhere", 2, SDLK_HOME, 1, 0, {{"Key", 119, 1}}},
      {"z on 13: Ok", 13, SDLK_z, 1, 0, {{"Key", 48, 1}, {"Key", 78, 1}}},
      {"F2 on 13: RSK", 13, SDLK_F2, 1, 0, {{"Key", 50, 1}, {"Key", 72, 1}}},
      {"right Shift is a pair", 2, SDLK_RSHIFT, 1, 0, {{"Key", 102, 1}}},
      {"left Shift", 2, SDLK_LSHIFT, 1, 0, {{"Key", 5, 1}}},
      {"c is a letter, not RSK", 2, SDLK_c, 1, 'c', {{"Key", 25, 1}, {"Char", 'c'}}},
      {"s is a letter, not Ok", 2, SDLK_s, 1, 0, {{"Key", 41, 1}}},
      {"Esc is 1, not 7", 2, SDLK_ESCAPE, 1, 0, {{"Key", 1, 1}}},
      {"Backspace is 3, not 79", 2, SDLK_BACKSPACE, 1, 0, {{"Key", 3, 1}}},
      {"keypad 5", 2, SDLK_KP5, 1, 0, {{"Key", 64, 1}}},
      {"keypad Enter", 2, SDLK_KP_ENTER, 1, 0, {{"Key", 71, 1}}},
      {"keypad * is a pair", 2, SDLK_KP_MULTIPLY, 1, 0, {{"Key", 77, 1}}},
      {"* from the table", 2, SDLK_ASTERISK, 1, 0, {{"Key", 77, 1}}},
      {"Mode is R Alt", 2, SDLK_MODE, 1, 0, {{"Key", 101, 1}}},
      {"Num Lock", 2, SDLK_NUMLOCK, 1, 0, {{"Key", 117, 1}}},
      {"left bracket", 2, SDLK_LEFTBRACKET, 1, 0, {{"Key", 110, 1}}},
      {"9", 2, SDLK_9, 1, 0, {{"Key", 22, 1}}},
      {"F10", 2, SDLK_F10, 1, 0, {{"Key", 58, 1}}},
      {"keypad + down: volume up", 2, SDLK_KP_PLUS, 1, 0, {{"Key", 69, 1}, {"Volume", 1}}},
      {"keypad + up: key only", 2, SDLK_KP_PLUS, 0, 0, {{"Key", 69, 0}}},
      {"keypad - down: volume down", 2, SDLK_KP_MINUS, 1, 0, {{"Key", 70, 1}, {"Volume", 0}}},
      {"character without a key", 2, 0, 1, 0xE9, {{"Char", 0xE9}}},
      {"character on a key up is dropped", 2, SDLK_a, 0, 'a', {{"Key", 23, 0}}},
      {"F11 has no key", 2, SDLK_F11, 1, 0, {}},
  };
  for (const KeyCase& c : cases) {
    calls.clear();
    // Has to be set before the pump, because the device is asked for while the event is handled,
    // not when it is queued.
    device_id = c.deviceId;
    PushKey(c.sym, c.down, c.unicode);
    SdlEventPump();
    EXPECT_EQ(c.want, Calls()) << c.what;
  }
}

// The loader_linux column of docs/wince.md's "Key ids per loader", both ways, on a device
// with the usual soft keys: every SDL key it lists (by SDL's own name) gives its row's id, and
// every key that gives an id below the abstract ones is listed in that id's row.
TEST_F(SdlHostTest, TheDocumentedKeyIdsAreTheKeysThatGiveThem) {
  device_id = 2;
  std::map<std::string, int> by_name;
  for (int sym = 1; sym < SDLK_LAST; ++sym) {
    const char* name = SDL_GetKeyName(static_cast<SDLKey>(sym));
    // Several symbols can share one SDL name; the first, which is the lowest symbol, keeps it.
    if (name && by_name.find(name) == by_name.end()) by_name[name] = sym;
  }
  auto code = [&](const std::string& token) {
    auto it = by_name.find(token);
    return it == by_name.end() ? -1 : it->second;
  };
  std::vector<key_docs::Row> rows = key_docs::Table(N7Q_SOURCE_DIR "/docs/wince.md", "### Key ids per loader");
  ASSERT_FALSE(rows.empty());
  std::set<std::pair<int, int>> documented;  // {SDL key, id}
  std::set<int> ids_in_rows;
  for (const key_docs::Row& row : rows) {
    ASSERT_EQ(row.size(), 3u) << row[0];
    std::vector<int> ids = key_docs::Ids(row[0]);
    ASSERT_FALSE(ids.empty()) << row[0];
    ids_in_rows.insert(ids.begin(), ids.end());
    std::vector<std::vector<int>> keys;
    ASSERT_TRUE(key_docs::Keys(row[1], code, &keys)) << row[0] << ": " << row[1];
    // A row may leave the keys empty, but otherwise needs one group of keys for each id, since
    // group i is matched with ids[i] below.
    ASSERT_TRUE(keys.empty() || keys.size() == ids.size()) << row[0] << ": " << row[1];
    for (size_t i = 0; i < keys.size(); ++i) {
      for (int sym : keys[i]) documented.insert({sym, ids[i]});
    }
  }
  for (int id : key_docs::ListedIds()) EXPECT_TRUE(ids_in_rows.count(id)) << "key " << id << " has no row";
  std::set<std::pair<int, int>> program;
  // Presses every symbol SDL has, one per pump, so that each call can be put down to its key. The
  // power key is among them: it causes a Notify instead of a Key call, which the name check below
  // skips, and the run state it changes is put back by TearDown.
  for (int sym = 1; sym < SDLK_LAST; ++sym) {
    calls.clear();
    PushKey(sym, 1);
    SdlEventPump();
    for (const Call& c : Calls()) {
      // Soft and game keys that arrive as abstract ids are left out, because the table lists only
      // the physical ones.
      if (c.name == "Key" && c.a < kKeyAbsFirst) program.insert({sym, c.a});
    }
  }
  calls.clear();
  // Compared in both directions: this loop finds keys the document promises but the host lacks,
  // the next one finds keys the host gives but the document does not list.
  for (const auto& p : documented) {
    EXPECT_TRUE(program.count(p)) << SDL_GetKeyName(static_cast<SDLKey>(p.first)) << " does not give " << p.second;
  }
  for (const auto& p : program) {
    EXPECT_TRUE(documented.count(p)) << SDL_GetKeyName(static_cast<SDLKey>(p.first)) << " gives " << p.second
                                     << ", not in the table";
  }
}

// The keys the loader_linux column says also arrive as the game keys ("`1`-`4` also arrive as
// `AbsGameA`-`AbsGameD`") are the default bindings of AbsGameA-D.
TEST_F(SdlHostTest, TheDocumentedGameKeysAreTheDefaultBindings) {
  device_id = 2;
  std::vector<key_docs::Row> rows = key_docs::Table(N7Q_SOURCE_DIR "/docs/wince.md", "### Key ids per loader");
  std::vector<int> named;
  for (const key_docs::Row& row : rows) {
    size_t end = row[1].find(" also arrive as `AbsGameA`-`AbsGameD`");
    if (end == std::string::npos) continue;
    // Takes the text between the opening bracket and the phrase, backquotes included: a backquote,
    // 1, a backquote, a hyphen, a backquote, 4 and a backquote make the 7 characters checked next,
    // with the two digits at places 1 and 5.
    std::string keys = row[1].substr(row[1].find('(') + 1, end - row[1].find('(') - 1);
    ASSERT_EQ(keys.size(), 7u) << "a range of two digits: " << keys;
    for (char c = keys[1]; c <= keys[5]; ++c) named.push_back(kKeyDigit0 + (c - '0'));
  }
  ASSERT_EQ(named.size(), 4u) << "the game keys the table names";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(HostKeyboardDefaultAbsKey(kKeyAbsFirst + i), named[i]) << "AbsGame" << char('A' + i);
}

TEST_F(SdlHostTest, EveryTableRowGivesItsKeyIdOrTheLowerRowOfItsSymbol) {
  // The rows as listed for KeyIds 1-79; repeated symbols give the lower KeyId.
  const int symbols[80] = {0,   27,  9,   8,   13,  304, 306, 27,  32,  276, 273, 275, 274, 48,  49,  50,
                           51,  52,  53,  54,  55,  56,  57,  97,  98,  99,  100, 101, 102, 103, 104, 105,
                           106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121,
                           122, 282, 283, 284, 285, 286, 287, 288, 289, 290, 291, 256, 257, 258, 259, 260,
                           261, 262, 263, 264, 265, 270, 269, 271, 99,  122, 303, 304, 35,  42,  115, 8};
  // The ids whose own row is not what the lookup gives. Row 7 repeats symbol 27 of row 1, so it
  // gives 1, and row 73 repeats symbol 122 of row 48. Row 74 is different: its symbol 303 is the
  // right Shift, which is looked up as a pair and gives 102.
  const std::map<int, int> lower = {{7, 1}, {72, 25}, {73, 48}, {74, 102}, {75, 5}, {78, 41}, {79, 3}};
  for (int keyId = 1; keyId < 80; keyId++) {
    auto it = lower.find(keyId);
    EXPECT_EQ(it == lower.end() ? keyId : it->second, SdlKeyId(symbols[keyId])) << "KeyId " << keyId;
  }
}

TEST_F(SdlHostTest, PowerKeyAndWindowCloseRequestQuit) {
  PushKey(SDLK_POWER, 1);
  SdlEventPump();
  EXPECT_EQ(std::vector<Call>({{"Notify", kNotifyExit, 0}}), Calls());
  EXPECT_EQ(kRunQuitting, DeviceStateGet()->deviceRunState);
  // The run state must be put back by hand between the two halves; otherwise the second check
  // would pass on the state the power key left.
  DeviceStateGet()->deviceRunState = kRunRunning;
  calls.clear();
  PushType(SDL_QUIT);
  SdlEventPump();
  EXPECT_EQ(std::vector<Call>({{"Notify", kNotifyExit, 0}}), Calls());
  EXPECT_EQ(kRunQuitting, DeviceStateGet()->deviceRunState);
}

// ---- Joystick ----

TEST_F(SdlHostTest, JoystickAxesPressAndReleaseArrowKeysAtTheirThresholds) {
  // The steps below build on each other, since a rule remembers that its key is down. A value
  // beyond 20000 presses, so 20000 itself does nothing and 20001 does; 20002 is quiet because the
  // key is already down, and 19999 releases it. Ids 9 to 12 are left, up, right and down, and axis
  // 2 has no rule.
  SdlInputStateGet()->joystickSimulateKeys = 1;
  struct Step {
    int axis, value;
    std::vector<Call> want;
  } steps[] = {
      {0, 20000, {}},
      {0, 20001, {{"Key", 11, 1}}},
      {0, 20002, {}},
      {0, 19999, {{"Key", 11, 0}}},
      {0, -20000, {}},
      {0, -20001, {{"Key", 9, 1}}},
      {0, -19999, {{"Key", 9, 0}}},
      {1, -30000, {{"Key", 10, 1}}},
      // Across in one step: Up is released before Down is pressed (table order).
      {1, 30000, {{"Key", 10, 0}, {"Key", 12, 1}}},
      {2, 30000, {}},
  };
  for (const Step& s : steps) {
    calls.clear();
    PushAxis(s.axis, s.value);
    SdlEventPump();
    EXPECT_EQ(s.want, Calls()) << "axis " << s.axis << " value " << s.value;
  }
}

TEST_F(SdlHostTest, JoystickAxesWithoutSimulatedKeysPressNothing) {
  PushAxis(0, 30000);
  SdlEventPump();
  EXPECT_TRUE(Calls().empty());
}

TEST_F(SdlHostTest, JoystickButtonZeroIsOkOnlyWithSimulatedKeys) {
  auto push = [](int type, int button) {
    SDL_Event e = {};
    e.type = type;
    e.jbutton.button = button;
    e.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
  };
  push(SDL_JOYBUTTONDOWN, 0);
  SdlEventPump();
  EXPECT_TRUE(Calls().empty());
  SdlInputStateGet()->joystickSimulateKeys = 1;
  push(SDL_JOYBUTTONDOWN, 0);
  // Button 1 lies between the press and the release of button 0 to show that it gives no key even
  // with simulated keys on.
  push(SDL_JOYBUTTONDOWN, 1);
  push(SDL_JOYBUTTONUP, 0);
  SdlEventPump();
  EXPECT_EQ(std::vector<Call>({{"Key", 78, 1}, {"Key", 78, 0}}), Calls());
}

TEST_F(SdlHostTest, AccelerometerJoystickFeedsItsThreeAxesWithYNegated) {
  SdlInputStateGet()->joystickIsAccelerometer = 1;
  // Each axis event stores its sample and reports all three, so the calls fill up step by step: x
  // alone, then y as -50, then z. Axis 3 is outside the three and gives no call.
  PushAxis(0, 100);
  PushAxis(1, 50);
  PushAxis(2, -7);
  PushAxis(3, 999);
  SdlEventPump();
  EXPECT_EQ(std::vector<Call>({{"Accel", 100, 0, 0}, {"Accel", 100, -50, 0}, {"Accel", 100, -50, -7}}), Calls());
}

// ---- Focus, unknown events, wake-up ----

TEST_F(SdlHostTest, FocusCountsMinimiseAndRestoreUnlessEveryFocusChangePauses) {
  // The first two events lack SDL_APPACTIVE and are ignored. The third carries it beside the input
  // focus and pauses once, so the flag is tested as a bit and not by comparing the whole state.
  PushActive(0, SDL_APPINPUTFOCUS);
  PushActive(0, SDL_APPMOUSEFOCUS);
  PushActive(0, SDL_APPACTIVE | SDL_APPINPUTFOCUS);
  PushActive(1, SDL_APPACTIVE);
  SdlEventPump();
  EXPECT_EQ(std::vector<Call>({{"Notify", kNotifyPause, 0}, {"Notify", kNotifyUnpause, 0}}), Calls());
  calls.clear();
  // With this setting the input focus alone is enough, so the same kind of event that was ignored
  // above now pauses and unpauses.
  SdlInputStateGet()->pauseOnLoseFocus = 1;
  PushActive(0, SDL_APPINPUTFOCUS);
  PushActive(1, SDL_APPINPUTFOCUS);
  SdlEventPump();
  EXPECT_EQ(std::vector<Call>({{"Notify", kNotifyPause, 0}, {"Notify", kNotifyUnpause, 0}}), Calls());
}

// A game pad's hat, a trackball, window-manager messages, exposes, resizes and events of the
// user range are drained without a report, and the events after them are handled.
TEST_F(SdlHostTest, EventsTheLoaderDoesNotUseAreDrainedQuietly) {
  const int kTypes[] = {SDL_JOYHATMOTION, SDL_JOYBALLMOTION, SDL_SYSWMEVENT, SDL_EVENT_RESERVEDA, SDL_VIDEOEXPOSE,
                        SDL_VIDEORESIZE, SDL_USEREVENT, SDL_USEREVENT + 1, SDL_NUMEVENTS - 1};
  for (int type : kTypes) PushType(type);
  PushKey(SDLK_a, 1);
  SdlEventPump();
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(reports.empty()) << reports.front();
  EXPECT_EQ(std::vector<Call>({{"Key", kKeyLetterA, 1}}), Calls());
  EXPECT_EQ(0, Pending());
}

TEST_F(SdlHostTest, YieldWakePushesAnEventThePumpDrainsQuietly) {
  HostYieldWake();
  ASSERT_EQ(1, Pending());
  SDL_Event e;
  // Only peeks: the event has to stay in the queue for the pump below to drain it.
  SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_ALLEVENTS);
  EXPECT_EQ(SDL_USEREVENT, e.type);
  SdlEventPump();
  EXPECT_EQ(0, Pending());
  EXPECT_TRUE(reports.empty());
}

// ---- Sleep slice and the paused wait ----

TEST_F(SdlHostTest, SleepSliceGivesTheLockUpAndTakesItBack) {
  uint32_t before = SDL_GetTicks();
  HostSleepSlice(0, 0);
  EXPECT_EQ(1, lock_held.load());
  HostSleepSlice(50, 0);  // at most 5 ms
  EXPECT_EQ(1, lock_held.load());
  // The limit covers both slices and lies under the 50 ms asked for, so a slice that slept its
  // full time would fail, while there is room for a slow machine around the 5 ms.
  EXPECT_LT(SDL_GetTicks() - before, 40u);
}

TEST_F(SdlHostTest, PausedWaitDropsOtherEventsAndHandlesOneKeyWithTheLockTaken) {
  ASSERT_EQ(0, HostSurfaceInit());  // mouse events would count with a surface
  DeviceStateGet()->deviceRunState = kRunPaused;
  PushMotion(3, 4);
  PushKey(SDLK_a, 1);
  PushKey(SDLK_b, 1);
  // Paused, the slice becomes a wait that only certain events end. The motion is thrown away, the
  // first key is handled and ends the wait, and the second key stays queued for the next step.
  HostSleepSlice(1, 0);
  std::vector<Call> got = Calls();
  ASSERT_EQ(std::vector<Call>({{"Key", 23, 1}}), got);
  EXPECT_EQ(1, got[0].lockHeld) << "the event was handled with the application lock released";
  EXPECT_EQ(1, lock_held.load());
  EXPECT_EQ(1, Pending()) << "only one event ends the wait";
}

TEST_F(SdlHostTest, PausedWaitHandlesItsEventOutsideTheDispatchPointAndRestoresIt) {
  ThreadRuntimeState* rs = n7q_test::AttachTestThread(false);
  ASSERT_NE(nullptr, rs);
  // Marks the thread as being at a dispatch point, as it is when a yield sleeps. RecordKey notes
  // the value during the wait, which has to be 0, and the slice must put the 1 back before it
  // returns.
  rs->dispatchPoint = 1;
  DeviceStateGet()->deviceRunState = kRunPaused;
  PushKey(SDLK_a, 1);
  HostSleepSlice(0, 0);
  EXPECT_EQ(0, dispatch_at_key) << "the key's events would be dispatched inside the sleep";
  EXPECT_EQ(1, rs->dispatchPoint);
  n7q_test::DetachTestThread();
}

TEST_F(SdlHostTest, PausedWaitEndsOnFocusAndOnQuit) {
  DeviceStateGet()->deviceRunState = kRunPaused;
  PushActive(1, SDL_APPACTIVE);
  HostSleepSlice(0, 0);
  EXPECT_EQ(std::vector<Call>({{"Notify", kNotifyUnpause, 0}}), Calls());
  calls.clear();
  PushType(SDL_QUIT);
  HostSleepSlice(0, 0);
  // The quit unpauses first.
  EXPECT_EQ(std::vector<Call>({{"Notify", kNotifyUnpause, 0}, {"Notify", kNotifyExit, 0}}), Calls());
  EXPECT_EQ(1, lock_held.load());
}

struct OtherThread {
  int action;  // 0: request quit, 1: unpause and wake
  // Atomic because the two threads share these without a lock: the test sets done when its wait is
  // over, and the helper sets timedOut when it had to end the wait itself.
  std::atomic<int> timedOut{0};
  std::atomic<int> done{0};
};

void* OtherThreadMain(void* arg) {
  OtherThread* t = static_cast<OtherThread*>(arg);
  // Gives the test thread time to enter its wait, so that the wake-up is normally tested on a
  // waiting thread and not on one still about to wait.
  usleep(50 * 1000);
  if (t->action == 0) {
    n7qDeviceRequestQuit();
  } else {
    // The state changes before the wake, so the waiter, roused by the event, finds the device
    // already running.
    DeviceStateGet()->deviceRunState = kRunRunning;
    HostYieldWake();
  }
  // A wait that nothing woke: end it so that the test fails instead of hanging.
  if (!WaitUntil("the paused wait to end", [t] { return t->done != 0; })) {
    t->timedOut = 1;
    SDL_Event e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  }
  return nullptr;
}

TEST_F(SdlHostTest, AnotherThreadsQuitOrUnpauseEndsThePausedWait) {
  for (int action = 0; action < 2; action++) {
    SetUp();
    DeviceStateGet()->deviceRunState = kRunPaused;
    OtherThread other;
    other.action = action;
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(&thread, nullptr, OtherThreadMain, &other));
    HostSleepSlice(0, 0);
    // Set only after the slice has returned, which tells the helper that its action worked. The
    // join after it is needed because the helper uses a variable that lives on this stack.
    other.done = 1;
    pthread_join(thread, nullptr);
    EXPECT_EQ(0, other.timedOut.load()) << "action " << action << ": nothing woke the wait";
    EXPECT_EQ(1, lock_held.load());
    EXPECT_NE(kRunPaused, DeviceStateGet()->deviceRunState);
  }
}

// ---- Video surface ----

TEST_F(SdlHostTest, ConsoleModeIsDoubleBufferedHardwareWithSdlsPitchAndPixels) {
  ASSERT_EQ(0, HostSurfaceInit());
  ASSERT_EQ(1u, mode_calls.size());
  // SDL's own flags added up: double buffer 0x40000000, any format 0x10000000, hardware
  // acceleration 0x100, asynchronous blit 0x4 and hardware surface 0x1.
  EXPECT_EQ(0x50000105u, mode_calls[0].flags);
  EXPECT_EQ(16, mode_calls[0].bpp);
  SdlVideoState* v = SdlVideoStateGet();
  ASSERT_NE(nullptr, v->screen);
  EXPECT_EQ(1, v->useHardwareSurface);
  SurfaceDesc* d = SurfaceDeviceDesc();
  EXPECT_EQ(v->screen->w, d->width);
  EXPECT_EQ(v->screen->h, d->height);
  EXPECT_EQ(v->screen->pitch, d->pitch);
  EXPECT_EQ(PixelRGB565, d->type);
  // In hardware mode the device draws straight into SDL's memory, so the description has to carry
  // SDL's pointer and pitch, and no buffer of the host's own exists.
  EXPECT_EQ(v->screen->pixels, d->pixels);
  EXPECT_EQ(nullptr, v->ownBuffer);
}

TEST_F(SdlHostTest, WindowSystemModeIsFullScreenAnyFormat) {
  // A positive answer tells the host that a window system is present, which the dummy driver does
  // not report by itself. It then asks for full screen, 0x80000000, with any format, 0x10000000.
  wm_info_answer = 1;
  ASSERT_EQ(0, HostSurfaceInit());
  ASSERT_EQ(1u, mode_calls.size());
  EXPECT_EQ(0x90000000u, mode_calls[0].flags);
}

TEST_F(SdlHostTest, RefusedModeFallsBackToAnyFormatAndSoftwareDrawing) {
  // Refuses only the first mode; the second call is past the end of the answers and gets SDL's
  // real surface.
  mode_answers = {nullptr};
  ASSERT_EQ(0, HostSurfaceInit());
  ASSERT_EQ(2u, mode_calls.size());
  EXPECT_EQ(0x10000000u, mode_calls[1].flags);
  SdlVideoState* v = SdlVideoStateGet();
  EXPECT_EQ(0, v->useHardwareSurface);
  SurfaceDesc* d = SurfaceDeviceDesc();
  // The host's own buffer has no padding: two bytes for each 16-bit pixel, whatever pitch SDL's
  // surface has.
  EXPECT_EQ(d->width * 2, d->pitch);
  ASSERT_NE(nullptr, v->ownBuffer);
  EXPECT_EQ(v->ownBuffer, d->pixels);
  EXPECT_NE(v->screen->pixels, d->pixels);
}

TEST_F(SdlHostTest, TwoRefusedModesFailTheStart) {
  mode_answers = {nullptr, nullptr};
  EXPECT_EQ(1, HostSurfaceInit());
  EXPECT_EQ(std::vector<std::string>({"failed to set video mode"}), reports);
}

TEST_F(SdlHostTest, PixelTypeFollowsTheSurfaceDepthAndShifts) {
  struct Case {
    int bpp;
    uint32_t r, g, b;
    int32_t type;
    const char* report;
  } cases[] = {
      {32, 0xFF0000, 0xFF00, 0xFF, PixelXRGB8888, nullptr},
      {32, 0xFF00, 0xFF0000, 0xFF000000, PixelBGRA8888, nullptr},
      {16, 0xF800, 0x7E0, 0x1F, PixelRGB565, nullptr},
      {24, 0xFF0000, 0xFF00, 0xFF, PixelRGB565, "unsupported surface depth: 24"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh start: SetUp clears the recorded modes, so that answer 0 is used
    // again, and the reports, which are compared as a whole list.
    SetUp();
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 40, 30, c.bpp, c.r, c.g, c.b, 0);
    ASSERT_NE(nullptr, s);
    mode_answers = {s};
    // An unsupported depth does not fail the start: the 24-bit case still returns 0, with a report
    // and the RGB565 type.
    ASSERT_EQ(0, HostSurfaceInit());
    EXPECT_EQ(c.type, SurfaceDeviceDesc()->type) << c.bpp;
    EXPECT_EQ(c.report ? std::vector<std::string>({c.report}) : std::vector<std::string>(), reports);
    // The surface must be dropped by the host before it is freed on the next line, as the video
    // state still points to it.
    TearDown();
    SDL_FreeSurface(s);
  }
}

// In software mode each present copies the whole own buffer into SDL's rows, row by row when
// SDL's rows are longer; in hardware mode the device pitch is SDL's.
TEST_F(SdlHostTest, SoftwarePresentCopiesEveryRowIntoLongerSdlRows) {
  // The size the host asks for, which the surfaces below answer.
  ASSERT_EQ(0, HostSurfaceInit());
  // 24 bytes more than a row of pixels needs, so that copying the buffer in one piece would shift
  // every row after the first.
  const int w = SdlVideoStateGet()->width, h = SdlVideoStateGet()->height, sdlPitch = w * 2 + 24;
  TearDown();
  SetUp();
  // The fill value marks the padding: any byte the copy writes past a row's pixels is found below.
  std::vector<uint8_t> sdlPixels(sdlPitch * h, 0xEE);
  SDL_Surface* s = SDL_CreateRGBSurfaceFrom(sdlPixels.data(), w, h, 16, sdlPitch, 0xF800, 0x7E0, 0x1F, 0);
  ASSERT_NE(nullptr, s);
  // The refused first mode forces software drawing, and the second answer hands the host the
  // surface with the longer rows.
  mode_answers = {nullptr, s};
  ASSERT_EQ(0, HostSurfaceInit());
  SurfaceDesc* d = SurfaceDeviceDesc();
  ASSERT_EQ(w * 2, d->pitch);
  uint8_t* own = static_cast<uint8_t*>(d->pixels);
  // The row number is added because a pitch that is a multiple of 256 would otherwise give every
  // row the same bytes, and a copy from the wrong row would go unseen.
  for (int i = 0; i < d->pitch * h; i++) own[i] = static_cast<uint8_t>(i * 7 + i / d->pitch);
  EXPECT_EQ(0, HostSurfaceShow());
  EXPECT_EQ(1, flips);
  for (int y = 0; y < h; y++) {
    ASSERT_EQ(0, memcmp(&sdlPixels[y * sdlPitch], own + y * d->pitch, w * 2)) << "row " << y;
    for (int x = w * 2; x < sdlPitch; x++) ASSERT_EQ(0xEE, sdlPixels[y * sdlPitch + x]) << "padding of row " << y;
  }
  TearDown();
  SDL_FreeSurface(s);

  SetUp();
  std::vector<uint8_t> hw(sdlPitch * h);
  s = SDL_CreateRGBSurfaceFrom(hw.data(), w, h, 16, sdlPitch, 0xF800, 0x7E0, 0x1F, 0);
  // Accepted at the first call, so the same long rows are now used in hardware mode, where the
  // device takes over SDL's pitch and pixels instead of copying.
  mode_answers = {s};
  ASSERT_EQ(0, HostSurfaceInit());
  EXPECT_EQ(sdlPitch, SurfaceDeviceDesc()->pitch);
  EXPECT_EQ(hw.data(), SurfaceDeviceDesc()->pixels);
  TearDown();
  SDL_FreeSurface(s);
}

TEST_F(SdlHostTest, ConfigureAppliesTheHardwareSettingAndTheFixedOrientation) {
  ASSERT_EQ(0, HostSurfaceInit());
  SdlVideoState* v = SdlVideoStateGet();
  // Changed after the start, so the next configuration asks SDL for this size and judges portrait
  // or landscape by it.
  v->width = 100;  // portrait device
  v->height = 200;
  settings["UseHardwareSurface"] = 0;
  mode_calls.clear();
  HostSurfaceConfigure(2);
  ASSERT_EQ(1u, mode_calls.size());
  EXPECT_EQ(100, mode_calls[0].w);
  EXPECT_EQ(0, v->useHardwareSurface);
  EXPECT_NE(nullptr, v->ownBuffer);
  EXPECT_EQ(v->ownBuffer, SurfaceDeviceDesc()->pixels);
  // Portrait with FixScreenOrientation 2: a quarter turn at once.
  EXPECT_EQ(std::vector<Call>({{"ModeChanged"}, {"MessageHook", 1}, {"Rotation", 1, 1}}), Calls());
  calls.clear();
  // Orientation 1 leaves the portrait device as it is, and further down orientation 2 leaves a
  // landscape one alone: a turn is asked for only when the shape differs from the fixed
  // orientation.
  HostSurfaceConfigure(1);
  EXPECT_EQ(std::vector<Call>({{"ModeChanged"}, {"MessageHook", 1}}), Calls());
  calls.clear();
  v->width = 200;  // landscape
  v->height = 100;
  HostSurfaceConfigure(2);
  EXPECT_EQ(std::vector<Call>({{"ModeChanged"}, {"MessageHook", 1}}), Calls());
}

TEST_F(SdlHostTest, MouseIsScaledFromTheWindowToTheDeviceAndButtonsMapped) {
  PushMotion(10, 10);
  SdlEventPump();
  EXPECT_TRUE(Calls().empty()) << "no video surface, no pointer";
  ASSERT_EQ(0, HostSurfaceInit());
  SdlVideoState* v = SdlVideoStateGet();
  int W = v->screen->w, H = v->screen->h;
  // Set after the start, so SDL's surface keeps its size and only the device shrinks. Positions
  // are then halved: for a width of 320, the last column 319 becomes 319 * 160 / 320 = 159, still
  // inside the device, and a button at 4,6 arrives at 2,3.
  v->width = W / 2;  // a window twice the device size
  v->height = H / 2;
  PushMotion(W - 1, H - 1);
  struct {
    int sdl, pointer;
  } buttons[] = {{SDL_BUTTON_LEFT, 0},    {SDL_BUTTON_MIDDLE, 2},    {SDL_BUTTON_RIGHT, 1},
                 {SDL_BUTTON_WHEELUP, 3}, {SDL_BUTTON_WHEELDOWN, 4}, {SDL_BUTTON_WHEELDOWN + 1, 0}};
  for (auto b : buttons) {
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = b.sdl;
    e.button.x = 4;
    e.button.y = 6;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
  }
  SdlEventPump();
  // SDL numbers the middle button 2 and the right one 3, while the pointer ids are 2 and 1. A
  // button without an id of its own, such as the one after the wheel, counts as button 0.
  std::vector<Call> want = {{"Motion", W / 2 - 1, H / 2 - 1, -1}};
  for (auto b : buttons) {
    want.push_back({"Button", b.pointer, 1, 2, 3});
    want.push_back({"Button", b.pointer, 0, 2, 3});
  }
  EXPECT_EQ(want, Calls());
}

TEST_F(SdlHostTest, CaptionIsTheImageNameWithTheRuntimeName) {
  const char* headless = getenv("N7Q_HEADLESS");
  std::string saved = headless ? headless : "";
  // Headless the host leaves the caption alone, so the variable has to be away for the first part
  // of the test; it is put back at the end.
  unsetenv("N7Q_HEADLESS");
  auto caption = [] {
    char* title = nullptr;
    char* icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    EXPECT_STREQ(title ? title : "", icon ? icon : "");
    return std::string(title ? title : "");
  };
  HostWindowSetCaption("data/game.n7q", 0);
  EXPECT_EQ("game - Velmora Runtime", caption());
  HostWindowSetCaption(nullptr, 0);
  EXPECT_EQ("Velmora Runtime", caption());
  // With the second argument 1 the text is used as it stands: no folder or extension is removed
  // and no runtime name is added.
  HostWindowSetCaption("data/game.n7q", 1);
  EXPECT_EQ("data/game.n7q", caption());
  std::string longName(5000, 'x');
  HostWindowSetCaption(longName.c_str(), 0);
  std::string got = caption();
  // The caption fits 4096 bytes with its terminator. The runtime name with its separator takes 18
  // of the 4095 characters, so the image name is cut to 4077 and the ending stays whole.
  EXPECT_EQ(4095u, got.size());
  EXPECT_EQ(" - Velmora Runtime", got.substr(got.size() - 18));
  setenv("N7Q_HEADLESS", "1", 1);
  HostWindowSetCaption("other.n7q", 0);
  EXPECT_EQ(std::string(4077, 'x') + " - Velmora Runtime", caption()) << "headless: caption unchanged";
  if (headless) {
    setenv("N7Q_HEADLESS", saved.c_str(), 1);
  } else {
    unsetenv("N7Q_HEADLESS");
  }
}

// ---- A real X window (run under Xvfb by tests/CMakeLists.txt) ----

// N7Q_TEST_X11_TYPE names the pixel type the Xvfb screen's depth gives; without it these are
// not run (no display).
class SdlX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* type = getenv("N7Q_TEST_X11_TYPE");
    // Skipping leaves only SetUp: the test body does not run but TearDown does, so it has to cope
    // with no surface having been made.
    if (!type) GTEST_SKIP() << "runs under Xvfb only";
    expectedType = static_cast<int32_t>(strtol(type, nullptr, 0));
    StandInForServices();
    unsetenv("N7Q_HEADLESS");
    // SDL picks its video driver when it starts, so it has to be stopped before the variable can
    // take effect.
    SDL_Quit();
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(0, SdlInit());
    mode_calls.clear();
    mode_answers.clear();
    wm_info_answer = -1;
  }
  void TearDown() override {
    HostSurfaceTerminate();
    SdlVideoStateGet()->screen = nullptr;
    LinuxServicesReset();
  }
  int32_t expectedType = 0;

  // The header fields of an XWD file are read with the highest byte first, whatever the byte order
  // of the machine.
  static uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
  }
  // Xvfb's screen as it is now (an XWD file that Xvfb keeps up to date).
  static std::vector<uint8_t> ReadScreen() {
    std::vector<uint8_t> data;
    // An unset path or a file that does not open gives an empty vector, which the caller checks
    // before it reads the header.
    const char* path = getenv("N7Q_TEST_X11_FB");
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) return data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) data.insert(data.end(), chunk, chunk + n);
    fclose(f);
    return data;
  }
};

TEST_F(SdlX11Test, WindowModeIsFullScreenAnyFormatOfTheScreensSizeAndDepth) {
  ASSERT_EQ(0, HostSurfaceInit());
  ASSERT_EQ(1u, mode_calls.size());
  EXPECT_EQ(0x90000000u, mode_calls[0].flags);
  SurfaceDesc* d = SurfaceDeviceDesc();
  EXPECT_EQ(320, d->width);
  EXPECT_EQ(480, d->height);
  EXPECT_EQ(expectedType, d->type);
  EXPECT_NE(0u, HostGLGetNativeWindow());
  EXPECT_NE(0u, HostGLGetNativeDisplay());
}

TEST_F(SdlX11Test, CaptionIsReadBackFromTheWindow) {
  ASSERT_EQ(0, HostSurfaceInit());
  HostWindowSetCaption("data/game.n7q", 0);
  SDL_SysWMinfo info;
  // SDL compares this version before it fills in the structure, so it must be set before the call.
  SDL_VERSION(&info.version);
  ASSERT_GT(__real_SDL_GetWMInfo(&info), 0);
  char command[128];
  // The errors of xprop are joined to its output, so a missing program or a bad window id shows up
  // in the failed comparison.
  snprintf(command, sizeof(command), "xprop -id %lu WM_NAME 2>&1", static_cast<unsigned long>(info.info.x11.wmwindow));
  FILE* pipe = popen(command, "r");
  ASSERT_NE(nullptr, pipe);
  char line[256] = "";
  if (!fgets(line, sizeof(line), pipe)) line[0] = 0;
  pclose(pipe);
  EXPECT_STREQ("WM_NAME(STRING) = \"game - Velmora Runtime\"\n", line);
}

TEST_F(SdlX11Test, EachPresentPutsTheDeviceBufferOnTheScreen) {
  for (int hardware = 0; hardware < 2; hardware++) {
    ASSERT_EQ(0, HostSurfaceInit());
    settings["UseHardwareSurface"] = hardware;
    HostSurfaceConfigure(0);
    SdlVideoState* v = SdlVideoStateGet();
    ASSERT_EQ(hardware, v->useHardwareSurface);
    HostSurfaceLock();
    SurfaceDesc* d = SurfaceDeviceDesc();
    uint8_t* pixels = static_cast<uint8_t*>(d->pixels);
    int rowBytes = d->width * v->screen->format->BytesPerPixel;
    // The pass number is part of the pattern, so the picture the first pass left on the screen
    // cannot satisfy the second.
    for (int y = 0; y < d->height; y++)
      for (int x = 0; x < rowBytes; x++) pixels[y * d->pitch + x] = static_cast<uint8_t>(x * 3 + y + hardware);
    SDL_ShowCursor(SDL_DISABLE);  // Xvfb draws the pointer into its screen
    // Cleared here so that only the present below is counted, not those made while the mode was
    // set.
    flips = 0;
    EXPECT_EQ(0, HostSurfaceShow());
    EXPECT_EQ(1, flips);
    // The X server's frame buffer (Xvfb's screen file) shows the pattern, pixel for pixel
    // on the bits the screen's depth keeps.
    std::vector<uint8_t> shot = ReadScreen();
    ASSERT_FALSE(shot.empty());
    // Offsets in the XWD header: its own size at 0, width at 16, height at 20, bits per pixel at
    // 44, bytes per line at 48 and the number of colours at 76.
    uint32_t headerSize = Be32(&shot[0]), bitsPerPixel = Be32(&shot[44]), bytesPerLine = Be32(&shot[48]);
    uint32_t colours = Be32(&shot[76]), width = Be32(&shot[16]), height = Be32(&shot[20]);
    ASSERT_EQ(320u, width);
    ASSERT_EQ(480u, height);
    int bytes = v->screen->format->BytesPerPixel;
    ASSERT_EQ(static_cast<uint32_t>(bytes * 8), bitsPerPixel);
    // With 4-byte pixels the top byte holds no colour on the screen, so it is left out of the
    // comparison; 2-byte pixels are compared whole.
    uint32_t keep = bytes == 4 ? 0xFFFFFFu : 0xFFFFu;
    // The pixels follow the header, whose size includes the window name, and the colour table of
    // 12 bytes an entry.
    const uint8_t* screen = shot.data() + headerSize + colours * 12;
    ASSERT_LE(headerSize + colours * 12 + bytesPerLine * height, shot.size());
    for (int y = 0; y < d->height; y++)
      for (int x = 0; x < d->width; x++) {
        // Both start at 0 because a 2-byte pixel fills only part of the variable.
        uint32_t want = 0, got = 0;
        memcpy(&want, pixels + y * d->pitch + x * bytes, bytes);
        memcpy(&got, screen + y * bytesPerLine + x * bytes, bytes);
        ASSERT_EQ(want & keep, got & keep) << "hardware " << hardware << " at " << x << "," << y;
      }
    TearDown();
  }
}

}  // namespace

namespace {

TEST_F(SdlHostTest, KeyboardTablesByDevice) {
  // Device 5 has fixed soft keys. For the others key 209 gives 72 only when the side is 1 and key
  // 210 gives 72 only when it is 0; everything else gives 73. So an unknown side yields 73 for
  // both, as do 199 and 211, which lie outside the range.
  const struct {
    int deviceId, softKeySide, abstractKey, want;
  } kDefaults[] = {
      {5, -1, 200, 15}, {5, -1, 209, 72}, {5, -1, 210, 73}, {9, -1, 200, 23}, {9, -1, 208, 46},
      {9, -1, 210, 25}, {4, -1, 201, 15}, {4, -1, 204, 10}, {2, -1, 203, 17}, {2, -1, 205, 12},
      {2, 1, 209, 72},  {2, 0, 209, 73},  {2, -1, 209, 73}, {2, 0, 210, 72},  {2, 1, 210, 73},
      {2, -1, 210, 73}, {2, -1, 199, 73}, {5, -1, 211, 73},
  };
  for (const auto& c : kDefaults) {
    device_id = c.deviceId;
    soft_key_side = c.softKeySide;
    EXPECT_EQ(c.want, HostKeyboardDefaultAbsKey(c.abstractKey)) << c.deviceId << " " << c.softKeySide << " "
                                                                  << c.abstractKey;
  }
  const struct {
    // Property 1 depends on the device, 0 on device 2 and 1 on device 15. Unknown properties,
    // negative ones included, give -1, which keeps them apart from a plain 0.
    int deviceId, property, want;
  } kProperties[] = {{2, 0, 1}, {2, 2, 1}, {2, 1, 0}, {15, 1, 1}, {2, 3, 0}, {2, 4, -1}, {2, -1, -1}};
  for (const auto& c : kProperties) {
    device_id = c.deviceId;
    EXPECT_EQ(c.want, HostKeyboardGetInt(c.property)) << c.deviceId << " " << c.property;
  }
  EXPECT_EQ(1, HostKeyboardSetInt(0, 1));
  char name[12] = {};
  EXPECT_EQ(0, HostKeyboardGetKeyName(name, 107, 1));
  EXPECT_STREQ("Back Slash", name);
}

TEST_F(SdlHostTest, PointerRolesAnswerAndMoveTheCursor) {
  EXPECT_EQ(0, HostPointerInit());
  EXPECT_EQ(1, HostPointerGetInt(0));
  EXPECT_EQ(1, HostPointerGetInt(1));  // hidden by the init
  EXPECT_EQ(0, HostPointerSetInt(1, 0));
  // A query returns the cursor's state without changing it, so this shows that the setting reached
  // SDL and not just the host's own record.
  EXPECT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY));
  EXPECT_EQ(0, HostPointerGetInt(1));
  // Any value other than 0 hides the cursor, and it is read back as 1, not as the 7 that was set.
  EXPECT_EQ(0, HostPointerSetInt(1, 7));
  EXPECT_EQ(1, HostPointerGetInt(1));
  for (int reserved = 2; reserved <= 4; reserved++) EXPECT_EQ(0, HostPointerGetInt(reserved));
  EXPECT_EQ(-1, HostPointerGetInt(5));
  EXPECT_EQ(1, HostPointerSetInt(0, 1));
}

}  // namespace

namespace {

// The number the next descriptor gets.
int NextDescriptor() {
  // POSIX gives an open the lowest free number, so opening and closing a file shows which comes
  // next. If the number is the same before and after a host call, that call left no descriptor
  // open below it.
  int fd = open("/dev/null", O_RDONLY);
  close(fd);
  return fd;
}

// Under the tests' qemu-arm -L folder /dev/tty0 is an empty ordinary file and
// /dev/input/event0 an empty file too. A tty that is no terminal is closed again; the error
// dialog becomes the message hook only where a key can reach it (a window or the console).
TEST_F(SdlHostTest, KeyboardInitWithoutConsole) {
  int next = NextDescriptor();
  ASSERT_EQ(0, HostKeyboardInit());
  EXPECT_EQ(next, NextDescriptor()) << "the tty stayed open";
  for (const Call& c : calls) EXPECT_NE("MessageHook", c.name);
  HostKeyboardTerminate();
  // With a window the dialog can be answered.
  SDL_Surface stand_in = {};
  SdlVideoStateGet()->screen = &stand_in;
  calls.clear();
  ASSERT_EQ(0, HostKeyboardInit());
  SdlVideoStateGet()->screen = nullptr;
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("MessageHook", calls[0].name);
  EXPECT_EQ(1, calls[0].a);
  HostKeyboardTerminate();
  // Device 4 opens its event device, not inherited by programs it starts, until the stop.
  device_id = 4;
  next = NextDescriptor();
  ASSERT_EQ(0, HostKeyboardInit());
  EXPECT_TRUE(reports.empty());
  int flags = fcntl(next, F_GETFD);
  // Checked by itself because -1 has every bit set and would pass the flag test on the next line.
  EXPECT_NE(-1, flags);
  EXPECT_TRUE(flags & FD_CLOEXEC);
  HostKeyboardTerminate();
  EXPECT_EQ(-1, fcntl(next, F_GETFD));
}

// The console is a pseudo-terminal here, and the tick counter stands just before its 32 bits
// wrap: the keys typed are read once 21 ms have passed, across the wrap as before it.
TEST_F(SdlHostTest, ConsoleKeysAreReadOnAcrossTheTickCounterWrap) {
  // O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, grantpt(master));
  ASSERT_EQ(0, unlockpt(master));
  // Copied into a string because ptsname returns a buffer that a later call may overwrite.
  std::string slave = ptsname(master);
  // A second opening of the terminal, to wait until typed bytes have reached it.
  int watch = open(slave.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(watch, 0);
  console_path = slave.c_str();
  ASSERT_EQ(0, HostKeyboardInit());
  // Cleared as soon as the host has its console, so that later opens of the path are not
  // redirected.
  console_path = nullptr;
  auto TypeAndPoll = [&](const char* bytes, int64_t ticks) {
    if (bytes) {
      ASSERT_EQ(static_cast<ssize_t>(strlen(bytes)), write(master, bytes, strlen(bytes)));
      // Only polled, never read, so the bytes stay there for the host. A failed check in here
      // leaves the lambda, not the test.
      pollfd ready = {watch, POLLIN, 0};
      ASSERT_EQ(1, poll(&ready, 1, 10000)) << "the typed bytes never reached the terminal";
    }
    tick_answer = ticks;
    HostKeyboardPoll();
  };
  calls.clear();
  TypeAndPoll(nullptr, 0xFFFFFFF0);  // the first poll only takes the time
  TypeAndPoll("a", 0xFFFFFFFF);      // 15 ms: too soon
  EXPECT_TRUE(Calls().empty());
  // Counted in 32 bits, 0x5 - 0xFFFFFFF0 is 21, just over the 20 ms that are still too soon. A
  // plain signed difference would be far below zero, and the console would stay silent after the
  // wrap.
  TypeAndPoll(nullptr, 0x5);         // 21 ms, past the wrap
  EXPECT_EQ(std::vector<Call>({{"Key", kKeyLetterA, 1}}), Calls());
  calls.clear();
  TypeAndPoll("b", 0x19);            // 20 ms after the read: too soon
  EXPECT_TRUE(Calls().empty());
  TypeAndPoll(nullptr, 0x1A);
  // A terminal reports no key releases, so the host holds a key until its next read: a goes up
  // only when b arrives, 0x1A - 0x5 = 21 ms after the last read.
  EXPECT_EQ(std::vector<Call>({{"Key", kKeyLetterA, 0}, {"Key", kKeyLetterA + 1, 1}}), Calls());
  tick_answer = -1;
  HostKeyboardTerminate();
  close(watch);
  close(master);
}

}  // namespace

namespace {

// The accelerometer source: the joystick when it is one (its axes in units of 1/32767 g:
// scaled by 3 percent), else the sysfs file, which the tests' overlay does not hold.
TEST_F(SdlHostTest, AccelerometerSources) {
  SdlInputStateGet()->joystickIsAccelerometer = 1;
  EXPECT_EQ(0, HostAccelerometerInit());
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("AccelScale", calls[0].name);
  // The scale is a percentage, so a full axis of 32767 becomes 32767 * 3 / 100 = 983.
  EXPECT_EQ(3, calls[0].a);
  EXPECT_EQ(0, HostAccelerometerStart());
  EXPECT_EQ(1, HostAccelerometerGetInt(0));
  HostAccelerometerStop();
  HostAccelerometerTerminate();
  SdlInputStateGet()->joystickIsAccelerometer = 0;
  calls.clear();
  // With neither source the start fails and no scale may be set, which the empty list of calls
  // checks.
  EXPECT_EQ(1, HostAccelerometerInit());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(1, HostAccelerometerStart());
  EXPECT_EQ(0, HostAccelerometerGetInt(0));
  // Errors are kept in the calling thread's runtime state, so the thread has to be attached before
  // the rejected property is asked for; otherwise there would be no slot to read.
  ThreadRuntimeState* rs = n7q_test::AttachTestThread();
  ASSERT_NE(nullptr, rs);
  EXPECT_EQ(-1, HostAccelerometerGetInt(1));
  EXPECT_EQ(1, rs->errorSlots[kErrAccelerometer].code);
  EXPECT_EQ(kErrorLevelRejected, rs->errorSlots[kErrAccelerometer].level);
  n7q_test::DetachTestThread();
}

}  // namespace
