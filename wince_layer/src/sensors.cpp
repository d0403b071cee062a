// The makers' accelerometer drivers as doubles over queued samples: the SMI vector call, the
// HTC sensor handle, the Axcon registration, and the serial sensor's two controls.

#include <string.h>

#include <deque>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

enum : DWORD { kProbeControl = 0x44E, kReadControl = 0x3F7 };
enum : uintptr_t { kHtcHandle = 0x48540001, kAxconHandle = 0xA8C00001 };

// Each reader uses one half: the SMI call copies f, while the HTC, Axcon and serial readers use d.
// The functions that queue or set a sample zero the other half.
struct Sample {
  int32_t d[3];
  float f[3];
};
struct Source {
  std::deque<Sample> queue;
  // What a read gives while the queue is empty; zeros until a sample has been read or set as
  // current.
  Sample last{};
  WinceSensorCounts counts{};
};
struct SensorState {
  uint32_t sources = 0;
  Source smi, htc, axcon, serial;
};
SensorState ss;

// Takes exactly one source value; anything else gives null, which callers must check. The pointer
// leads into ss, so it is used under the lock.
Source* SourceOf(uint32_t source) {
  switch (source) {
    case kWinceSensorSmi: return &ss.smi;
    case kWinceSensorHtc: return &ss.htc;
    case kWinceSensorAxcon: return &ss.axcon;
    case kWinceSensorSerial: return &ss.serial;
    default: return nullptr;
  }
}

// The next sample of a source, counted. Lock held.
Sample Next(Source* s) {
  // An empty queue repeats the last sample: with A and B queued, four reads give A, B, B, B, and
  // all four are counted.
  if (!s->queue.empty()) {
    s->last = s->queue.front();
    s->queue.pop_front();
  }
  ++s->counts.reads;
  return s->last;
}

// Writes six bytes, so data must have room for them. Each value is cut to 16 bits: 1000 stays
// 1000, but 40000 arrives as -25536.
void PutShorts(void* data, const Sample& s) {
  int16_t v[3] = {static_cast<int16_t>(s.d[0]), static_cast<int16_t>(s.d[1]), static_cast<int16_t>(s.d[2])};
  memcpy(data, v, sizeof v);
}

// ---- SMI ----
int SmiAccelerometerGetVector(float* vector) {
  // The refusals come before Next, so a failed call neither uses up a queued sample nor counts as
  // a read.
  if (CallFails("SmiAccelerometerGetVector", {Arg(vector)}) || vector == nullptr) return 1;
  LayerLock();
  Sample s = Next(&ss.smi);
  LayerUnlock();
  memcpy(vector, s.f, sizeof s.f);
  return 0;
}

// ---- HTC ----
HANDLE HTCSensorOpen(DWORD sensor) {
  if (CallFails("HTCSensorOpen", {sensor}) || sensor != 1) return nullptr;
  LayerLock();
  ++ss.htc.counts.opens;
  LayerUnlock();
  return reinterpret_cast<HANDLE>(kHtcHandle);
}
DWORD HTCSensorGetDataOutput(HANDLE sensor, void* data) {
  if (CallFails("HTCSensorGetDataOutput", {Arg(sensor), Arg(data)})) return 1;
  // The handle is a constant compared by value; opening and closing change counters only, not what
  // this accepts.
  if (sensor != reinterpret_cast<HANDLE>(kHtcHandle) || data == nullptr) return 1;
  LayerLock();
  Sample s = Next(&ss.htc);
  LayerUnlock();
  PutShorts(data, s);
  return 0;
}
DWORD HTCSensorClose(HANDLE sensor) {
  if (CallFails("HTCSensorClose", {Arg(sensor)})) return 1;
  LayerLock();
  ++ss.htc.counts.closes;
  LayerUnlock();
  return 0;
}

