// The stream-driver table: device names, their control functions and counts; handles of
// kind Device refer to a row, which a removal leaves in place (without its driver) so that
// an open handle never dangles.

#include <memory>
#include <string>
#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Keeps named stream drivers, opens handles to them and passes control calls to the driver's
// function. A handle's object points straight at its table row, which is allocated on its own so
// that it does not move when the table grows. Removing a driver only clears its function, and
// registering the name again revives the same row with its counts. The layer lock guards the table
// but is released before a driver runs.
struct Driver {
  std::u16string name;
  WinceDeviceControl control;  // null once removed
  void* context;
  WinceDeviceFileCounts counts;
};
struct DriverTable {
  std::vector<std::unique_ptr<Driver>> drivers;
};
DriverTable table;

bool IsLetter(WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

Driver* Named(const std::u16string& name) {
  for (const auto& d : table.drivers) {
    if (SameFolded(d->name, name)) return d.get();
  }
  return nullptr;
}

// Serves as the free function of the Device object, so a close is counted when that function runs.
void CountClose(void* data) { ++static_cast<Driver*>(data)->counts.closes; }

}  // namespace

bool DeviceFileName(LPCWSTR name) {
  if (name == nullptr) return false;
  std::u16string n(name);
  // Three letters, a digit and a colon, as in "COM1:".
  return n.size() == 5 && IsLetter(n[0]) && IsLetter(n[1]) && IsLetter(n[2]) && n[3] >= u'0' && n[3] <= u'9' &&
         n[4] == u':';
}

HANDLE DeviceFileOpen(LPCWSTR name) {
  LayerLock();
  Driver* d = Named(name);
  DWORD error = d == nullptr || d->control == nullptr ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
  HANDLE h = INVALID_HANDLE_VALUE;
  if (error == ERROR_SUCCESS) {
    Object* o = ObjectMake(Kind::Device, d, CountClose);
    h = HandleOpen(o);
    if (h == nullptr) {
      // Without this, releasing the object would run CountClose and count a close for an open that
      // never succeeded.
      o->free_data = nullptr;
      ObjectRelease(o);
      h = INVALID_HANDLE_VALUE;
      error = ERROR_TOO_MANY_OPEN_FILES;
    } else {
      ++d->counts.opens;
    }
  }
  LayerUnlock();
  SetLastError(error);
  return h;
}

void DeviceFilesReset() {
  LayerLock();
  // Frees the rows themselves, unlike a removal, so no Device object may use its row after this.
  table.drivers.clear();
  LayerUnlock();
}

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                     DWORD* returned, OVERLAPPED* overlapped) {
  if (CallFails("DeviceIoControl", {Arg(device), code, in_size, out_size})) return FALSE;
  LayerLock();
  Object* o = HandleObject(device, Kind::Device);
  Driver* d = o ? static_cast<Driver*>(o->data) : nullptr;
  WinceDeviceControl control = d ? d->control : nullptr;
  void* context = d ? d->context : nullptr;
  // Counted before the checks below, so a call to a removed driver or one with an overlapped
  // structure counts too.
  if (d) ++d->counts.controls;
  // The function and its context were copied under the lock, so the driver runs without it and a
  // removal in between does not change this call.
  LayerUnlock();
  if (o == nullptr) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  if (control == nullptr || overlapped != nullptr) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  // The error reported when a driver fails without setting one of its own.
  DWORD done = 0, error = ERROR_GEN_FAILURE;
  BOOL ok = control(context, code, in, in_size, out, out_size, &done, &error);
  if (!ok) return SetLastError(error), FALSE;
  if (returned) *returned = done > out_size ? out_size : done;
  return TRUE;
}

void WinceDeviceFileRegister(LPCWSTR name, WinceDeviceControl control, void* context) {
  if (name == nullptr) return;
  LayerLock();
  Driver* d = Named(name);
  if (d == nullptr) {
    table.drivers.push_back(std::make_unique<Driver>(Driver{name, control, context, {}}));
  } else {
    // The row is reused, so handles opened earlier reach the new driver.
    d->control = control;
    d->context = context;
  }
  LayerUnlock();
}

void WinceDeviceFileRemove(LPCWSTR name) {
  if (name == nullptr) return;
  LayerLock();
  Driver* d = Named(name);
  if (d) d->control = nullptr;
  LayerUnlock();
}

WinceDeviceFileCounts WinceDeviceFileCountsOf(LPCWSTR name) {
  WinceDeviceFileCounts c{};
  if (name == nullptr) return c;
  LayerLock();
  Driver* d = Named(name);
  if (d) c = d->counts;
  LayerUnlock();
  return c;
}

}  // namespace wce
