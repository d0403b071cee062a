// Drive roles every host shares: a host folder behind a fixed drive, served by the host drive
// driver (host_file.cpp).
#include "host/host_drive.h"

#include "clib/strings.h"
#include "host/host_file.h"
#include "host/host_upcalls.h"

void HostDriveSetRoot(int index, const char* folder) {
  if (index < 0 || index >= kDriveFixedCount) return;
  if (!folder) {
    FileDriverUnregister(index);
    FileDriveSetHostFolder(index, nullptr);
    return;
  }
  // The caller's text may not outlive the call: keep a copy for as long as the drive is set.
  static char roots[kDriveFixedCount][kFileHostPathSize];
  StrLCopy(roots[index], folder, sizeof(roots[index]));
  FileDriveSetHostFolder(index, roots[index]);
  HostFileDriverRegister(index, index != kDriveRom);
}
