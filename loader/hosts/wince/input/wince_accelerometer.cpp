// The accelerometer host: the probe of the makers' drivers, the start and stop each needs,
// and the rate-limited read that feeds the Accelerometer module.
#include "input/wince_accelerometer.h"

#include <string.h>

#include "host/host_library.h"
#include "host/host_upcalls.h"
#include "wince_api.h"
#include "program/wince_entry.h"
#include "display/wince_display.h"

namespace {

// Picks one motion sensor at init and feeds its samples to the Accelerometer module. The shared
// state is accel: a successful probe fills in the kind and, for a library source, its entry
// points; start opens or registers the sensor where the source needs it, and ReadSample then
// switches on the kind. Samples go through Feed, which clamps the axes and adds the quarter turns.
// Stop gives back the handle or registration but keeps the library, so start can follow again;
// terminate stops first, then closes the library.
enum : int { kErrBadArgument = 1, kDataBytes = 64 };
enum : wce::DWORD { kSerialProbe = 0x44E, kSerialRead = 0x3F7, kHtcTiltSensor = 1 };
constexpr int64_t kAxisMax = INT32_MAX;

typedef int (*SmiGetVectorFn)(float* vector);
typedef wce::HANDLE (*HtcOpenFn)(wce::DWORD sensor);
typedef wce::DWORD (*HtcDataFn)(wce::HANDLE sensor, void* data);
typedef wce::DWORD (*HtcCloseFn)(wce::HANDLE sensor);
typedef int (*AxconRegisterFn)(wce::HINSTANCE instance, wce::DWORD cycleMs, wce::HANDLE* registration);
typedef int (*AxconGetFn)(wce::HANDLE registration, void* data);
typedef int (*AxconDeregisterFn)(wce::HANDLE registration);

// Kept from the module's init to its stop; zeroed at both ends and when no source is found.
struct AccelerometerHostState {
  void* library;  // the sensor library kept open, null for the serial source
  wce::HANDLE sensorHandle;
  wce::HANDLE registration;
  // Means something only while found is set: the zeroed value equals kSensorHtc.
  int32_t kind;
  uint8_t found;
  uint8_t selfOrientation;
  int64_t lastPollTime;  // 0 before the first rate-limited read
  // Least time between two polled reads, and also the cycle handed to Axcon when registering.
  int32_t cycleTime;
  uint8_t rateLimited;
  uint8_t started;
  SmiGetVectorFn smiGetVector;
  HtcOpenFn htcOpen;
  HtcDataFn htcData;
  HtcCloseFn htcClose;
  AxconRegisterFn axconRegister;
  AxconGetFn axconGet;
  AxconDeregisterFn axconDeregister;
};
AccelerometerHostState accel;

// Loaded by full path: a bare name is looked for first in the executable's folder, which is
// the application's writable ram:// drive.
void* LibraryLoad(const char* path, const char* const* names, void** entries, int count) {
  // All or nothing: one missing entry point closes the library again, so a caller may use the
  // entries only when the result is not null.
  void* library = HostLibraryOpen(path);
  if (!library) return nullptr;
  for (int i = 0; i < count; ++i) {
    entries[i] = HostLibrarySymbol(library, names[i]);
    if (!entries[i]) {
      HostLibraryClose(library);
      return nullptr;
    }
  }
  return library;
}

template <typename Fn>
Fn As(void* entry) {
  return reinterpret_cast<Fn>(entry);
}

bool ProbeSmi() {
  const char* const names[] = {"SmiAccelerometerGetVector"};
  void* entries[1];
  accel.library = LibraryLoad("\\Windows\\SmiSensorServer_1.dll", names, entries, 1);
  if (!accel.library) return false;
  accel.smiGetVector = As<SmiGetVectorFn>(entries[0]);
  accel.kind = kSensorSmi;
  return true;
}

bool ProbeHtc() {
  // The entries come back in the order of these names, with close before data, unlike the order of
  // the state's fields.
  const char* const names[] = {"HTCSensorOpen", "HTCSensorClose", "HTCSensorGetDataOutput"};
  void* entries[3];
  accel.library = LibraryLoad("\\Windows\\HTCSensorSDK.dll", names, entries, 3);
  if (!accel.library) return false;
  accel.htcOpen = As<HtcOpenFn>(entries[0]);
  accel.htcClose = As<HtcCloseFn>(entries[1]);
  accel.htcData = As<HtcDataFn>(entries[2]);
  accel.kind = kSensorHtc;
  return true;
}

bool ProbeAxcon() {
  const char* const names[] = {"TSRegisterAcceleration", "TSDeregisterAcceleration", "TSGetAcceleration"};
  void* entries[3];
  accel.library = LibraryLoad("\\Windows\\Axcon.dll", names, entries, 3);
  if (!accel.library) return false;
  accel.axconRegister = As<AxconRegisterFn>(entries[0]);
  accel.axconDeregister = As<AxconDeregisterFn>(entries[1]);
  accel.axconGet = As<AxconGetFn>(entries[2]);
  accel.kind = kSensorAxcon;
  accel.rateLimited = 0;  // it delivers at the cycle it was registered with
  return true;
}

// One control of the serial sensor, opened and closed around it.
bool SerialControl(wce::DWORD code, void* out, wce::DWORD outSize) {
  wce::HANDLE device = wce::CreateFileW(u"ACS1:", 0, 0, nullptr, wce::OPEN_EXISTING, 0, nullptr);
  if (device == wce::INVALID_HANDLE_VALUE) return false;
  uint32_t in = 0;
  wce::DWORD returned = 0;
  bool ok = wce::DeviceIoControl(device, code, &in, sizeof in, out, outSize, &returned, nullptr) != wce::FALSE;
  wce::CloseHandle(device);
  return ok;
}

bool ProbeSerial() {
  if (ConfigGetIntDefault("UseAccelerometerOnCOM", 1) == 0) return false;
  // Only the success of the control counts here; the answer itself is not looked at.
  uint32_t answer = 0;
  if (!SerialControl(kSerialProbe, &answer, sizeof answer)) return false;
  accel.kind = kSensorSerial;
  return true;
}

// The range is symmetric, so INT32_MIN never comes out: -3 * -2147483648 = 6442450944 is held at
// 2147483647.
int32_t Saturated(int64_t v) { return static_cast<int32_t>(v > kAxisMax ? kAxisMax : v < -kAxisMax ? -kAxisMax : v); }

// Thousandths of g toward zero; a driver's value beyond the axis range (or not a number)
// is held at the range's end (or 0) rather than converted undefined.
int32_t MilliG(float g) {
  float v = 1000.0f * g;
  // Only a NaN differs from itself. It would fail both range tests below and reach the cast, so it
  // is caught first.
  if (!(v == v)) return 0;
  // 2147483520 is the largest float below 2^31, so whatever passes both tests fits an int32_t; 0.5
  // g gives 500.
  if (v >= 2147483520.0f) return static_cast<int32_t>(kAxisMax);
  if (v <= -2147483520.0f) return static_cast<int32_t>(-kAxisMax);
  return static_cast<int32_t>(v);
}

// The index counts 16-bit values, not bytes: index 2 reads bytes 4 and 5. The copy avoids an
// unaligned or wrongly typed access.
int16_t Short(const uint8_t* data, int index) {
  int16_t v;
  memcpy(&v, data + 2 * index, sizeof v);
  return v;
}

// Takes 64-bit values so that callers can negate or scale before the clamp; the turns are decided
// on the clamped axes.
void Feed(int64_t x, int64_t y, int64_t z) {
  int32_t fx = Saturated(x), fy = Saturated(y), fz = Saturated(z);
  AccelerometerFeedTurned(fx, fy, fz, AccelerometerHostTurns(DisplayPanelTurn(), accel.selfOrientation, fx, fy));
}

// One sample from the source, fed; a failed read feeds nothing.
void ReadSample() {
  switch (accel.kind) {
    case kSensorSmi: {
      float v[3] = {0, 0, 0};
      if (accel.smiGetVector(v) != 0) return;
      Feed(MilliG(v[0]), -static_cast<int64_t>(MilliG(v[1])), -static_cast<int64_t>(MilliG(v[2])));
      return;
    }
    case kSensorHtc: {
      if (!accel.sensorHandle) return;
      uint8_t data[kDataBytes] = {};
      accel.htcData(accel.sensorHandle, data);
      Feed(Short(data, 0), -Short(data, 1), Short(data, 2));
      return;
    }
    case kSensorAxcon: {
      uint8_t data[kDataBytes] = {};
      if (accel.axconGet(accel.registration, data) != 0) return;
      // This source has its first two axes swapped: shorts 100, 200, -1000 are fed as 200, -100,
      // 1000.
      Feed(Short(data, 1), -Short(data, 0), -Short(data, 2));
      return;
    }
    case kSensorSerial: {
      int32_t d[3] = {0, 0, 0};
      if (!SerialControl(kSerialRead, d, sizeof d)) return;
      // Widened before the multiplication, as three times a large 32-bit reading would overflow;
      // readings 100, -200, 300 are fed as 600, 300, -900.
      Feed(-3 * static_cast<int64_t>(d[1]), 3 * static_cast<int64_t>(d[0]), -3 * static_cast<int64_t>(d[2]));
      return;
    }
    default: return;
  }
}

}  // namespace

