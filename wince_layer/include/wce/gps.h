// The GPS Intermediate Driver: a device opened with the caller's two events (new data, device
// state change), the current position and the driver's state read by version and size.
#pragma once

#include <stddef.h>

namespace wce {

enum : DWORD {
  GPS_VERSION_1 = 1,
  GPS_MAX_SATELLITES = 12,
  GPS_MAX_PREFIX_NAME = 16,
  GPS_MAX_FRIENDLY_NAME = 64,
};
// dwValidFields of a GPS_POSITION.
enum : DWORD {
  GPS_VALID_UTC_TIME = 0x1, GPS_VALID_LATITUDE = 0x2, GPS_VALID_LONGITUDE = 0x4, GPS_VALID_SPEED = 0x8,
  GPS_VALID_HEADING = 0x10, GPS_VALID_MAGNETIC_VARIATION = 0x20, GPS_VALID_ALTITUDE_WRT_SEA_LEVEL = 0x40,
  GPS_VALID_ALTITUDE_WRT_ELLIPSOID = 0x80, GPS_VALID_POSITION_DILUTION_OF_PRECISION = 0x100,
  GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION = 0x200, GPS_VALID_VERTICAL_DILUTION_OF_PRECISION = 0x400,
  GPS_VALID_SATELLITE_COUNT = 0x800, GPS_VALID_SATELLITES_USED_PRNS = 0x1000,
  GPS_VALID_SATELLITES_IN_VIEW = 0x2000, GPS_VALID_SATELLITES_IN_VIEW_PRNS = 0x4000,
  GPS_VALID_SATELLITES_IN_VIEW_ELEVATION = 0x8000, GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH = 0x10000,
  GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO = 0x20000,
};
enum GPS_FIX_QUALITY : int32_t { GPS_FIX_QUALITY_UNKNOWN = 0, GPS_FIX_QUALITY_GPS = 1, GPS_FIX_QUALITY_DGPS = 2 };
enum GPS_FIX_TYPE : int32_t { GPS_FIX_UNKNOWN = 0, GPS_FIX_2D = 1, GPS_FIX_3D = 2 };
enum GPS_FIX_SELECTION : int32_t {
  GPS_FIX_SELECTION_UNKNOWN = 0, GPS_FIX_SELECTION_AUTO = 1, GPS_FIX_SELECTION_MANUAL = 2,
};
// The driver's service and device states (GPS_DEVICE).
enum : DWORD { SERVICE_STATE_OFF = 0, SERVICE_STATE_ON = 1, SERVICE_STATE_UNKNOWN = 0xFFFFFFFFu };

struct GPS_POSITION {
  DWORD dwVersion;  // GPS_VERSION_1
  DWORD dwSize;     // sizeof(GPS_POSITION)
  DWORD dwValidFields;
  DWORD dwFlags;
  SYSTEMTIME stUTCTime;
  double dblLatitude;   // degrees, north positive
  double dblLongitude;  // degrees, east positive
  float flSpeed;        // knots
  float flHeading;      // degrees from true north
  double dblMagneticVariation;
  float flAltitudeWRTSeaLevel;  // metres
  float flAltitudeWRTEllipsoid;
  GPS_FIX_QUALITY FixQuality;
  GPS_FIX_TYPE FixType;
  GPS_FIX_SELECTION SelectionType;
  float flPositionDilutionOfPrecision;
  float flHorizontalDilutionOfPrecision;
  float flVerticalDilutionOfPrecision;
  DWORD dwSatelliteCount;
  DWORD rgdwSatellitesUsedPRNs[GPS_MAX_SATELLITES];
  DWORD dwSatellitesInView;
  DWORD rgdwSatellitesInViewPRNs[GPS_MAX_SATELLITES];
  DWORD rgdwSatellitesInViewElevation[GPS_MAX_SATELLITES];
  DWORD rgdwSatellitesInViewAzimuth[GPS_MAX_SATELLITES];
  DWORD rgdwSatellitesInViewSignalToNoiseRatio[GPS_MAX_SATELLITES];
};
static_assert(sizeof(GPS_POSITION) == 344 && offsetof(GPS_POSITION, dblLatitude) == 32 &&
              offsetof(GPS_POSITION, flAltitudeWRTSeaLevel) == 64 && offsetof(GPS_POSITION, dwSatelliteCount) == 96 &&
              offsetof(GPS_POSITION, dwSatellitesInView) == 148 &&
              offsetof(GPS_POSITION, rgdwSatellitesInViewSignalToNoiseRatio) == 296);

struct GPS_DEVICE {
  DWORD dwVersion;  // GPS_VERSION_1
  DWORD dwSize;     // sizeof(GPS_DEVICE)
  DWORD dwServiceState;
  DWORD dwDeviceState;
  FILETIME ftLastDataReceived;
  WCHAR szGPSDriverPrefix[GPS_MAX_PREFIX_NAME];
  WCHAR szGPSMultiplexPrefix[GPS_MAX_PREFIX_NAME];
  WCHAR szGPSFriendlyName[GPS_MAX_FRIENDLY_NAME];
};
static_assert(sizeof(GPS_DEVICE) == 216 && offsetof(GPS_DEVICE, szGPSDriverPrefix) == 24);

// The driver signals new_location_data when a position arrives and device_state_change when
// its state changes (either may be null); it keeps events of its own on both until the device
// is closed. device_name must be null and flags 0. Null with the error set on failure.
HANDLE GPSOpenDevice(HANDLE new_location_data, HANDLE device_state_change, const WCHAR* device_name,
                     DWORD flags);
// ERROR_SUCCESS, or ERROR_INVALID_HANDLE for a handle that is not an open device.
DWORD GPSCloseDevice(HANDLE device);
// The current position into a record of version 1 and size 344; fields older than
// maximum_age ms are not valid. ERROR_SUCCESS, or the failure's error code.
DWORD GPSGetPosition(HANDLE device, GPS_POSITION* position, DWORD maximum_age, DWORD flags);
// The driver's state into a record of version 1 and size 216; fails while no device is open.
DWORD GPSGetDeviceState(GPS_DEVICE* device);

}  // namespace wce
