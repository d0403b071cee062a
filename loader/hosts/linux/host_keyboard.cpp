// Keyboard roles of loader_linux: console keys read from the tty in raw mode (the console
// given back at exit) and each device's default keys for the abstract keys. The window's
// keys arrive through the SDL event pump (sdl_events.cpp).
#include "host/host_keyboard.h"

#include "host/host_device.h"
#include "host/host_timer.h"
#include "host/host_upcalls.h"
#include "key_ids.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "sdl_host.h"
#include "linux_services.h"

namespace {

enum : int {
  kAbsKeyCount = kKeyAbsLast - kKeyAbsFirst + 1,
  kAnyOtherDevice = -1,
  kDeviceIdWithAlphaKeys = 15,
  kDeviceIdWithEventDevice = 4,
};

// The real key of each abstract key 200-210 when no setting names one, by device id.
struct AbsKeyDefaults {
  int deviceId;
  uint8_t keys[kAbsKeyCount];
};
const AbsKeyDefaults kAbsKeyDefaults[] = {
    {5, {15, 17, 14, 16, 11, 9, 10, 12, 78, 72, 73}},
    {9, {23, 41, 26, 28, 10, 12, 9, 11, 46, 48, 25}},
    {4, {14, 15, 16, 17, 10, 12, 9, 11, 78, 72, 73}},
    {kAnyOtherDevice, {14, 15, 16, 17, 10, 12, 9, 11, 78, 0, 0}},
};

// ---- Console keys ----
constexpr char kTtyPath[] = "/dev/tty0";
constexpr char kEventDevicePath[] = "/dev/input/event0";
enum : int {
  kTtyReadBytes = 32,
  kTtyReadIntervalMs = 21,  // a key pressed on the console lasts until the next read
  kTtyKeyBytes = 127,       // bytes 127 and above are no key
  kTtyQuitByte = 3,         // Ctrl-C
};

struct TtyKeyTable {
  uint8_t keys[kTtyKeyBytes];
};

constexpr TtyKeyTable MakeTtyKeyTable() {
  TtyKeyTable t{};
  for (int c = 'a'; c <= 'z'; c++) t.keys[c] = static_cast<uint8_t>(kKeyLetterA + c - 'a');
  for (int c = '0'; c <= '9'; c++) t.keys[c] = static_cast<uint8_t>(kKeyDigit0 + c - '0');
  t.keys[8] = kKeyBackspace;
  t.keys[13] = kKeyEnter;
  t.keys[27] = kKeyEsc;
  t.keys[' '] = kKeySpace;
  t.keys['#'] = kKeyHash;
  t.keys['*'] = kKeyStar;
  t.keys[','] = kKeyLeft;
  t.keys['.'] = kKeyRight;
  t.keys['c'] = kKeyRsk;
  t.keys['k'] = kKeyDown;
  t.keys['l'] = kKeyUp;
  t.keys['s'] = kKeyOk;
  t.keys['z'] = kKeyLsk;
  return t;
}
constexpr TtyKeyTable kTtyKeys = MakeTtyKeyTable();

struct TtyKeyboardState {
  int tty;              // -1 while closed
  termios savedTerminal;
  int savedKeyboardMode;
  int eventDevice;      // -1 while closed
  uint8_t restored;     // the console was given back (once per opening)
  uint8_t exitHookSet;
  uint8_t timed;        // a first poll recorded the time
  uint8_t lastBytes[kTtyReadBytes];
  int lastCount;
  int64_t lastReadMs;
};

TtyKeyboardState tty_state = {-1, {}, 0, -1, 0, 0, 0, {}, 0, 0};

int TtyKey(uint8_t byte) { return byte < kTtyKeyBytes ? kTtyKeys.keys[byte] : 0; }

void TtyRestoreAtExit() { HostKeyboardTerminate(); }

// Raw mode: bytes arrive one by one, unechoed, and Ctrl-C is byte 3 rather than a signal.
void TtyOpen() {
  int fd = open(kTtyPath, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  // Not a terminal: nothing to read keys from, nothing to give back.
  if (tcgetattr(fd, &tty_state.savedTerminal) != 0) {
    close(fd);
    return;
  }
  tty_state.tty = fd;
  tty_state.restored = 0;
  tty_state.timed = 0;
  tty_state.lastCount = 0;
  if (ioctl(fd, KDGKBMODE, &tty_state.savedKeyboardMode) != 0) tty_state.savedKeyboardMode = K_XLATE;
  ioctl(fd, KDSETMODE, KD_GRAPHICS);
  termios raw = tty_state.savedTerminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | ECHO);
  tcsetattr(fd, TCSAFLUSH, &raw);
  if (!tty_state.exitHookSet) {
    tty_state.exitHookSet = 1;
    atexit(TtyRestoreAtExit);
  }
}

void TtyKeyboardRead() {
  if (tty_state.tty < 0) return;
  int64_t now = linux_services.HostTimerGetTicks();
  if (!tty_state.timed) {
    tty_state.timed = 1;
    tty_state.lastReadMs = now;
    return;
  }
  // The tick counter is 32 bits wide: the time since the last read is taken modulo 2^32,
  // so that keys are read on once it wraps.
  if (static_cast<uint32_t>(now - tty_state.lastReadMs) < static_cast<uint32_t>(kTtyReadIntervalMs)) return;
  for (int i = 0; i < tty_state.lastCount; i++) {
    int key = TtyKey(tty_state.lastBytes[i]);
    if (key) linux_services.KeyEvent(key, 0);
  }
  ssize_t n = read(tty_state.tty, tty_state.lastBytes, sizeof tty_state.lastBytes);
  tty_state.lastCount = n > 0 ? static_cast<int>(n) : 0;
  for (int i = 0; i < tty_state.lastCount; i++) {
    uint8_t byte = tty_state.lastBytes[i];
    if (byte == kTtyQuitByte) {
      n7qDeviceRequestQuit();
      continue;
    }
    int key = TtyKey(byte);
    if (key) linux_services.KeyEvent(key, 1);
  }
  tty_state.lastReadMs = now;
}

}  // namespace

