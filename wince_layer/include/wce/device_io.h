// Stream drivers: a device name ("ACS1:", three letters, a digit and a colon) opened with
// CreateFileW gives a handle that takes the driver's controls.
#pragma once

namespace wce {

// The driver answers the control with out_size bytes at most, their count in *returned.
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                     DWORD* returned, OVERLAPPED* overlapped);

}  // namespace wce