// ---- Axcon ----
int TSRegisterAcceleration(HINSTANCE instance, DWORD cycle_ms, HANDLE* registration) {
  if (CallFails("TSRegisterAcceleration", {Arg(instance), cycle_ms, Arg(registration)})) return 1;
  if (registration == nullptr) return 1;
  LayerLock();
  ++ss.axcon.counts.registers;
  // Kept for WinceSensorCountsOf to report; it does not pace the samples, which advance one per
  // read.
  ss.axcon.counts.cycleMs = cycle_ms;
  LayerUnlock();
  *registration = reinterpret_cast<HANDLE>(kAxconHandle);
  return 0;
}
int TSGetAcceleration(HANDLE registration, void* data) {
  if (CallFails("TSGetAcceleration", {Arg(registration), Arg(data)})) return 1;
  if (registration != reinterpret_cast<HANDLE>(kAxconHandle) || data == nullptr) return 1;
  LayerLock();
  Sample s = Next(&ss.axcon);
  LayerUnlock();
  PutShorts(data, s);
  return 0;
}
int TSDeregisterAcceleration(HANDLE registration) {
  if (CallFails("TSDeregisterAcceleration", {Arg(registration)})) return 1;
  LayerLock();
  ++ss.axcon.counts.deregisters;
  LayerUnlock();
  // A wrong handle is counted as well; only the result tells the two apart.
  return registration == reinterpret_cast<HANDLE>(kAxconHandle) ? 0 : 1;
}

// ---- Serial "ACS1:" ----
BOOL SerialControl(void*, DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size, DWORD* returned,
                   DWORD* error) {
  *error = ERROR_INVALID_PARAMETER;
  // The input must be four bytes long, but its contents are not read. The error set above stands
  // for every FALSE returned here, including an unknown code or too small an output.
  if (in == nullptr || in_size != 4 || out == nullptr) return FALSE;
  LayerLock();
  bool ok = true;
  // A probe counts as this source's open and leaves the queue alone.
  if (code == kProbeControl && out_size >= 4) {
    ++ss.serial.counts.opens;
    uint32_t answer = 1;
    memcpy(out, &answer, sizeof answer);
    *returned = 4;
  } else if (code == kReadControl && out_size >= 12) {
    // Three 32-bit values, 12 bytes, without the narrowing PutShorts does.
    Sample s = Next(&ss.serial);
    memcpy(out, s.d, sizeof s.d);
    *returned = 12;
  } else {
    ok = false;
  }
  LayerUnlock();
  return ok ? TRUE : FALSE;
}

struct Export {
  uint32_t source;
  const char* name;
  void* entry;
};
const Export kExports[] = {
    {kWinceSensorSmi, "SmiAccelerometerGetVector", reinterpret_cast<void*>(&SmiAccelerometerGetVector)},
    {kWinceSensorHtc, "HTCSensorOpen", reinterpret_cast<void*>(&HTCSensorOpen)},
    {kWinceSensorHtc, "HTCSensorGetDataOutput", reinterpret_cast<void*>(&HTCSensorGetDataOutput)},
    {kWinceSensorHtc, "HTCSensorClose", reinterpret_cast<void*>(&HTCSensorClose)},
    {kWinceSensorAxcon, "TSRegisterAcceleration", reinterpret_cast<void*>(&TSRegisterAcceleration)},
    {kWinceSensorAxcon, "TSGetAcceleration", reinterpret_cast<void*>(&TSGetAcceleration)},
    {kWinceSensorAxcon, "TSDeregisterAcceleration", reinterpret_cast<void*>(&TSDeregisterAcceleration)},
};
struct Library {
  uint32_t source;
  const char16_t* path;
};
const Library kLibraries[] = {
    {kWinceSensorSmi, u"\\Windows\\SmiSensorServer_1.dll"},
    {kWinceSensorHtc, u"\\Windows\\HTCSensorSDK.dll"},
    {kWinceSensorAxcon, u"\\Windows\\Axcon.dll"},
};

// The list ends at a null pointer; a null list omits nothing.
bool Omitted(const char* name, const char* const* omitted) {
  for (; omitted && *omitted; ++omitted) {
    if (strcmp(*omitted, name) == 0) return true;
  }
  return false;
}

