// The device's vibration: the notification LEDs (one of which may be the vibration motor)
// and the shell's vibrate functions.
#pragma once

namespace wce {

enum : UINT { NLED_COUNT_INFO_ID = 0, NLED_SUPPORTS_INFO_ID = 1, NLED_SETTINGS_INFO_ID = 2 };
struct NLED_COUNT_INFO {
  UINT cLeds;
};
struct NLED_SETTINGS_INFO {
  UINT LedNum;
  int32_t OffOnBlink;  // 0 off, 1 on, 2 blinking
  LONG TotalCycleTime;
  LONG OnTime;
  LONG OffTime;
  int32_t MetaCycleOn;
  int32_t MetaCycleOff;
};
static_assert(sizeof(NLED_COUNT_INFO) == 4 && sizeof(NLED_SETTINGS_INFO) == 28);
// NLED_COUNT_INFO_ID fills an NLED_COUNT_INFO.
BOOL NLedGetDeviceInfo(UINT info_id, void* output);
// NLED_SETTINGS_INFO_ID with an NLED_SETTINGS_INFO switches that LED; an LED the device
// does not have fails with ERROR_INVALID_PARAMETER.
BOOL NLedSetDevice(UINT device_id, void* input);

struct VIBRATENOTE {
  BYTE bAmplitude;
  BYTE bFrequency;
  WORD wDuration;
};
enum : DWORD { VIBRATE_INFINITE = 0xFFFFFFFFu };
// Starts the motor (notes may be none: the device's own pattern); S_OK or E_FAIL (the
// COM results of wce/com.h).
HRESULT Vibrate(DWORD note_count, const VIBRATENOTE* notes, BOOL repeat, DWORD timeout);
HRESULT VibrateStop();
// What the motor can do for a capability (1: how many frequencies it has); 0 without one.
int VibrateGetDeviceCaps(int capability);

}  // namespace wce
