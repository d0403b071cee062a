// The GPS Intermediate Driver over a receiver the test feeds: each open device keeps handles
// of its own on the caller's two events and sets them as fixes and state changes arrive.

#include <string.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Simulates a GPS driver: a test feeds or queues fixes, and the API calls hand them out. Opening a
// device makes a kernel object that owns one GpsDevice, whose event handles are the driver's own,
// so an event outlives the caller closing its handle. The fix, the queue and the service states
// are shared by the open devices and guarded by the layer lock. A test can park an API call at its
// hold point, change things, and then release it.
struct GpsDevice {
  HANDLE new_data;      // the driver's own handles on the caller's events, or null
  HANDLE state_change;
};

struct GpsState {
  GPS_POSITION fix{};
  std::deque<GPS_POSITION> queued;  // for the next reads, one each
  bool fed = false;
  uint64_t fed_us = 0;
  DWORD service_state = SERVICE_STATE_ON;
  DWORD device_state = SERVICE_STATE_ON;
  std::set<std::string> held;
  std::vector<Object*> devices;  // open devices, in opening order
  int held_calls = 0, opens = 0, closes = 0, reads = 0;
};
GpsState gps;

void FreeDevice(void* d) { delete static_cast<GpsDevice*>(d); }

// A held call waits here until released. Lock held.
void HoldPoint(const char* call) {
  // Callers look up handles and check arguments after this point, because another thread can close
  // a device or change the state while the call is parked.
  if (gps.held.count(call) == 0) return;
  // Counted once per parked call and before the wait, so a test can learn from WinceGpsHeldCalls
  // that the call has got here.
  ++gps.held_calls;
  LayerChanged();
  while (gps.held.count(call) != 0) LayerWait(kForever);
}

// A handle of the driver's own on the caller's event; null for null. false for a handle that
// names no event. Lock held.
bool KeepEvent(HANDLE caller, HANDLE* kept) {
  *kept = nullptr;
  if (caller == nullptr) return true;
  Object* o = HandleObject(caller, Kind::Event);
  if (o == nullptr) return false;
  *kept = HandleOpen(o);
  return *kept != nullptr;
}

// The member pointer picks the event, so one loop serves both; a device opened with null for that
// event is passed over. Lock held.
void SignalAll(HANDLE GpsDevice::*which) {
  for (Object* o : gps.devices) {
    HANDLE h = static_cast<GpsDevice*>(o->data)->*which;
    Object* event = h != nullptr ? HandleObject(h, Kind::Event) : nullptr;
    if (event != nullptr) EventObjectSet(event, true);
  }
}

}  // namespace

void GpsReset() {
  LayerLock();
  // The devices and their handles went with the handle table's reset.
  gps = GpsState{};
  // The reset emptied held, but parked calls test it again only when woken.
  LayerChanged();
  LayerUnlock();
}

HANDLE GPSOpenDevice(HANDLE new_location_data, HANDLE device_state_change, const WCHAR* device_name,
                     DWORD flags) {
  if (CallFails("GPSOpenDevice", {Arg(new_location_data), Arg(device_state_change), Arg(device_name), flags})) {
    return nullptr;
  }
  LayerLock();
  HoldPoint("GPSOpenDevice");
  if (device_name != nullptr || flags != 0) return LayerUnlock(), SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  GpsDevice* d = new GpsDevice{nullptr, nullptr};
  // The object starts with no handles, so until HandleOpen succeeds it is ObjectRelease that frees
  // it, and d with it.
  Object* o = ObjectMake(Kind::Gps, d, FreeDevice);
  bool kept = KeepEvent(new_location_data, &d->new_data) && KeepEvent(device_state_change, &d->state_change);
  HANDLE h = kept ? HandleOpen(o) : nullptr;
  // ObjectRelease deletes d, so the kept event handles must be read and closed first. If the first
  // KeepEvent failed, the second never ran and state_change is still null.
  if (h == nullptr) {
    if (d->new_data != nullptr) HandleClose(d->new_data, Kind::Event);
    if (d->state_change != nullptr) HandleClose(d->state_change, Kind::Event);
    ObjectRelease(o);
    LayerUnlock();
    return SetLastError(kept ? ERROR_TOO_MANY_OPEN_FILES : ERROR_INVALID_HANDLE), nullptr;
  }
  gps.devices.push_back(o);
  ++gps.opens;
  LayerUnlock();
  return h;
}

DWORD GPSCloseDevice(HANDLE device) {
  if (CallFails("GPSCloseDevice", {Arg(device)})) return GetLastError();
  LayerLock();
  HoldPoint("GPSCloseDevice");
  Object* o = HandleObject(device, Kind::Gps);
  if (o == nullptr) return LayerUnlock(), ERROR_INVALID_HANDLE;
  GpsDevice* d = static_cast<GpsDevice*>(o->data);
  // These go before the device's own handle, since closing that one can free d.
  if (d->new_data != nullptr) HandleClose(d->new_data, Kind::Event);
  if (d->state_change != nullptr) HandleClose(d->state_change, Kind::Event);
  // Off the list before the object is freed, or SignalAll would follow a dangling pointer.
  for (size_t i = 0; i < gps.devices.size(); ++i) {
    if (gps.devices[i] == o) gps.devices.erase(gps.devices.begin() + static_cast<long>(i));
  }
  HandleClose(device, Kind::Gps);
  ++gps.closes;
  LayerUnlock();
  return ERROR_SUCCESS;
}

