// The device's input and vibration parts: the asynchronous key table, the input method's
// escapes, the notification LEDs and the shell's motor with their timelines, the stream
// drivers opened by device name, and the makers' accelerometer drivers over queued samples.

#include <gtest/gtest.h>

#include <string.h>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// The tests set a part's state through the Wince functions, use it through the device's own calls,
// then compare results, last errors and recorded counts. WinceFailCall with 1 makes the next call
// of the named function fail although its arguments are good, which is how the failure paths are
// reached. Tests that measure time hold the clock first, so the differences they check come from
// WinceClockAdvance alone.
class SensorsTest : public WinceTest {};

TEST_F(SensorsTest, AsyncKeyStatesAreWhatTheDeviceHolds) {
  EXPECT_EQ(GetAsyncKeyState(VK_F1), 0) << "all keys up after a reset";
  // 0x8000 is too large for a positive SHORT, so it needs the cast here and again in the
  // comparison: both sides are then -32768.
  WinceSetAsyncKeyState(VK_F1, static_cast<SHORT>(0x8000));
  WinceSetAsyncKeyState(VK_APP3, 1);
  EXPECT_EQ(GetAsyncKeyState(VK_F1), static_cast<SHORT>(0x8000));
  EXPECT_EQ(GetAsyncKeyState(VK_APP3), 1);
  EXPECT_EQ(GetAsyncKeyState(VK_F2), 0);
  // The codes just below and just above the range 0 to 255 read as a key that is up.
  EXPECT_EQ(GetAsyncKeyState(-1), 0);
  EXPECT_EQ(GetAsyncKeyState(256), 0);
  WinceReset();
  EXPECT_EQ(GetAsyncKeyState(VK_F1), 0);
}

// An input context is asked for by window, so a class and a window have to exist before
// ImmGetContext can be called.
TEST_F(SensorsTest, InputMethodEscapesNeedAKnownContext) {
  WNDCLASSW c = {};
  c.lpfnWndProc = DefWindowProcW;
  c.lpszClassName = u"w";
  ASSERT_NE(RegisterClassW(&c), 0);
  HWND w = CreateWindowExW(0, u"w", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HIMC context = ImmGetContext(w);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(ImmEscape(nullptr, context, IME_ESC_PRIVATE_FIRST, nullptr), 1);
  // A made-up handle, not the one ImmGetContext gave. The last error shows that the handle was the
  // reason for the 0.
  EXPECT_EQ(ImmEscape(nullptr, reinterpret_cast<HIMC>(uintptr_t{0x99}), IME_ESC_PRIVATE_FIRST, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Refused calls count too: one accepted and one refused make 2.
  EXPECT_EQ(WinceCallsOf("ImmEscape"), 2);
  WinceFailCall("ImmEscape", 1, ERROR_GEN_FAILURE);
  // The arguments are those of the accepted call above, so this 0 can only come from the armed
  // failure.
  EXPECT_EQ(ImmEscape(nullptr, context, IME_ESC_PRIVATE_FIRST, nullptr), 0);
  DestroyWindow(w);
}

TEST_F(SensorsTest, LedsSwitchOnTheTimeline) {
  // Starts at 99 so that the 2 read back must have been written by the call.
  NLED_COUNT_INFO count{99};
  ASSERT_TRUE(NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count));
  EXPECT_EQ(count.cLeds, 2u) << "the default device: a notification LED and the vibrator";
  WinceSetLedCount(3);
  ASSERT_TRUE(NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count));
  EXPECT_EQ(count.cLeds, 3u);
  // The buffer is as good as before; it is the other query id that is refused.
  EXPECT_FALSE(NLedGetDeviceInfo(NLED_SUPPORTS_INFO_ID, &count));
  // Held before the first switch, so that the two time stamps differ by exactly the 300 ms
  // advanced below, without the test's own running time.
  WinceClockHold();
  NLED_SETTINGS_INFO s{};
  // Three LEDs are numbered 0 to 2, so 2 is the last number accepted and 3, tried further down,
  // the first refused.
  s.LedNum = 2;
  s.OffOnBlink = 1;
  ASSERT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &s));
  WinceClockAdvance(300);
  s.OffOnBlink = 0;
  ASSERT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &s));
  ASSERT_EQ(WinceSwitchChanges(2), 2);
  // The second argument counts a LED's changes from the oldest: 0 is the switch on, 1 the switch
  // off.
  WinceSwitchChange on = WinceSwitchChangeAt(2, 0), off = WinceSwitchChangeAt(2, 1);
  EXPECT_EQ(on.state, 1);
  EXPECT_EQ(off.state, 0);
  EXPECT_EQ(off.ms - on.ms, 300u);
  // Changes are kept for each LED apart: the two made on LED 2 do not show up on LED 0.
  EXPECT_EQ(WinceSwitchChanges(0), 0);
  // An LED the device lacks, a bad state, another request: refused and not recorded.
  s.LedNum = 3;
  EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &s));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // LED 1 exists, so the next three refusals have other causes: the state 3, then the wrong
  // request with a good state, then the armed failure. Its count of changes is still 0 after them.
  s.LedNum = 1;
  s.OffOnBlink = 3;
  EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &s));
  s.OffOnBlink = 1;
  EXPECT_FALSE(NLedSetDevice(NLED_COUNT_INFO_ID, &s));
  WinceFailCall("NLedSetDevice", 1, ERROR_GEN_FAILURE);
  EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &s));
  EXPECT_EQ(WinceSwitchChanges(1), 0);
  WinceFailCall("NLedGetDeviceInfo", 1, ERROR_GEN_FAILURE);
  EXPECT_FALSE(NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count));
}

