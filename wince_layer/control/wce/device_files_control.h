// The device's stream drivers as a test sets them: a name ("ACS1:") with the function that
// answers its controls, and how often each was opened, closed and asked. A reset removes
// them all; a device name nobody registered is not found.
#pragma once

namespace wce {

// TRUE with *returned set; FALSE with the error the driver gives in *error.
typedef BOOL (*WinceDeviceControl)(void* context, DWORD code, const void* in, DWORD in_size, void* out,
                                   DWORD out_size, DWORD* returned, DWORD* error);
// Registering a name again replaces its driver and keeps its counts.
void WinceDeviceFileRegister(LPCWSTR name, WinceDeviceControl control, void* context);
void WinceDeviceFileRemove(LPCWSTR name);
struct WinceDeviceFileCounts {
  int opens, closes, controls;
};
WinceDeviceFileCounts WinceDeviceFileCountsOf(LPCWSTR name);

}  // namespace wce