int HostKeyboardInit() {
  if (linux_services.HostDeviceGetInt(kDevPropId) == kDeviceIdWithEventDevice) {
    // Opened for the device's sake; nothing reads it.
    tty_state.eventDevice = open(kEventDevicePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (tty_state.eventDevice < 0) {
      linux_services.ReportError("Warning: Unable to open input device: %s", kEventDevicePath);
      DebugBreakIfAttached();
    }
  }
  TtyOpen();
  // The dialog waits for a key: only where one can reach it (a window or the console).
  if (SdlSurfacePresent() || tty_state.tty >= 0) linux_services.DebugSetMessageHook(ErrorDialogHook);
  return 0;
}

void HostKeyboardTerminate() {
  if (tty_state.eventDevice >= 0) {
    close(tty_state.eventDevice);
    tty_state.eventDevice = -1;
  }
  if (tty_state.restored || tty_state.tty < 0) return;
  tty_state.restored = 1;
  ioctl(tty_state.tty, KDSETMODE, KD_TEXT);
  ioctl(tty_state.tty, KDSKBMODE, tty_state.savedKeyboardMode);
  tcsetattr(tty_state.tty, TCSAFLUSH, &tty_state.savedTerminal);
  close(tty_state.tty);
  tty_state.tty = -1;
}

void HostKeyboardPoll() { TtyKeyboardRead(); }

int HostKeyboardGetInt(int property) {
  switch (property) {
    case kKeyboardPropKeypad:
    case kKeyboardPropDirection: return 1;
    case kKeyboardPropAlpha: return linux_services.HostDeviceGetInt(kDevPropId) == kDeviceIdWithAlphaKeys ? 1 : 0;
    case kKeyboardPropDpadSteps: return 0;
    default:
      SetError(kErrKeyboard, kInputErrBadArgument, kErrorLevelRejected);
      return -1;
  }
}

int HostKeyboardSetInt(int, int) {
  SetError(kErrKeyboard, kInputErrBadArgument, kErrorLevelRejected);
  return 1;
}

int HostKeyboardGetKeyName(char* buffer, int keyId, int terminate) {
  return KeyDisplayName(buffer, keyId, terminate);
}

int HostKeyboardDefaultAbsKey(int abstractKey) {
  int index = abstractKey - kKeyAbsFirst;
  if (index < 0 || index >= kAbsKeyCount) return kKeyLsk;
  int id = linux_services.HostDeviceGetInt(kDevPropId);
  for (const AbsKeyDefaults& row : kAbsKeyDefaults) {
    if (row.deviceId != id && row.deviceId != kAnyOtherDevice) continue;
    // The other devices' soft keys follow which side soft key B is on.
    if (row.deviceId == kAnyOtherDevice && abstractKey >= kKeyAbsAsk) {
      int rskValue = abstractKey == kKeyAbsAsk ? 1 : 0;
      return linux_services.HostDeviceGetInt(kDevPropSoftKeyBLeft) == rskValue ? kKeyRsk : kKeyLsk;
    }
    return row.keys[index];
  }
  return kKeyLsk;
}