TEST_F(SensorsTest, TheShellMotorStartsAndStops) {
  EXPECT_EQ(VibrateGetDeviceCaps(1), 1) << "the default device's motor";
  // The value set here is what the query returns, first 0 and then 2, whatever the default was.
  WinceSetVibrateCaps(0);
  EXPECT_EQ(VibrateGetDeviceCaps(1), 0);
  WinceSetVibrateCaps(2);
  EXPECT_EQ(VibrateGetDeviceCaps(1), 2);
  WinceClockHold();
  EXPECT_EQ(Vibrate(0, nullptr, TRUE, VIBRATE_INFINITE), S_OK);
  WinceClockAdvance(40);
  EXPECT_EQ(VibrateStop(), S_OK);
  // The motor shares the LEDs' record of changes under the number -1. One start and one stop make
  // two entries, 40 ms apart.
  ASSERT_EQ(WinceSwitchChanges(-1), 2);
  EXPECT_EQ(WinceSwitchChangeAt(-1, 0).state, 1);
  EXPECT_EQ(WinceSwitchChangeAt(-1, 1).state, 0);
  EXPECT_EQ(WinceSwitchChangeAt(-1, 1).ms - WinceSwitchChangeAt(-1, 0).ms, 40u);
  // A null note array is fine with a count of 0, as above, but not with a count of 2.
  EXPECT_EQ(Vibrate(2, nullptr, TRUE, VIBRATE_INFINITE), E_FAIL) << "notes promised, none given";
  WinceFailCall("Vibrate", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(Vibrate(0, nullptr, TRUE, VIBRATE_INFINITE), E_FAIL);
  // Still only the start and stop from above: neither the refused call nor the failed one added a
  // change.
  EXPECT_EQ(WinceSwitchChanges(-1), 2);
}

// A driver that answers control 7 with its context's byte, anything else with error 50.
BOOL ByteDriver(void* context, DWORD code, const void*, DWORD, void* out, DWORD out_size, DWORD* returned,
                DWORD* error) {
  // The size is checked before the byte is written, so a control 7 without room for one byte also
  // ends with error 50 and leaves the buffer alone.
  if (code != 7 || out_size < 1) {
    *error = 50;
    // The code left in *error becomes the caller's last error, as control 8 shows in the next
    // test.
    return FALSE;
  }
  *static_cast<BYTE*>(out) = *static_cast<BYTE*>(context);
  *returned = 1;
  return TRUE;
}

TEST_F(SensorsTest, StreamDriversOpenByDeviceName) {
  // The driver reads this byte through the address given at registration, so it has to live as
  // long as the driver may be called. Being static, it does.
  static BYTE value = 0x5A;
  EXPECT_EQ(CreateFileW(u"TST1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  WinceDeviceFileRegister(u"TST1:", &ByteDriver, &value);
  HANDLE h = CreateFileW(u"tst1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "device names fold case";
  BYTE out = 0;
  DWORD returned = 0;
  uint32_t in = 0;
  EXPECT_TRUE(DeviceIoControl(h, 7, &in, 4, &out, 1, &returned, nullptr));
  EXPECT_EQ(out, 0x5A);
  EXPECT_EQ(returned, 1u);
  EXPECT_FALSE(DeviceIoControl(h, 8, &in, 4, &out, 1, &returned, nullptr));
  EXPECT_EQ(GetLastError(), 50u);
  WinceFailCall("DeviceIoControl", 1, ERROR_GEN_FAILURE);
  EXPECT_FALSE(DeviceIoControl(h, 7, &in, 4, &out, 1, &returned, nullptr));
  // A removed driver leaves the open handle harmless.
  WinceDeviceFileRemove(u"TST1:");
  // The handle is still open here, so the error is about the missing driver. Once the handle is
  // closed, the same call reports an invalid handle instead.
  EXPECT_FALSE(DeviceIoControl(h, 7, &in, 4, &out, 1, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(DeviceIoControl(h, 7, &in, 4, &out, 1, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The counts can still be read after the driver is removed. Five controls were sent and three
  // are counted: the answered one, the one refused with error 50 and the one sent after the
  // removal. The open tried before the registration is not counted either.
  WinceDeviceFileCounts c = WinceDeviceFileCountsOf(u"TST1:");
  EXPECT_EQ(c.opens, 1);
  EXPECT_EQ(c.closes, 1);
  EXPECT_EQ(c.controls, 3) << "the failed call never reached the driver";
  EXPECT_EQ(CreateFileW(u"TST1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

// Returns the number of bytes the driver reported, or 0 if the call failed. A call that succeeds
// with no bytes looks the same as a failure.
uint32_t Control(HANDLE h, DWORD code, void* out, DWORD size) {
  uint32_t in = 0;
  DWORD returned = 0;
  return DeviceIoControl(h, code, &in, 4, out, size, &returned, nullptr) ? returned : 0;
}

TEST_F(SensorsTest, TheSerialSensorProbesAndReadsQueuedSamples) {
  EXPECT_EQ(CreateFileW(u"ACS1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  WinceSensorsInstall(kWinceSensorSerial, nullptr);
  HANDLE h = CreateFileW(u"ACS1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  uint32_t answer = 0;
  // Only the size of this answer is checked, not its value.
  EXPECT_EQ(Control(h, 0x44E, &answer, 4), 4u);
  // Both samples are queued before the first read, so the reads below also show that they come out
  // oldest first.
  WinceSensorQueue(kWinceSensorSerial, 1, -2, 3);
  WinceSensorQueue(kWinceSensorSerial, 4, 5, 6);
  int32_t d[3] = {};
  EXPECT_EQ(Control(h, 0x3F7, d, 12), 12u);
  // Folds the three axes into one number: 1 * 100 - 2 * 10 + 3 = 83. A lost sign on the second
  // axis would give 123.
  EXPECT_EQ(d[0] * 100 + d[1] * 10 + d[2], 100 - 20 + 3);
  EXPECT_EQ(Control(h, 0x3F7, d, 12), 12u);
  EXPECT_EQ(d[2], 6);
  EXPECT_EQ(Control(h, 0x3F7, d, 12), 12u);
  EXPECT_EQ(d[2], 6) << "an empty queue gives the last sample again";
  // A sample is three 32-bit numbers, 12 bytes. With room for 8 the answer is no bytes, not two of
  // the axes.
  EXPECT_EQ(Control(h, 0x3F7, d, 8), 0u) << "too small for a sample";
  EXPECT_EQ(Control(h, 0x123, d, 12), 0u);
  CloseHandle(h);
  WinceSensorCounts c = WinceSensorCountsOf(kWinceSensorSerial);
  EXPECT_EQ(c.opens, 1) << "probes";
  // The repeated sample counts as a read. The control 0x44E, the read with too little room and the
  // unknown control do not.
  EXPECT_EQ(c.reads, 3);
}

TEST_F(SensorsTest, LibraryDoublesReadTheirQueues) {
  EXPECT_NE(WinceSensorEntry(kWinceSensorSmi, "SmiAccelerometerGetVector"), nullptr) << "the default device's";
  // An install replaces the set that was there, so a mask of 0 takes away even the default
  // device's library.
  WinceSensorsInstall(0, nullptr);
  EXPECT_EQ(WinceSensorEntry(kWinceSensorSmi, "SmiAccelerometerGetVector"), nullptr) << "nothing installed";
  // The list of entries to leave out ends with a null pointer. It lets a library be present while
  // one of its functions is missing.
  const char* const omitted[] = {"HTCSensorClose", nullptr};
  WinceSensorsInstall(kWinceSensorSmi | kWinceSensorHtc | kWinceSensorAxcon, omitted);
  EXPECT_EQ(WinceSensorEntry(kWinceSensorHtc, "HTCSensorClose"), nullptr);
  // The lookup goes by library and name together: HTCSensorOpen is found below, but only under its
  // own library.
  EXPECT_EQ(WinceSensorEntry(kWinceSensorSmi, "HTCSensorOpen"), nullptr) << "another library's entry";

  // The signature is supplied by this cast and not checked by the compiler, so it must match the
  // double's real one.
  auto smi = reinterpret_cast<int (*)(float*)>(WinceSensorEntry(kWinceSensorSmi, "SmiAccelerometerGetVector"));
  ASSERT_NE(smi, nullptr);
  // These values are exact in a float, so they can be compared for equality.
  WinceSensorQueueVector(0.5f, 0.25f, -1.0f);
  float v[3] = {};
  EXPECT_EQ(smi(v), 0);
  EXPECT_EQ(v[0], 0.5f);
  EXPECT_EQ(v[2], -1.0f);
  WinceFailCall("SmiAccelerometerGetVector", 1, ERROR_GEN_FAILURE);
  EXPECT_NE(smi(v), 0);

  auto open = reinterpret_cast<HANDLE (*)(DWORD)>(WinceSensorEntry(kWinceSensorHtc, "HTCSensorOpen"));
  auto data = reinterpret_cast<DWORD (*)(HANDLE, void*)>(WinceSensorEntry(kWinceSensorHtc, "HTCSensorGetDataOutput"));
  HANDLE sensor = open(1);
  ASSERT_NE(sensor, nullptr);
  WinceSensorQueue(kWinceSensorHtc, 7, -8, 9);
  // This sensor gives three 16-bit numbers, where the serial one gives 32-bit ones. The array is
  // used again for TSGetAcceleration.
  int16_t s[3] = {};
  EXPECT_EQ(data(sensor, s), 0u);
  EXPECT_EQ(s[0], 7);
  EXPECT_EQ(s[1], -8);
  WinceFailCall("HTCSensorOpen", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(open(1), nullptr);

  auto reg = reinterpret_cast<int (*)(HINSTANCE, DWORD, HANDLE*)>(WinceSensorEntry(kWinceSensorAxcon, "TSRegisterAcceleration"));
  auto get = reinterpret_cast<int (*)(HANDLE, void*)>(WinceSensorEntry(kWinceSensorAxcon, "TSGetAcceleration"));
  auto dereg = reinterpret_cast<int (*)(HANDLE)>(WinceSensorEntry(kWinceSensorAxcon, "TSDeregisterAcceleration"));
  HANDLE r = nullptr;
  // The 50 passed here is the cycle time that comes back as cycleMs in the counts, and r receives
  // the handle that the later calls need.
  EXPECT_EQ(reg(nullptr, 50, &r), 0);
  WinceSensorQueue(kWinceSensorAxcon, 1, 2, 3);
  EXPECT_EQ(get(r, s), 0);
  EXPECT_EQ(s[2], 3);
  EXPECT_NE(get(nullptr, s), 0) << "no registration, no data";
  EXPECT_EQ(dereg(r), 0);
  WinceSensorCounts ax = WinceSensorCountsOf(kWinceSensorAxcon);
  EXPECT_EQ(ax.registers, 1);
  EXPECT_EQ(ax.deregisters, 1);
  EXPECT_EQ(ax.cycleMs, 50u);
  // HTCSensorOpen was called twice, but the open that was made to fail is not counted.
  EXPECT_EQ(WinceSensorCountsOf(kWinceSensorHtc).opens, 1);
}

}  // namespace