// With selfOrientation set, panel turn 0 and y = 500 give 2, while y = 0 keeps 0. Panel turns
// other than 0 and 1 pass through unchanged.
int AccelerometerHostTurns(int panelTurn, int selfOrientation, int x, int y) {
  if (selfOrientation && panelTurn == 0 && y > 0) return 2;
  if (selfOrientation && panelTurn == 1 && x > 0) return 3;
  return panelTurn;
}

int AccelerometerSourceKind() { return accel.found ? accel.kind : -1; }

int WinceAccelerometerInit() {
  accel = AccelerometerHostState{};
  AccelerometerSetScale(0);
  accel.selfOrientation = ConfigGetBoolDefault("AccelerometerSelfOrientation", 0) ? 1 : 0;
  accel.cycleTime = ConfigGetIntDefault("WinMobSensorCycleTime", 50);
  // Set before the probes, because ProbeAxcon clears it for its own source.
  accel.rateLimited = 1;
  // The first probe that succeeds ends the chain, so the order is the priority when a device has
  // several sources.
  if (ProbeSmi() || ProbeHtc() || ProbeAxcon() || ProbeSerial()) {
    accel.found = 1;
    return 0;
  }
  accel = AccelerometerHostState{};
  return 1;
}

void WinceAccelerometerTerminate() {
  // Must come before the library is closed: the close and deregister calls live in it.
  WinceAccelerometerStop();
  if (accel.library) HostLibraryClose(accel.library);
  accel = AccelerometerHostState{};
}

