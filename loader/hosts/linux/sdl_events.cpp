// The SDL event pump of loader_linux: keys (by the pairs, the table and each device's soft
// keys), mouse, joystick, focus and quit turned into runtime events; and the paused wait,
// which sleeps in SDL's event wait until an event ends the pause.
#include "sdl_host.h"

#include <array>

#include "host/host_device.h"
#include "host/host_upcalls.h"
#include "key_ids.h"
#include "linux_services.h"

namespace {

enum : int {
  kKeyVolumeUp = SDLK_KP_PLUS,
  kKeyVolumeDown = SDLK_KP_MINUS,
  kKeyPower = SDLK_POWER,
  kWheelUpButton = 3,
  kWheelDownButton = 4,
};

struct KeyPair {
  uint16_t symbol;
  uint8_t keyId;
};

// Searched before the table.
constexpr KeyPair kSdlKeyPairs[] = {
    {SDLK_HOME, kKeyHome},           {SDLK_END, kKeyEnd},
    {SDLK_LALT, kKeyAlt},            {SDLK_RALT, kKeyRightAlt},
    {SDLK_MODE, kKeyRightAlt},       {SDLK_RCTRL, kKeyRightControl},
    {SDLK_RSHIFT, kKeyRightShift},   {SDLK_KP_MULTIPLY, kKeyStar},
    {SDLK_NUMLOCK, kKeyNumLock},     {SDLK_PERIOD, kKeyPeriod},
    {SDLK_SEMICOLON, kKeySemicolon}, {SDLK_COMMA, kKeyComma},
    {SDLK_QUOTE, kKeyApostrophe},    {SDLK_SLASH, kKeySlash},
    {SDLK_BACKSLASH, kKeyBackSlash}, {SDLK_RIGHTBRACKET, kKeyRightBracket},
    {SDLK_LEFTBRACKET, kKeyLeftBracket},
};
// A pair is found by its symbol: a second pair of one symbol would never be reached.
constexpr bool PairsHaveOneSymbolEach() {
  for (const KeyPair& a : kSdlKeyPairs)
    for (const KeyPair& b : kSdlKeyPairs)
      if (&a != &b && a.symbol == b.symbol) return false;
  return true;
}
static_assert(PairsHaveOneSymbolEach(), "two key pairs name one SDL symbol");

// Runs of KeyIds with consecutive SDL symbols; the table of symbols by KeyId is made from them.
struct KeyRun {
  uint8_t firstKeyId;
  uint16_t firstSymbol;
  uint8_t count;
};

const KeyRun kSdlKeyRuns[] = {
    {kKeyEsc, SDLK_ESCAPE, 1},          {kKeyTab, SDLK_TAB, 1},
    {kKeyBackspace, SDLK_BACKSPACE, 1}, {kKeyEnter, SDLK_RETURN, 1},
    {kKeyShift, SDLK_LSHIFT, 1},        {kKeyControl, SDLK_LCTRL, 1},
    {7, SDLK_ESCAPE, 1},                {kKeySpace, SDLK_SPACE, 1},
    {kKeyLeft, SDLK_LEFT, 1},           {kKeyUp, SDLK_UP, 1},
    {kKeyRight, SDLK_RIGHT, 1},         {kKeyDown, SDLK_DOWN, 1},
    {kKeyDigit0, SDLK_0, 10},           {kKeyLetterA, SDLK_a, 26},
    {kKeyF1, SDLK_F1, 10},              {kKeyNumPad0, SDLK_KP0, 10},
    {kKeyNumPadPlus, SDLK_KP_PLUS, 1},  {kKeyNumPadMinus, SDLK_KP_MINUS, 1},
    {kKeyNumPadEnter, SDLK_KP_ENTER, 1}, {kKeyRsk, SDLK_c, 1},
    {kKeyLsk, SDLK_z, 1},               {kKeyLs, SDLK_RSHIFT, 1},
    {kKeyRs, SDLK_LSHIFT, 1},           {kKeyHash, SDLK_HASH, 1},
    {kKeyStar, SDLK_ASTERISK, 1},       {kKeyOk, SDLK_s, 1},
    {kKeyClr, SDLK_BACKSPACE, 1},
};

constexpr std::array<uint16_t, kKeyIdCount> MakeKeyTable() {
  std::array<uint16_t, kKeyIdCount> table{};
  for (const KeyRun& run : kSdlKeyRuns)
    for (int i = 0; i < run.count; i++) table[run.firstKeyId + i] = static_cast<uint16_t>(run.firstSymbol + i);
  return table;
}

// SDL key symbol by KeyId; the lowest KeyId wins, so repeated symbols are never produced.
constexpr std::array<uint16_t, kKeyIdCount> kSdlKeyTable = MakeKeyTable();
static_assert(kSdlKeyTable[48] == SDLK_z && kSdlKeyTable[79] == SDLK_BACKSPACE && kSdlKeyTable[80] == 0,
              "runs end where the KeyIds do");

// The three keys of a device that also give LSK, Ok and RSK.
struct SoftKeys {
  int deviceId;  // 0: any other device
  uint16_t lsk, ok, rsk;
};

const SoftKeys kSdlDeviceSoftKeys[] = {
    {9, SDLK_q, SDLK_w, SDLK_e},
    {13, SDLK_HOME, SDLK_z, SDLK_F2},
    {0, SDLK_F1, SDLK_F2, SDLK_F3},
};

const SoftKeys& DeviceSoftKeys() {
  int id = linux_services.HostDeviceGetInt(kDevPropId);
  for (const SoftKeys& row : kSdlDeviceSoftKeys)
    if (row.deviceId == id || row.deviceId == 0) return row;
  return kSdlDeviceSoftKeys[2];
}

// SDL mouse button -> pointer button; the wheel steps are buttons 3 and 4, which may repeat
// their presses; other buttons are button 0.
int PointerButtonOf(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_WHEELUP: return kWheelUpButton;
    case SDL_BUTTON_WHEELDOWN: return kWheelDownButton;
    default: return 0;
  }
}

