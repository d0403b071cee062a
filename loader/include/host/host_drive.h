// Drive roles: a host folder behind a fixed drive.
#pragma once


// Makes folder the host root of a fixed drive (a FileDrive below kDriveFixedCount) and registers
// the host drive driver for it (rom:// read-only); folder NULL removes the root and driver.
// Other drive ids are ignored.
void HostDriveSetRoot(int drive, const char* folder);