int WinceAccelerometerStart() {
  if (accel.started) return 0;
  if (!accel.found) return 1;
  if (accel.kind == kSensorHtc) {
    accel.sensorHandle = accel.htcOpen(kHtcTiltSensor);
    if (!accel.sensorHandle) return 1;
  } else if (accel.kind == kSensorAxcon) {
    wce::HANDLE registration = nullptr;
    // Registered into a local, so a failed call leaves the state's registration null and stop has
    // nothing to give back.
    if (accel.axconRegister(WinceEntryStateGet()->instance, static_cast<wce::DWORD>(accel.cycleTime), &registration) != 0) {
      return 1;
    }
    accel.registration = registration;
  }
  accel.started = 1;
  // Gives the module a sample at once; lastPollTime stays as it was, so this read does not delay
  // the next poll.
  ReadSample();
  return 0;
}

void WinceAccelerometerStop() {
  // The handle test also covers the state without a source, whose zeroed kind reads as kSensorHtc.
  if (accel.kind == kSensorHtc && accel.sensorHandle) {
    accel.htcClose(accel.sensorHandle);
    accel.sensorHandle = nullptr;
  }
  // Only a registration that exists is given back.
  if (accel.kind == kSensorAxcon && accel.registration) {
    accel.axconDeregister(accel.registration);
    accel.registration = nullptr;
  }
  accel.started = 0;
}

int WinceAccelerometerGetInt(int) {
  SetError(kErrAccelerometer, kErrBadArgument, kErrorLevelRejected);
  return -1;
}

void WinceAccelerometerPoll(int64_t now) {
  if (!AccelerometerStarted() || !accel.started) return;
  if (accel.rateLimited) {
    // With a cycle of 50 and a last read at 1000, a poll at 1049 is skipped and one at 1050 reads.
    if (accel.lastPollTime != 0 && now - accel.lastPollTime < accel.cycleTime) return;
    // Noted before the read, so a failed read also waits out a full cycle.
    accel.lastPollTime = now;
  }
  ReadSample();
}