// Handles one event that may end a paused wait; 0 when the event is not one of those.
int SdlPausedEvent(const SDL_Event* event) {
  switch (event->type) {
    case SDL_ACTIVEEVENT: SdlFocusEvent(event); return 1;
    case SDL_KEYDOWN: SdlKeyMap(event, 1); return 1;
    case SDL_KEYUP: SdlKeyMap(event, 0); return 1;
    case SDL_QUIT: n7qDeviceRequestQuit(); return 1;
    default: return 0;
  }
}

int PauseGoesOn() { return DeviceRunStateGet() == kRunPaused && !n7qDeviceQuitRequested(); }

}  // namespace

int SdlKeyId(int symbol) {
  // Symbol 0 is SDL's unknown key: it would match the empty table rows.
  if (symbol == 0) return 0;
  for (const KeyPair& pair : kSdlKeyPairs)
    if (pair.symbol == symbol) return pair.keyId;
  for (int keyId = 1; keyId < kKeyIdCount; keyId++)
    if (kSdlKeyTable[keyId] == symbol) return keyId;
  return 0;
}

void SdlKeyMap(const SDL_Event* event, int down) {
  int symbol = event->key.keysym.sym;
  int keyId = SdlKeyId(symbol);
  if (keyId) linux_services.KeyEvent(keyId, down);
  if (down) {
    if (symbol == kKeyVolumeUp) linux_services.VolumeKeyPressed(1);
    if (symbol == kKeyVolumeDown) linux_services.VolumeKeyPressed(0);
    if (symbol == kKeyPower) n7qDeviceRequestQuit();
    if (event->key.keysym.unicode) linux_services.KeyboardQueueChar(event->key.keysym.unicode);
  }
  const SoftKeys& soft = DeviceSoftKeys();
  if (symbol == soft.lsk) linux_services.KeyEvent(kKeyLsk, down);
  if (symbol == soft.ok) linux_services.KeyEvent(kKeyOk, down);
  if (symbol == soft.rsk) linux_services.KeyEvent(kKeyRsk, down);
}

void SdlFocusEvent(const SDL_Event* event) {
  // Only minimise and restore count unless every focus change is to pause.
  if (!SdlInputStateGet()->pauseOnLoseFocus && !(event->active.state & SDL_APPACTIVE)) return;
  linux_services.DeviceNotify(event->active.gain ? kNotifyUnpause : kNotifyPause, 0);
}

void SdlEventPump() {
  // The display gone is the window closed.
  if (SdlDisplayGone()) n7qDeviceRequestQuit();
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_ACTIVEEVENT: SdlFocusEvent(&event); break;
      case SDL_KEYDOWN: SdlKeyMap(&event, 1); break;
      case SDL_KEYUP: SdlKeyMap(&event, 0); break;
      case SDL_MOUSEMOTION:
        if (SdlSurfacePresent()) {
          int x = event.motion.x, y = event.motion.y;
          SdlScalePointer(&x, &y);
          linux_services.PointerMotion(x, y, -1);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (SdlSurfacePresent()) {
          int x = event.button.x, y = event.button.y;
          SdlScalePointer(&x, &y);
          linux_services.PointerButton(PointerButtonOf(event.button.button),
                                       event.type == SDL_MOUSEBUTTONDOWN ? 1 : 0, x, y);
        }
        break;
      case SDL_JOYAXISMOTION: SdlJoystickAxis(event.jaxis.axis, event.jaxis.value); break;
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
        if (SdlInputStateGet()->joystickSimulateKeys && event.jbutton.button == 0)
          linux_services.KeyEvent(kKeyOk, event.jbutton.state == SDL_PRESSED ? 1 : 0);
        break;
      case SDL_QUIT: n7qDeviceRequestQuit(); break;
      // A resize keeps the mode; exposes and wake-ups carry nothing. Every other event (a
      // game pad's hat or ball, window-manager messages) is nothing the loader uses: a report
      // would stop the application at each of them.
      default: break;
    }
  }
}

// Called with the application lock released; returns with it taken again.
constexpr Uint32 kPausedPollMs = 10;
void SdlPausedWait(int ms) {
  if (ms != 0) SDL_Delay(ms);
  if (DeviceRunStateGet() != kRunPaused) {
    linux_services.AppLockAcquire();
    return;
  }
  // The event that ends the pause is handled here, outside Yield's work: what it posts waits
  // for the next dispatch instead of running application code inside the sleep.
  int savedDispatch = ThreadDispatchPointExchange(0);
  SDL_Event event;
  int got = 0;
  // Other events are dropped while paused; HostYieldWake's event makes the run state be
  // looked at again (another thread unpaused or asked to quit).
  // Polled as SDL_WaitEvent polls, so that the display gone (which brings no event) is seen
  // too: it ends the pause as closing the window does.
  while (!got && PauseGoesOn()) {
    if (SdlDisplayGone()) {
      event.type = SDL_QUIT;
      got = 1;
    } else if (SDL_PollEvent(&event)) {
      got = event.type == SDL_ACTIVEEVENT || event.type == SDL_KEYDOWN || event.type == SDL_KEYUP ||
            event.type == SDL_QUIT;
    } else {
      SDL_Delay(kPausedPollMs);
    }
  }
  // What the event does runs under the lock like every other piece of runtime work.
  linux_services.AppLockAcquire();
  if (got) SdlPausedEvent(&event);
  ThreadDispatchPointExchange(savedDispatch);
}