// Gives a queued fix first, whatever its age, and otherwise the last fed one if it is fresh
// enough. A stale or missing fix still returns ERROR_SUCCESS, with the fields other than version
// and size zeroed, and counts as a read.
DWORD GPSGetPosition(HANDLE device, GPS_POSITION* position, DWORD maximum_age, DWORD flags) {
  if (CallFails("GPSGetPosition", {Arg(device), maximum_age, flags})) return GetLastError();
  LayerLock();
  HoldPoint("GPSGetPosition");
  DWORD error = ERROR_SUCCESS;
  if (HandleObject(device, Kind::Gps) == nullptr) {
    error = ERROR_INVALID_HANDLE;
  } else if (position == nullptr || flags != 0 || position->dwVersion != GPS_VERSION_1 ||
             position->dwSize != sizeof(GPS_POSITION)) {
    error = ERROR_INVALID_PARAMETER;
  } else {
    GPS_POSITION out = gps.fix;
    // maximum_age is in milliseconds and the clock in microseconds: 5000 allows 5,000,000, and an
    // age of exactly that still passes. The 64-bit product keeps a large limit from wrapping, such
    // as 5,000,000 ms, which is 5,000,000,000 us.
    if (!gps.queued.empty()) {
      out = gps.queued.front();
      gps.queued.pop_front();
    } else if (!gps.fed || ClockNowUs() - gps.fed_us > uint64_t{maximum_age} * 1000u) {
      // What arrived longer ago than the caller accepts is not given as valid.
      out = GPS_POSITION{};
    }
    out.dwVersion = GPS_VERSION_1;
    out.dwSize = sizeof(GPS_POSITION);
    *position = out;
    ++gps.reads;
  }
  LayerUnlock();
  return error;
}

// Takes no device handle, so any open device will do; with none open the error is
// ERROR_INVALID_HANDLE even when the argument is bad too.
DWORD GPSGetDeviceState(GPS_DEVICE* device) {
  if (CallFails("GPSGetDeviceState", {Arg(device)})) return GetLastError();
  LayerLock();
  HoldPoint("GPSGetDeviceState");
  DWORD error = ERROR_SUCCESS;
  if (gps.devices.empty()) {
    error = ERROR_INVALID_HANDLE;
  } else if (device == nullptr || device->dwVersion != GPS_VERSION_1 || device->dwSize != sizeof(GPS_DEVICE)) {
    error = ERROR_INVALID_PARAMETER;
  } else {
    GPS_DEVICE out{};
    out.dwVersion = GPS_VERSION_1;
    out.dwSize = sizeof(GPS_DEVICE);
    out.dwServiceState = gps.service_state;
    out.dwDeviceState = gps.device_state;
    static const char16_t kPrefix[] = u"GPD0:";
    static const char16_t kName[] = u"GPS receiver";
    memcpy(out.szGPSDriverPrefix, kPrefix, sizeof kPrefix);
    memcpy(out.szGPSFriendlyName, kName, sizeof kName);
    *device = out;
  }
  LayerUnlock();
  return error;
}

// GPSGetPosition measures age from the time stored here; queued fixes still go out ahead of this
// one.
void WinceGpsFeed(const GPS_POSITION& fix) {
  LayerLock();
  gps.fix = fix;
  gps.fed = true;
  gps.fed_us = ClockNowUs();
  SignalAll(&GpsDevice::new_data);
  LayerUnlock();
}

void WinceGpsQueue(const GPS_POSITION& fix) {
  LayerLock();
  gps.queued.push_back(fix);
  LayerUnlock();
}

void WinceGpsStateChange() {
  LayerLock();
  SignalAll(&GpsDevice::state_change);
  LayerUnlock();
}

// Sets no event; WinceGpsStateChange does that, so call it afterwards for waiting programs to
// notice.
void WinceGpsSetStates(DWORD service_state, DWORD device_state) {
  LayerLock();
  gps.service_state = service_state;
  gps.device_state = device_state;
  LayerUnlock();
}

// Held names form a set, so one release undoes repeated holds. The name must equal the string the
// call gives HoldPoint, such as "GPSGetPosition".
void WinceGpsHold(const char* call) {
  LayerLock();
  gps.held.insert(call);
  LayerUnlock();
}

void WinceGpsRelease(const char* call) {
  LayerLock();
  gps.held.erase(call);
  LayerChanged();
  LayerUnlock();
}

namespace {
// Takes a reference so that the counter is loaded under the lock; by value it would be read before
// locking.
int Read(const int& counter) {
  LayerLock();
  int n = counter;
  LayerUnlock();
  return n;
}
}  // namespace

int WinceGpsHeldCalls() { return Read(gps.held_calls); }
int WinceGpsOpens() { return Read(gps.opens); }
int WinceGpsCloses() { return Read(gps.closes); }
int WinceGpsReads() { return Read(gps.reads); }
int WinceGpsOpenDevices() {
  LayerLock();
  int n = static_cast<int>(gps.devices.size());
  LayerUnlock();
  return n;
}

}  // namespace wce
