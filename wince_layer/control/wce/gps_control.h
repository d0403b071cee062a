// The GPS receiver as a test drives it: fixes fed with their valid bits, state changes, the
// driver's states, calls held (blocking) until released, and the opens, closes and reads.
#pragma once

namespace wce {

// The current fix (its version and size are the driver's own); each open device's new-data
// event is set.
void WinceGpsFeed(const GPS_POSITION& fix);
// The next read answers this fix (one each, in order, fresh whatever its age) before the
// current one again; no event is set.
void WinceGpsQueue(const GPS_POSITION& fix);
// Each open device's state-change event is set.
void WinceGpsStateChange();
// What GPSGetDeviceState reports (both SERVICE_STATE_ON after a reset).
void WinceGpsSetStates(DWORD service_state, DWORD device_state);
// From now on a call of that name ("GPSGetPosition", ...) waits, after its failure rule, until
// released; a thread ended by TerminateThread ends in that wait.
void WinceGpsHold(const char* call);
void WinceGpsRelease(const char* call);
// Calls that have reached a hold since the reset.
int WinceGpsHeldCalls();
int WinceGpsOpens();        // devices opened since the reset
int WinceGpsCloses();       // devices closed since the reset
int WinceGpsOpenDevices();  // open now
int WinceGpsReads();        // GPSGetPosition calls answered with a position

}  // namespace wce