// The entry points each installed library exports (names stay valid: they are the table's).
struct Installed {
  // The exports left out by the last install. The pointers are to names in kExports, so the
  // caller's list need not outlive the call. Eight slots cover the table's seven names.
  const char* omitted[8];
  int omitted_count;
};
Installed installed;

}  // namespace

void SensorsReset() {
  LayerLock();
  // Drops queues, current samples, counts and the installed mask; libraries and the device file
  // already registered are not touched here.
  ss = SensorState{};
  installed = Installed{};
  LayerUnlock();
}

void WinceSensorsInstall(uint32_t sources, const char* const* omitted) {
  LayerLock();
  // Queues and counts survive an install, so samples may be queued before or after it.
  ss.sources = sources;
  installed = Installed{};
  for (const Export& e : kExports) {
    if (Omitted(e.name, omitted) && installed.omitted_count < 8) installed.omitted[installed.omitted_count++] = e.name;
  }
  LayerUnlock();
  for (const Library& l : kLibraries) {
    // A library registered by an earlier install is gone from the device again.
    if (!(sources & l.source)) {
      WinceLibraryFailLoads(reinterpret_cast<LPCWSTR>(l.path), ERROR_MOD_NOT_FOUND);
      continue;
    }
    // Replaces the ERROR_MOD_NOT_FOUND an install without this library may have left.
    WinceLibraryFailLoads(reinterpret_cast<LPCWSTR>(l.path), 0);
    // The largest library has three exports; one with more than four needs a larger array.
    WinceLibraryEntry entries[4];
    int count = 0;
    for (const Export& e : kExports) {
      // An omitted export leaves its library registered, just without that entry.
      if (e.source == l.source && !Omitted(e.name, omitted)) entries[count++] = WinceLibraryEntry{e.name, e.entry};
    }
    WinceLibraryRegister(reinterpret_cast<LPCWSTR>(l.path), entries, count);
  }
  if (sources & kWinceSensorSerial) {
    WinceDeviceFileRegister(u"ACS1:", &SerialControl, nullptr);
  } else {
    WinceDeviceFileRemove(u"ACS1:");
  }
}

void WinceSensorQueue(uint32_t source, int32_t d0, int32_t d1, int32_t d2) {
  LayerLock();
  Source* s = SourceOf(source);
  if (s) s->queue.push_back(Sample{{d0, d1, d2}, {0, 0, 0}});
  LayerUnlock();
}

void WinceSensorQueueVector(float a, float b, float c) {
  LayerLock();
  ss.smi.queue.push_back(Sample{{0, 0, 0}, {a, b, c}});
  LayerUnlock();
}

void WinceSensorCurrent(uint32_t source, int32_t d0, int32_t d1, int32_t d2) {
  LayerLock();
  // Discards what was queued, so the next read gives this sample and goes on repeating it until
  // another is queued or set.
  if (Source* s = SourceOf(source)) s->queue.clear(), s->last = Sample{{d0, d1, d2}, {0, 0, 0}};
  LayerUnlock();
}

void WinceSensorCurrentVector(float a, float b, float c) {
  LayerLock();
  ss.smi.queue.clear();
  ss.smi.last = Sample{{0, 0, 0}, {a, b, c}};
  LayerUnlock();
}

WinceSensorCounts WinceSensorCountsOf(uint32_t source) {
  LayerLock();
  Source* s = SourceOf(source);
  WinceSensorCounts c = s ? s->counts : WinceSensorCounts{};
  LayerUnlock();
  return c;
}

void* WinceSensorEntry(uint32_t source, const char* name) {
  if (name == nullptr) return nullptr;
  LayerLock();
  // Follows the last install: an entry is null when its source was not installed or its name was
  // omitted.
  bool present = (ss.sources & source) != 0;
  for (int i = 0; i < installed.omitted_count; ++i) {
    if (strcmp(installed.omitted[i], name) == 0) present = false;
  }
  LayerUnlock();
  if (!present) return nullptr;
  for (const Export& e : kExports) {
    // The name must belong to the source asked for. The serial source has no rows in the table, so
    // it gives null for every name.
    if (e.source == source && strcmp(e.name, name) == 0) return e.entry;
  }
  return nullptr;
}

}  // namespace wce
