// The notification LEDs and the shell's vibration motor: each switch of one is kept with the
// clock's time, so a test sees when a vibration started and ended.

#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Shares the number space of the LEDs, whose indexes start at 0, so the motor can't collide with
// one.
enum : int { kMotor = -1 };

// Read and changed with the layer lock held. WinceSetLedCount keeps leds at exactly led_count
// entries, one history for each LED.
struct VibrationState {
  int led_count = 0;
  int caps = 0;
  std::vector<std::vector<WinceSwitchChange>> leds;
  std::vector<WinceSwitchChange> motor;
};
VibrationState vs;

// Returns null for an LED that does not exist. The pointer leads into vs, so it holds only while
// the lock is kept: a reset or a new LED count may free the list.
std::vector<WinceSwitchChange>* ChangesOf(int led) {
  if (led == kMotor) return &vs.motor;
  if (led < 0 || led >= static_cast<int>(vs.leds.size())) return nullptr;
  return &vs.leds[static_cast<size_t>(led)];
}

void Record(int led, int32_t state) {
  std::vector<WinceSwitchChange>* c = ChangesOf(led);
  // Microseconds become whole milliseconds, rounded down: 2500999 is kept as 2500.
  if (c != nullptr) c->push_back(WinceSwitchChange{state, ClockNowUs() / 1000});
}

}  // namespace

void VibrationReset() {
  LayerLock();
  vs = VibrationState{};
  LayerUnlock();
}

BOOL NLedGetDeviceInfo(UINT info_id, void* output) {
  if (CallFails("NLedGetDeviceInfo", {info_id, Arg(output)})) return FALSE;
  if (info_id != NLED_COUNT_INFO_ID || output == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  LayerLock();
  static_cast<NLED_COUNT_INFO*>(output)->cLeds = static_cast<UINT>(vs.led_count);
  LayerUnlock();
  return TRUE;
}

BOOL NLedSetDevice(UINT device_id, void* input) {
  const NLED_SETTINGS_INFO* s = static_cast<const NLED_SETTINGS_INFO*>(input);
  // The failure hook runs before the arguments are checked, so a null input has to be passed on as
  // zeros here.
  if (CallFails("NLedSetDevice", {device_id, s ? s->LedNum : 0u, s ? static_cast<uint32_t>(s->OffOnBlink) : 0u})) {
    return FALSE;
  }
  if (device_id != NLED_SETTINGS_INFO_ID || s == nullptr || s->OffOnBlink < 0 || s->OffOnBlink > 2) {
    return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  }
  LayerLock();
  // An unsigned comparison: with a count of 2 only LEDs 0 and 1 pass, and with 0 none does.
  bool known = s->LedNum < static_cast<UINT>(vs.led_count);
  if (known) Record(static_cast<int>(s->LedNum), s->OffOnBlink);
  LayerUnlock();
  if (!known) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return TRUE;
}

HRESULT Vibrate(DWORD note_count, const VIBRATENOTE* notes, BOOL repeat, DWORD timeout) {
  if (CallFails("Vibrate", {note_count, Arg(notes), static_cast<uint32_t>(repeat), timeout})) return E_FAIL;
  if (note_count != 0 && notes == nullptr) return E_FAIL;
  LayerLock();
  // Only the switching on is recorded. The notes, repeat and timeout start no timer, so the
  // matching 0 comes from VibrateStop alone.
  Record(kMotor, 1);
  LayerUnlock();
  return S_OK;
}

HRESULT VibrateStop() {
  if (CallFails("VibrateStop")) return E_FAIL;
  LayerLock();
  Record(kMotor, 0);
  LayerUnlock();
  return S_OK;
}

int VibrateGetDeviceCaps(int capability) {
  if (CallFails("VibrateGetDeviceCaps", {static_cast<uint32_t>(capability)})) return 0;
  LayerLock();
  // One answer serves whichever capability is asked for.
  int answer = vs.caps;
  LayerUnlock();
  return answer;
}

void WinceSetLedCount(int count) {
  LayerLock();
  vs.led_count = count < 0 ? 0 : count;
  // Shrinking discards the histories of the LEDs removed; growing keeps the present ones and adds
  // empty ones.
  vs.leds.resize(static_cast<size_t>(vs.led_count));
  LayerUnlock();
}

void WinceSetVibrateCaps(int answer) {
  LayerLock();
  vs.caps = answer;
  LayerUnlock();
}

int WinceSwitchChanges(int led) {
  LayerLock();
  std::vector<WinceSwitchChange>* c = ChangesOf(led);
  int n = c ? static_cast<int>(c->size()) : 0;
  LayerUnlock();
  return n;
}

WinceSwitchChange WinceSwitchChangeAt(int led, int index) {
  LayerLock();
  std::vector<WinceSwitchChange>* c = ChangesOf(led);
  // The answer for an unknown LED or index. Recorded states are 0 to 2, so -1 can't be mistaken
  // for one.
  WinceSwitchChange out{-1, 0};
  if (c != nullptr && index >= 0 && index < static_cast<int>(c->size())) out = (*c)[static_cast<size_t>(index)];
  LayerUnlock();
  return out;
}

}  // namespace wce
