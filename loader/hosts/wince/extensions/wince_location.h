// The location extension "n7qLocation" (also registered as "Location") over the GPS
// Intermediate Driver: a worker thread waits on the driver's events and hands every new
// reading to the main window, whose procedure raises it as extension event 0; the
// application can also read the position, course and satellites at any time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "host/host_upcalls.h"
#include "name_hash.h"
#include "wince_api.h"

constexpr uint32_t kLocationExtId = NameHash("n7qLocation");

enum : wce::UINT { kLocationMessage = 0x8002 };  // lParam: a malloc'd LocationRecord
enum : wce::DWORD {
  kLocationStopWaitMs = 1000,      // the worker's grace after the stop event
  kLocationMaximumAgeMs = 500000,  // the oldest reading the driver may give
};
enum : int32_t {
  kLocationEventPosition = 0,
  kLocationEventLimit = 1,
  kLocationErrorBadArgument = 1,
  kLocationErrorNoReading = 5,
  kLocationTypeComm = 1,   // positioning type of a driver on a serial port
  kLocationTypeOther = 5,
};
enum : int32_t { kLocationPropType = 0, kLocationPropTimeValid = 1, kLocationPropPositionValid = 2 };
enum : uint32_t { kLocationSatellites = 20 };

// The application's records.
struct LocationRecord {
  uint64_t fixTime;  // FILETIME of the reading's UTC time, 0 when it does not convert
  double latitude;
  double longitude;
  double altitude;  // metres above sea level
  double notProvided[2];  // -1.0
};
struct LocationCourse {
  double speed;    // metres per second
  double heading;  // degrees
  double notProvided[4];  // -1.0
};
struct LocationSatellite {
  uint32_t number;
  uint32_t unused;
  double azimuth;
  double elevation;
  uint8_t inUse;
  uint8_t unused2[3];
  uint32_t signalToNoise;
};
struct LocationGpsData {
  uint32_t inView;
  uint32_t used;
  int32_t notProvided[2];  // -1
  double horizontalDilution;
  double verticalDilution;
  double notProvidedDouble;  // -1.0
  LocationSatellite satellites[kLocationSatellites];
};
static_assert(sizeof(LocationRecord) == 48 && offsetof(LocationRecord, latitude) == 8 &&
              offsetof(LocationRecord, altitude) == 24 && offsetof(LocationRecord, notProvided) == 32);
static_assert(sizeof(LocationCourse) == 48 && offsetof(LocationCourse, heading) == 8 &&
              offsetof(LocationCourse, notProvided) == 16);
static_assert(sizeof(LocationSatellite) == 32 && offsetof(LocationSatellite, azimuth) == 8 &&
              offsetof(LocationSatellite, elevation) == 16 && offsetof(LocationSatellite, inUse) == 24 &&
              offsetof(LocationSatellite, signalToNoise) == 28);
static_assert(sizeof(LocationGpsData) == 680 && offsetof(LocationGpsData, notProvided) == 8 &&
              offsetof(LocationGpsData, horizontalDilution) == 16 &&
              offsetof(LocationGpsData, verticalDilution) == 24 && offsetof(LocationGpsData, satellites) == 40);

// The worker's state, once per process (not in the extension's globals: "Location" alone
// may have been asked for, and a run that never stops must still be stopped by the next).
struct WinceLocationState {
  wce::HANDLE newData;      // the three events are unnamed: no other program can set them
  wce::HANDLE stateChange;
  wce::HANDLE stop;
  wce::HANDLE device;
  wce::HANDLE thread;
  wce::HWND window;  // where the worker posts its readings
  uint8_t started;
  // A reading posted under an earlier generation (before a stop) is dropped by the window.
  std::atomic<uint32_t> generation;
};
WinceLocationState* WinceLocationStateGet();

// Registers the ten-entry table under "n7qLocation" and "Location" (flags 0, no init, a
// terminate that stops a running worker, no globals).
void ExtRegisterLocation();
// The terminate step of both registrations: a running worker is stopped.
void LocationTerminate();
// The main window's kLocationMessage: the reading is raised as event 0 when it belongs to the
// running service, and freed either way.
void LocationMessageHandle(wce::WPARAM generation, wce::LPARAM record);

// The table, in entry order.
N7Q_APPCALL int32_t LocationRegisterCallback(int32_t event, ExtCallbackFn callback, uintptr_t userData);
N7Q_APPCALL int32_t LocationUnregisterCallback(int32_t event, ExtCallbackFn callback);
N7Q_APPCALL int32_t LocationReserved();
N7Q_APPCALL int32_t LocationGetError();
// 1 when started already or when the driver cannot be opened; no error either way.
N7Q_APPCALL int32_t LocationStart();
// 1 when not started.
N7Q_APPCALL int32_t LocationStop();
// The record zeroed, then filled from a reading with a valid position: 0; 1 without one (no
// error), when not started (no error) or for null (ext, 1, 1).
N7Q_APPCALL int32_t LocationGet(LocationRecord* record);
// kLocationProp*: the positioning type, or 1 / 0 for the reading's time or position valid;
// another property (ext, 1, 1) and -1.
N7Q_APPCALL int32_t LocationGetInt(int32_t property);
// Fields whose valid bit is clear keep what the caller had; no reading (ext, 5, 1) and 1.
N7Q_APPCALL int32_t LocationGetGPSData(LocationGpsData* data);
N7Q_APPCALL int32_t LocationGetCourse(LocationCourse* course);

// The worker's start and stop (the events, the device, the thread); 0 / 1. A failed start
// leaves everything closed.
int LocationWorkerStart();
void LocationWorkerStop();
// kLocationTypeComm when the current driver's "InterfaceType" is "COMM", else kLocationTypeOther.
int32_t LocationPositioningType();
