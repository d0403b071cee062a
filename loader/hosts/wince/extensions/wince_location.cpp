// The location extension over the GPS Intermediate Driver. The worker touches only the driver
// and the main window's queue: the shared core's callback queue is not locked in this host, so
// its readings reach the application through the main thread.
#include "extensions/wince_location.h"

#include <stdlib.h>
#include <string.h>

#include "clib/strings.h"
#include "program/wince_entry.h"
#include "window/wince_registry.h"
#include "host/host_upcalls.h"

namespace {

// Start and stop write this; the worker only reads it. The events, device and window are stored
// before the worker is created, and the handles are closed only after the wait for its end, so
// generation alone is atomic.
WinceLocationState state;

const char kDriversKey[] = "System\\CurrentControlSet\\GPS Intermediate Driver\\Drivers";
enum : uint32_t { kDriverNameUnits = 256, kKeyNameLimit = 255 };
constexpr double kMetresPerSecondPerKnot = 0.514444444;

// A fresh reading of the current position; false when the driver gives none.
bool TakeReading(wce::GPS_POSITION* reading) {
  *reading = wce::GPS_POSITION{};
  // The driver goes by the version and size found in the structure, so both must be set before the
  // call.
  reading->dwVersion = wce::GPS_VERSION_1;
  reading->dwSize = sizeof(*reading);
  // A position up to 500000 ms old, which is 8 minutes 20 seconds, still counts. Success does not
  // say which fields are filled; callers test dwValidFields for that.
  return wce::GPSGetPosition(state.device, reading, kLocationMaximumAgeMs, 0) == wce::ERROR_SUCCESS;
}

bool PositionValid(const wce::GPS_POSITION& r) {
  // Comparing with the pair refuses a reading that has latitude alone, which a plain non-zero test
  // would accept.
  uint32_t both = wce::GPS_VALID_LATITUDE | wce::GPS_VALID_LONGITUDE;
  return (r.dwValidFields & both) == both;
}

void FillRecord(const wce::GPS_POSITION& r, LocationRecord* out) {
  wce::FILETIME time = {};
  // The two 32-bit halves become one count of 100-nanosecond steps: high 2 and low 5 give 2 *
  // 4294967296 + 5 = 8589934597. The high half is widened before the shift, or it would be lost.
  out->fixTime = wce::SystemTimeToFileTime(&r.stUTCTime, &time)
                     ? (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime
                     : 0;
  out->latitude = r.dblLatitude;
  out->longitude = r.dblLongitude;
  out->altitude = r.flAltitudeWRTSeaLevel;
  out->notProvided[0] = -1.0;
  out->notProvided[1] = -1.0;
}

// The state itself is dropped; the result only says whether the driver answered. A failure makes
// the start fail, while the worker ignores it.
bool DeviceStateRead() {
  wce::GPS_DEVICE device = {};
  device.dwVersion = wce::GPS_VERSION_1;
  device.dwSize = sizeof(device);
  return wce::GPSGetDeviceState(&device) == wce::ERROR_SUCCESS;
}

// Each reading goes to the main window as a copy of its own; the window frees it.
void PostReading(const wce::GPS_POSITION& r, uint32_t generation) {
  // Without a window nobody would receive and free the copy, so none is made.
  if (!state.window) return;
  LocationRecord* copy = static_cast<LocationRecord*>(malloc(sizeof(LocationRecord)));
  if (!copy) return;
  FillRecord(r, copy);
  // Ownership travels with the pointer: after a successful post LocationMessageHandle frees the
  // copy, after a failed one it must be freed here.
  if (!wce::PostMessageW(state.window, kLocationMessage, generation, reinterpret_cast<wce::LPARAM>(copy))) free(copy);
}

wce::DWORD WorkerThread(wce::LPVOID) {
  // Read once, so that this worker's messages carry the number it started under. If that was 3,
  // the stop raises it to 4, and LocationMessageHandle drops what is still queued with 3.
  uint32_t generation = state.generation.load();
  // The order matters: when several events are set the wait reports the lowest index, so a stop
  // wins over pending driver events.
  const wce::HANDLE events[] = {state.stop, state.stateChange, state.newData};
  for (;;) {
    wce::DWORD woken = wce::WaitForMultipleObjects(3, events, wce::FALSE, wce::INFINITE);
    if (woken == wce::WAIT_OBJECT_0) return 0;
    if (woken == wce::WAIT_OBJECT_0 + 1) {
      DeviceStateRead();
    } else if (woken == wce::WAIT_OBJECT_0 + 2) {
      wce::GPS_POSITION reading;
      if (TakeReading(&reading)) PostReading(reading, generation);
    }
  }
}

// Nulling the handle lets LocationWorkerStop run again without closing anything twice.
void CloseEvent(wce::HANDLE* event) {
  if (*event) wce::CloseHandle(*event);
  *event = nullptr;
}

// Returns 1 so that callers can report and leave in one statement. LocationGetInt drops that
// value, because 1 is a valid answer there.
int Refused() {
  ExtApiSetError(kLocationExtId, kLocationErrorBadArgument, 1);
  return 1;
}

}  // namespace

WinceLocationState* WinceLocationStateGet() { return &state; }

int LocationWorkerStart() {
  // The events reset themselves and begin unset: a wake of the worker uses up the signal that
  // caused it.
  state.newData = wce::CreateEventW(nullptr, wce::FALSE, wce::FALSE, nullptr);
  state.stateChange = wce::CreateEventW(nullptr, wce::FALSE, wce::FALSE, nullptr);
  state.stop = wce::CreateEventW(nullptr, wce::FALSE, wce::FALSE, nullptr);
  if (!state.newData || !state.stateChange || !state.stop) {
    LocationWorkerStop();
    return 1;
  }
  // The events are made first because the driver is given their handles on opening.
  state.device = wce::GPSOpenDevice(state.newData, state.stateChange, nullptr, 0);
  if (!state.device) {
    LocationWorkerStop();
    return 1;
  }
  bool stateRead = DeviceStateRead();
  // The worker reads the window without a lock, so it must be stored before the thread is created.
  state.window = WinceEntryStateGet()->mainWindow;
  state.thread = wce::CreateThread(nullptr, 0, WorkerThread, nullptr, 0, nullptr);
  // Without its worker the service would never deliver a reading.
  if (!stateRead || !state.thread) {
    LocationWorkerStop();
    return 1;
  }
  return 0;
}

// Also runs after a start that failed half way, so each handle is tested before it is used.
void LocationWorkerStop() {
  if (state.stop) wce::EventModify(state.stop, wce::EVENT_SET);
  if (state.thread) {
    // The worker normally leaves on the stop event. Only one still running after 1000 ms, for
    // instance held up in a driver call, is ended by force.
    if (wce::WaitForSingleObject(state.thread, kLocationStopWaitMs) == wce::WAIT_TIMEOUT) {
      wce::TerminateThread(state.thread, 0);
      // Its events and the device go next: the worker must be gone first.
      wce::WaitForSingleObject(state.thread, kLocationStopWaitMs);
    }
    wce::CloseHandle(state.thread);
    state.thread = nullptr;
  }
  // What the worker posted and the window has not handled yet is not delivered.
  state.generation.fetch_add(1);
  CloseEvent(&state.newData);
  CloseEvent(&state.stateChange);
  CloseEvent(&state.stop);
  if (state.device) {
    wce::GPSCloseDevice(state.device);
    state.device = nullptr;
  }
}

void LocationMessageHandle(wce::WPARAM generation, wce::LPARAM record) {
  LocationRecord* reading = reinterpret_cast<LocationRecord*>(record);
  if (!reading) return;
  // Both tests are needed: started catches a service that is stopped now, the generation one that
  // was stopped and started again while the message waited.
  if (state.started && generation == state.generation.load()) {
    ExtApiPostEvent(kLocationExtId, kLocationEventPosition, reading, sizeof(LocationRecord));
  }
  free(reading);
}

void LocationTerminate() {
  // Both registered names carry this step; if it runs twice, the second run finds started at 0 and
  // does nothing.
  if (!state.started) return;
  LocationWorkerStop();
  state.started = 0;
}

int32_t LocationPositioningType() {
  wce::WCHAR wide[kDriverNameUnits] = {};
  if (RegistryReadString(wce::HKEY_LOCAL_MACHINE, kDriversKey, "CurrentDriver", wide, kDriverNameUnits) != 0) {
    return kLocationTypeOther;
  }
  char driver[kDriverNameUnits * 2] = {};
  // One byte is held back, so the zero from the initialiser still ends the text when the
  // conversion fills the room.
  wce::wcstombs(driver, wide, sizeof(driver) - 1);
  char key[kKeyNameLimit + 1];
  size_t prefix = sizeof(kDriversKey) - 1;
  // The fixed path has 56 characters, so a driver name of up to 198 bytes passes: 56 + 1 + 198 =
  // 255, and the terminator takes the last byte of key.
  if (prefix + 1 + StrLen(driver) > kKeyNameLimit) return kLocationTypeOther;
  memcpy(key, kDriversKey, prefix);
  key[prefix] = '\\';
  memcpy(key + prefix + 1, driver, StrLen(driver) + 1);
  wce::WCHAR type[kDriverNameUnits] = {};
  if (RegistryReadString(wce::HKEY_LOCAL_MACHINE, key, "InterfaceType", type, kDriverNameUnits) != 0) {
    return kLocationTypeOther;
  }
  char narrow[kDriverNameUnits * 2] = {};
  wce::wcstombs(narrow, type, sizeof(narrow) - 1);
  return strcmp(narrow, "COMM") == 0 ? kLocationTypeComm : kLocationTypeOther;
}

N7Q_APPCALL int32_t LocationRegisterCallback(int32_t event, ExtCallbackFn callback, uintptr_t userData) {
  return ExtApiRegisterCallback(static_cast<int32_t>(kLocationExtId), kLocationEventLimit, event, callback, userData, 0);
}

N7Q_APPCALL int32_t LocationUnregisterCallback(int32_t event, ExtCallbackFn callback) {
  return ExtApiUnregisterCallback(static_cast<int32_t>(kLocationExtId), kLocationEventLimit, event, callback, 0);
}

N7Q_APPCALL int32_t LocationReserved() { return 0; }

N7Q_APPCALL int32_t LocationGetError() { return ExtApiGetError(kLocationExtId); }

N7Q_APPCALL int32_t LocationStart() {
  // A second start would overwrite the handles of the running worker.
  if (state.started) return 1;
  if (LocationWorkerStart() != 0) {
    state.started = 0;
    return 1;
  }
  state.started = 1;
  return 0;
}

N7Q_APPCALL int32_t LocationStop() {
  if (!state.started) return 1;
  LocationWorkerStop();
  state.started = 0;
  return 0;
}

N7Q_APPCALL int32_t LocationGet(LocationRecord* record) {
  // Tested before the pointer, so a null record on a stopped service gives 1 without setting an
  // error.
  if (!state.started) return 1;
  if (!record) return Refused();
  *record = LocationRecord{};
  wce::GPS_POSITION first, second;
  // The record is already zeroed here, so a failure leaves zeros and not the caller's earlier
  // values.
  if (!TakeReading(&first) || !PositionValid(first)) return 1;
  // The record is filled from a second reading, which must hold a position too.
  if (!TakeReading(&second) || !PositionValid(second)) return 1;
  FillRecord(second, record);
  return 0;
}

N7Q_APPCALL int32_t LocationGetInt(int32_t property) {
  wce::GPS_POSITION reading;
  switch (property) {
    // Answered from the registry alone, while the next two cases ask the driver through
    // state.device.
    case kLocationPropType: return LocationPositioningType();
    case kLocationPropTimeValid:
      return TakeReading(&reading) && (reading.dwValidFields & wce::GPS_VALID_UTC_TIME) ? 1 : 0;
    case kLocationPropPositionValid: return TakeReading(&reading) && PositionValid(reading) ? 1 : 0;
    default: Refused(); return -1;
  }
}

N7Q_APPCALL int32_t LocationGetGPSData(LocationGpsData* data) {
  if (!data) return Refused();
  wce::GPS_POSITION r;
  if (!TakeReading(&r)) {
    ExtApiSetError(kLocationExtId, kLocationErrorNoReading, 1);
    return 1;
  }
  uint32_t valid = r.dwValidFields;
  if (valid & wce::GPS_VALID_SATELLITES_IN_VIEW_PRNS) data->inView = r.dwSatellitesInView;
  if (valid & wce::GPS_VALID_SATELLITE_COUNT) data->used = r.dwSatelliteCount;
  data->notProvided[0] = -1;
  data->notProvided[1] = -1;
  if (valid & wce::GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION) data->horizontalDilution = r.flHorizontalDilutionOfPrecision;
  if (valid & wce::GPS_VALID_VERTICAL_DILUTION_OF_PRECISION) data->verticalDilution = r.flVerticalDilutionOfPrecision;
  data->notProvidedDouble = -1.0;
  uint32_t n = r.dwSatellitesInView;
  // The count is cut to the size of the caller's array and then to that of the driver's, so a
  // reported 25 becomes at most 20. Entries from n on keep what the caller had.
  if (n > kLocationSatellites) n = kLocationSatellites;
  if (n > wce::GPS_MAX_SATELLITES) n = wce::GPS_MAX_SATELLITES;
  for (uint32_t i = 0; i < n; ++i) {
    LocationSatellite& s = data->satellites[i];
    if (valid & wce::GPS_VALID_SATELLITES_IN_VIEW_PRNS) s.number = r.rgdwSatellitesInViewPRNs[i];
    if (valid & wce::GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH) s.azimuth = r.rgdwSatellitesInViewAzimuth[i];
    if (valid & wce::GPS_VALID_SATELLITES_IN_VIEW_ELEVATION) s.elevation = r.rgdwSatellitesInViewElevation[i];
    s.inUse = 1;
    if (valid & wce::GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO) {
      s.signalToNoise = r.rgdwSatellitesInViewSignalToNoiseRatio[i];
    }
  }
  return 0;
}

N7Q_APPCALL int32_t LocationGetCourse(LocationCourse* course) {
  if (!course) return Refused();
  wce::GPS_POSITION r;
  if (!TakeReading(&r)) {
    ExtApiSetError(kLocationExtId, kLocationErrorNoReading, 1);
    return 1;
  }
  // The driver gives knots: a speed of 10 becomes 5.14444444 metres per second.
  if (r.dwValidFields & wce::GPS_VALID_SPEED) course->speed = r.flSpeed * kMetresPerSecondPerKnot;
  if (r.dwValidFields & wce::GPS_VALID_HEADING) course->heading = r.flHeading;
  for (double& d : course->notProvided) d = -1.0;
  return 0;
}

#define N7Q_LOCATION_EXT_ENTRIES(X)                                                                   \
  X(LocationRegisterCallback, 0) X(LocationUnregisterCallback, 0) X(LocationReserved, 0)              \
  X(LocationGetError, 0) X(LocationStart, 0) X(LocationStop, 0) X(LocationGet, 0) X(LocationGetInt, 0) \
  X(LocationGetGPSData, 0) X(LocationGetCourse, 0)
N7Q_EXT_TABLE(kLocationExtTable, N7Q_LOCATION_EXT_ENTRIES);

void ExtRegisterLocation() {
  // Both names share one table and one worker, and errors go to kLocationExtId, the hash of the
  // first name, whichever was asked for.
  for (const char* name : {"n7qLocation", "Location"}) {
    ExtApiRegister(name, kLocationExtTable, kLocationExtTableBytes, kLocationExtTableFlags, nullptr,
                                  LocationTerminate, 0);
  }
}
