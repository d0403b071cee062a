// The accelerometer drivers of the device makers as doubles: the libraries
// "\Windows\SmiSensorServer_1.dll", "\Windows\HTCSensorSDK.dll" and "\Windows\Axcon.dll" in
// the library loader, and the serial sensor "ACS1:" in the stream drivers. Each reads the
// samples a test queued (the last one again once the queue is empty; zeros before any, or the current sample set) and
// counts what the loader asked. Every entry point goes into the call log under its name, so
// a failure rule makes it answer failure.
#pragma once

#include <stdint.h>

namespace wce {

enum : uint32_t {
  kWinceSensorSmi = 0x1, kWinceSensorHtc = 0x2, kWinceSensorAxcon = 0x4, kWinceSensorSerial = 0x8,
};
// The sources the device has from now on (the SMI library on the default device); the entry points named in
// omitted (a list ending with null, or null) are left out of their libraries.
void WinceSensorsInstall(uint32_t sources, const char* const* omitted);
// The next sample of an integer source (HTC, Axcon: 16-bit values; serial: 32-bit).
void WinceSensorQueue(uint32_t source, int32_t d0, int32_t d1, int32_t d2);
// The next vector of the SMI source, in g.
void WinceSensorQueueVector(float a, float b, float c);
// From now on the source answers this sample (the queue is dropped), as a sensor whose
// reading changed answers. The default device's SMI source answers 0 0 1 g: at rest on its
// back, gravity down.
void WinceSensorCurrent(uint32_t source, int32_t d0, int32_t d1, int32_t d2);
void WinceSensorCurrentVector(float a, float b, float c);
struct WinceSensorCounts {
  int opens, closes;               // HTC sensor handles; serial probes
  int registers, deregisters;      // Axcon registrations
  int reads;                       // samples handed out
  DWORD cycleMs;                   // the last Axcon registration's cycle time
};
WinceSensorCounts WinceSensorCountsOf(uint32_t source);
// The entry point a library double exports under name, null when it has none.
void* WinceSensorEntry(uint32_t source, const char* name);

}  // namespace wce
