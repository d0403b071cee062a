// The GPS driver (its events, reads by version and size, failures and held calls, opens and
// closes), TerminateThread ending a thread at its next wait, and the table of events.

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>

#include "../support/wait_until.h"
#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using GpsTest = WinceTest;

// Latitude, longitude and speed are filled in whatever the valid bits say. Version and size stay
// 0, since a read reports the reader's own.
GPS_POSITION Fix(DWORD valid, double latitude) {
  GPS_POSITION f{};
  f.dwValidFields = valid;
  f.dblLatitude = latitude;
  f.dblLongitude = 2.5;
  f.flSpeed = 3.0f;
  return f;
}

// Looks at the table instead of waiting, so an auto-reset event keeps its signal. An event that
// isn't in the table also gives false.
bool Signalled(HANDLE event) {
  WinceEventRow row;
  return WinceEventOf(event, &row) && row.signalled;
}
// -1 means the event is not in the table, which keeps it apart from any real count of handles.
int HandlesOn(HANDLE event) {
  WinceEventRow row;
  return WinceEventOf(event, &row) ? row.handles : -1;
}

// Call this before acting on a thread that should be blocked: creating the thread doesn't mean it
// has reached its wait yet.
void AwaitEventWaiters(HANDLE event, int n) {
  WaitUntil("the event's waiters", [event, n] {
    WinceEventRow row;
    return WinceEventOf(event, &row) && row.waiters == n;
  });
}

// Clears the struct first so values from an earlier read can't satisfy a check, then sets the
// version and size, without which the driver refuses the read.
DWORD ReadPosition(HANDLE device, GPS_POSITION* p, DWORD age = 1000) {
  *p = GPS_POSITION{};
  p->dwVersion = GPS_VERSION_1;
  p->dwSize = sizeof(GPS_POSITION);
  return GPSGetPosition(device, p, age, 0);
}

// Prepares the struct as ReadPosition does. There is no device to pass: the call answers as long
// as some device is open.
DWORD ReadState(GPS_DEVICE* d) {
  *d = GPS_DEVICE{};
  d->dwVersion = GPS_VERSION_1;
  d->dwSize = sizeof(GPS_DEVICE);
  return GPSGetDeviceState(d);
}

TEST_F(GpsTest, TheDeviceSignalsTheCallersEventsUntilClosed) {
  // Both events are auto-reset, so a successful wait with a timeout of 0 takes the signal and
  // leaves the event clear for the next check.
  HANDLE data = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE device = GPSOpenDevice(data, changed, nullptr, 0);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(HandlesOn(data), 2) << "the driver keeps a handle of its own";
  EXPECT_EQ(HandlesOn(changed), 2);

  WinceGpsFeed(Fix(GPS_VALID_LATITUDE, 1.0));
  EXPECT_TRUE(Signalled(data));
  EXPECT_FALSE(Signalled(changed));
  // Takes the signal of the feed; otherwise the check after the state change would still find the
  // data event set.
  EXPECT_EQ(WaitForSingleObject(data, 0), WAIT_OBJECT_0);
  WinceGpsStateChange();
  EXPECT_FALSE(Signalled(data));
  EXPECT_TRUE(Signalled(changed));
  EXPECT_EQ(WaitForSingleObject(changed, 0), WAIT_OBJECT_0);

  // The caller's handle may go first: the driver's keeps the event until the close.
  CloseHandle(changed);
  EXPECT_EQ(WinceEventCount(), 2);
  EXPECT_EQ(GPSCloseDevice(device), ERROR_SUCCESS);
  // The close gives up the driver's two handles. That was the last one on the changed event, which
  // leaves the table, while the data event drops from 2 to the caller's 1.
  EXPECT_EQ(WinceEventCount(), 1);
  EXPECT_EQ(HandlesOn(data), 1);
  WinceGpsFeed(Fix(GPS_VALID_LATITUDE, 1.0));
  EXPECT_FALSE(Signalled(data)) << "a closed device signals nothing";
  CloseHandle(data);
}

TEST_F(GpsTest, OpenRefusesWhatItCannotTake) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // A live handle of the wrong kind, as against the closed handle in the last row.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  struct Row {
    const char* what;
    HANDLE data, changed;
    const WCHAR* name;
    DWORD flags;
    DWORD error;  // ERROR_SUCCESS: opens
  } rows[] = {
      {"no events at all", nullptr, nullptr, nullptr, 0, ERROR_SUCCESS},
      {"a device name", event, nullptr, u"GPD0:", 0, ERROR_INVALID_PARAMETER},
      {"flags", event, nullptr, nullptr, 1, ERROR_INVALID_PARAMETER},
      {"a mutex for an event", mutex, nullptr, nullptr, 0, ERROR_INVALID_HANDLE},
      {"a closed handle", event, reinterpret_cast<HANDLE>(0x0FF0), nullptr, 0, ERROR_INVALID_HANDLE},
  };
  for (const Row& r : rows) {
    // Cleared for each row so that the error of an earlier refusal can't pass for this one's.
    SetLastError(ERROR_SUCCESS);
    HANDLE device = GPSOpenDevice(r.data, r.changed, r.name, r.flags);
    EXPECT_EQ(device != nullptr, r.error == ERROR_SUCCESS) << r.what;
    if (device) {
      EXPECT_EQ(GPSCloseDevice(device), ERROR_SUCCESS) << r.what;
    } else {
      EXPECT_EQ(GetLastError(), r.error) << r.what;
    }
    // The closed-handle row matters most here: its data event is good and only the second handle
    // is refused, so nothing may stay held on the first.
    EXPECT_EQ(HandlesOn(event), 1) << r.what << ": a refused open keeps nothing";
  }
  // Only the first of the five rows opens, and refused opens are not counted.
  EXPECT_EQ(WinceGpsOpens(), 1);
  EXPECT_EQ(WinceGpsCloses(), 1);
  CloseHandle(event);
  CloseHandle(mutex);
}

TEST_F(GpsTest, PositionReadsCheckVersionSizeAndTheDevice) {
  HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
  GPS_POSITION fix = Fix(GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE, 48.25);
  fix.dwVersion = 9;  // not what a reader sees
  WinceGpsFeed(fix);
  // Each refused row differs from the accepted one (version 1, 344 bytes, no flags, open device)
  // in a single respect, so the error can have only one cause.
  struct Row {
    const char* what;
    DWORD version, size, flags;
    bool closed;
    DWORD error;
  } rows[] = {
      {"version 1, 344 bytes", 1, 344, 0, false, ERROR_SUCCESS},
      {"version 2", 2, 344, 0, false, ERROR_INVALID_PARAMETER},
      {"343 bytes", 1, 343, 0, false, ERROR_INVALID_PARAMETER},
      {"345 bytes", 1, 345, 0, false, ERROR_INVALID_PARAMETER},
      {"flags", 1, 344, 1, false, ERROR_INVALID_PARAMETER},
      {"a closed device", 1, 344, 0, true, ERROR_INVALID_HANDLE},
  };
  HANDLE closed = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
  GPSCloseDevice(closed);
  for (const Row& r : rows) {
    GPS_POSITION p{};
    p.dwVersion = r.version;
    p.dwSize = r.size;
    // A marker: a refused read must leave the caller's struct alone, so -7.0 survives, while a
    // good read replaces it with 48.25.
    p.dblLatitude = -7.0;
    EXPECT_EQ(GPSGetPosition(r.closed ? closed : device, &p, 1000, r.flags), r.error) << r.what;
    EXPECT_EQ(p.dblLatitude, r.error == ERROR_SUCCESS ? 48.25 : -7.0) << r.what;
    if (r.error == ERROR_SUCCESS) {
      // The reader's own version comes back, not the 9 that was fed.
      EXPECT_EQ(p.dwVersion, 1u);
      EXPECT_EQ(p.dwSize, 344u);
      EXPECT_EQ(p.dwValidFields, GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE);
    }
  }
  // Six reads were made in the loop and one succeeded; refused reads are not counted.
  EXPECT_EQ(WinceGpsReads(), 1);
  EXPECT_EQ(GPSGetPosition(device, nullptr, 1000, 0), DWORD{ERROR_INVALID_PARAMETER});
  GPSCloseDevice(device);
}

TEST_F(GpsTest, AReadingOlderThanTheMaximumAgeIsNotValid) {
  // With the clock held, a fix ages only through WinceClockAdvance. After 600 it is within a
  // maximum age of 1000 but past one of 500, however slowly the test runs.
  WinceClockHold();
  HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
  GPS_POSITION p;
  // Having no fix is not an error: the read succeeds and reports no valid fields.
  ASSERT_EQ(ReadPosition(device, &p), DWORD{ERROR_SUCCESS});
  EXPECT_EQ(p.dwValidFields, 0u) << "nothing fed yet";
  WinceGpsFeed(Fix(GPS_VALID_LATITUDE, 1.0));
  WinceClockAdvance(600);
  ASSERT_EQ(ReadPosition(device, &p, 1000), DWORD{ERROR_SUCCESS});
  EXPECT_EQ(p.dwValidFields, DWORD{GPS_VALID_LATITUDE});
  ASSERT_EQ(ReadPosition(device, &p, 500), DWORD{ERROR_SUCCESS});
  EXPECT_EQ(p.dwValidFields, 0u);
  // The value is withheld along with its valid bit: 0.0, not the 1.0 that was fed.
  EXPECT_EQ(p.dblLatitude, 0.0);
  GPSCloseDevice(device);
  WinceClockRun();
}

TEST_F(GpsTest, StateReadsCheckVersionSizeAndAnOpenDevice) {
  GPS_DEVICE d;
  EXPECT_EQ(ReadState(&d), DWORD{ERROR_INVALID_HANDLE}) << "no device open";
  HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
  WinceGpsSetStates(SERVICE_STATE_ON, SERVICE_STATE_OFF);
  ASSERT_EQ(ReadState(&d), DWORD{ERROR_SUCCESS});
  EXPECT_EQ(d.dwServiceState, DWORD{SERVICE_STATE_ON});
  EXPECT_EQ(d.dwDeviceState, DWORD{SERVICE_STATE_OFF});
  EXPECT_EQ(d.dwSize, 216u);
  // One byte either side of the accepted 216: the size must match exactly.
  for (DWORD size : {215u, 217u}) {
    d = GPS_DEVICE{};
    d.dwVersion = GPS_VERSION_1;
    d.dwSize = size;
    EXPECT_EQ(GPSGetDeviceState(&d), DWORD{ERROR_INVALID_PARAMETER}) << size;
  }
  d = GPS_DEVICE{};
  d.dwVersion = 2;
  d.dwSize = 216;
  EXPECT_EQ(GPSGetDeviceState(&d), DWORD{ERROR_INVALID_PARAMETER});
  GPSCloseDevice(device);
  EXPECT_EQ(ReadState(&d), DWORD{ERROR_INVALID_HANDLE}) << "closed again";
}

TEST_F(GpsTest, ClosesAreCountedOncePerDevice) {
  HANDLE a = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
  HANDLE b = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(WinceGpsOpenDevices(), 2);
  // The refused CloseHandle must leave the device open, or the GPSCloseDevice after it would fail.
  EXPECT_FALSE(CloseHandle(a)) << "a device is closed by GPSCloseDevice only";
  EXPECT_EQ(GPSCloseDevice(a), ERROR_SUCCESS);
  EXPECT_EQ(GPSCloseDevice(a), DWORD{ERROR_INVALID_HANDLE});
  EXPECT_EQ(GPSCloseDevice(b), ERROR_SUCCESS);
  EXPECT_EQ(WinceGpsOpens(), 2);
  // GPSCloseDevice ran three times, but the second close of the same device failed and is not
  // counted.
  EXPECT_EQ(WinceGpsCloses(), 2);
  EXPECT_EQ(WinceGpsOpenDevices(), 0);
}

TEST_F(GpsTest, EveryCallCanBeMadeToFail) {
  HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
  GPS_POSITION p;
  GPS_DEVICE d;
  // The failure is used up by the call it hits, so the same read works again straight afterwards.
  WinceFailCall("GPSGetPosition", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(ReadPosition(device, &p), DWORD{ERROR_GEN_FAILURE});
  EXPECT_EQ(ReadPosition(device, &p), DWORD{ERROR_SUCCESS}) << "only the nth call";
  WinceFailCall("GPSGetDeviceState", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(ReadState(&d), DWORD{ERROR_GEN_FAILURE});
  WinceFailCall("GPSCloseDevice", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(GPSCloseDevice(device), DWORD{ERROR_GEN_FAILURE});
  EXPECT_EQ(GPSCloseDevice(device), ERROR_SUCCESS) << "still open after the failed close";
  WinceFailCall("GPSOpenDevice", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GPSOpenDevice(nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_ENOUGH_MEMORY});
  // The open that was made to fail does not count, just like a refused one.
  EXPECT_EQ(WinceGpsOpens(), 1);
}

// Shared by a test and its thread. It lives on the test's stack, so the test must wait for the
// thread to end before returning.
struct Reader {
  HANDLE device;
  std::atomic<int> done{0};
  DWORD result = 0;
};

DWORD ReadOnThread(LPVOID p) {
  Reader* r = static_cast<Reader*>(p);
  GPS_POSITION position;
  r->result = ReadPosition(r->device, &position);
  // Set after the result, so whoever sees done also sees the result. It stays 0 if the thread is
  // ended inside the read.
  r->done = 1;
  return 0;
}

TEST_F(GpsTest, AHeldCallWaitsUntilReleased) {
  Reader reader;
  reader.device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
  // The hold must be in place before the thread starts, or the read could finish before anything
  // stops it.
  WinceGpsHold("GPSGetPosition");
  HANDLE t = CreateThread(nullptr, 0, ReadOnThread, &reader, 0, nullptr);
  // Only once the driver reports the held call is it certain that the thread is inside it; before
  // that, the two checks below would prove nothing.
  WaitUntil("the reader's held call", [] { return WinceGpsHeldCalls() == 1; });
  EXPECT_EQ(WaitForSingleObject(t, 0), DWORD{WAIT_TIMEOUT});
  EXPECT_EQ(reader.done.load(), 0);
  WinceGpsRelease("GPSGetPosition");
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(reader.result, DWORD{ERROR_SUCCESS});
  CloseHandle(t);
  GPSCloseDevice(reader.device);
}

// ---- TerminateThread -----------------------------------------------------------------------

struct Victim {
  // A test fills in a handle only if its thread function uses it: event for WaitThenMark, self for
  // TerminateSelf.
  HANDLE event;
  HANDLE self;
  std::atomic<int> go{0};
  std::atomic<int> passed{0};  // set past the point where the thread should have ended
};

// The result of the wait is ignored, so passed becomes 1 even when the wait fails. The last test
// relies on that.
DWORD WaitThenMark(LPVOID p) {
  Victim* v = static_cast<Victim*>(p);
  WaitForSingleObject(v->event, INFINITE);
  v->passed = 1;
  return 1;
}

// How far the thread got shows in passed: 1 means it ran up to the Sleep, 2 that the Sleep
// returned. WaitUntil is no wait of the layer, so a termination can't take effect there.
DWORD SpinThenSleep(LPVOID p) {
  Victim* v = static_cast<Victim*>(p);
  WaitUntil("the victim's go", [v] { return v->go.load() != 0; });
  v->passed = 1;  // outside the layer it runs on
  Sleep(0);
  v->passed = 2;
  return 1;
}

// Returns 1 if it gets past TerminateThread, so an exit code of 9 can only come from the
// termination.
DWORD TerminateSelf(LPVOID p) {
  Victim* v = static_cast<Victim*>(p);
  WaitUntil("the victim's go", [v] { return v->go.load() != 0; });
  TerminateThread(v->self, 9);
  v->passed = 1;
  return 1;
}

DWORD ExitCode(HANDLE t) {
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  return code;
}

TEST_F(GpsTest, TerminateThreadEndsAWaitingThreadInItsWait) {
  Victim v;
  v.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, WaitThenMark, &v, 0, nullptr);
  // Without this the thread might be terminated before it reaches the wait, and the test would
  // cover a different case.
  AwaitEventWaiters(v.event, 1);
  EXPECT_TRUE(TerminateThread(t, 7));
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ExitCode(t), 7u);
  EXPECT_EQ(v.passed.load(), 0) << "the wait never returned";
  // The ended thread must also leave the event's count of waiters, or it could swallow a later
  // signal.
  AwaitEventWaiters(v.event, 0);
  // Setting the event now wakes nobody: it stays set.
  SetEvent(v.event);
  EXPECT_EQ(WaitForSingleObject(v.event, 0), WAIT_OBJECT_0);
  // Terminating an ended thread succeeds but changes nothing: the exit code stays 7 and does not
  // become 8.
  EXPECT_TRUE(TerminateThread(t, 8)) << "an ended thread";
  EXPECT_EQ(ExitCode(t), 7u);
  CloseHandle(t);
  CloseHandle(v.event);
  EXPECT_FALSE(TerminateThread(t, 0));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
}

TEST_F(GpsTest, TerminateThreadEndsARunningThreadAtItsNextWait) {
  Victim v;
  HANDLE t = CreateThread(nullptr, 0, SpinThenSleep, &v, 0, nullptr);
  // go is still 0, so the thread can't have reached its Sleep. The call succeeds at once, yet the
  // thread lives on until it enters the layer.
  EXPECT_TRUE(TerminateThread(t, 3));
  EXPECT_EQ(WaitForSingleObject(t, 0), DWORD{WAIT_TIMEOUT}) << "still running outside the layer";
  v.go = 1;
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  // Exactly 1: the thread went on running after TerminateThread and ended inside Sleep(0).
  EXPECT_EQ(v.passed.load(), 1);
  EXPECT_EQ(ExitCode(t), 3u);
  CloseHandle(t);
}

TEST_F(GpsTest, AThreadThatTerminatesItselfEndsAtOnce) {
  Victim v;
  // Starts suspended so that self is filled in before the thread can read it; CreateThread returns
  // the handle only after the thread exists.
  HANDLE t = CreateThread(nullptr, 0, TerminateSelf, &v, CREATE_SUSPENDED, nullptr);
  v.self = t;
  ResumeThread(t);
  v.go = 1;
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(v.passed.load(), 0);
  EXPECT_EQ(ExitCode(t), 9u);
  CloseHandle(t);
}

TEST_F(GpsTest, TerminateThreadEndsAThreadHeldInsideTheDriver) {
  Reader reader;
  reader.device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
  WinceGpsHold("GPSGetPosition");
  HANDLE t = CreateThread(nullptr, 0, ReadOnThread, &reader, 0, nullptr);
  WaitUntil("the reader's held call", [] { return WinceGpsHeldCalls() == 1; });
  EXPECT_TRUE(TerminateThread(t, 0));
  // This wait comes before the release, which shows that the termination alone ended the held
  // call.
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  WinceGpsRelease("GPSGetPosition");
  EXPECT_EQ(reader.done.load(), 0);
  // A read cut off in the driver is not counted as a read.
  EXPECT_EQ(WinceGpsReads(), 0);
  CloseHandle(t);
  GPSCloseDevice(reader.device);
}

// ---- The table of events -------------------------------------------------------------------

TEST_F(GpsTest, TheEventTableListsNamedAndUnnamedEvents) {
  HANDLE a = CreateEventW(nullptr, TRUE, TRUE, u"Stop_Event");
  HANDLE b = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Opens the existing event by name, and its own arguments are ignored: the row checked below is
  // still manual-reset and signalled, as the first call made it.
  HANDLE again = CreateEventW(nullptr, FALSE, FALSE, u"Stop_Event");
  EXPECT_EQ(GetLastError(), DWORD{ERROR_ALREADY_EXISTS});
  ASSERT_EQ(WinceEventCount(), 2) << "the name found the first one";
  // Rows stand in order of creation.
  WinceEventRow first = WinceEventAt(0), second = WinceEventAt(1);
  EXPECT_EQ(first.name, u"Stop_Event");
  EXPECT_TRUE(first.manual_reset);
  EXPECT_TRUE(first.signalled);
  EXPECT_EQ(first.handles, 2);
  EXPECT_EQ(second.name, u"");
  EXPECT_FALSE(second.manual_reset);
  EXPECT_FALSE(second.signalled);
  EXPECT_EQ(second.handles, 1);
  CloseHandle(a);
  CloseHandle(again);
  // The named event goes only when both of its handles are closed; the unnamed one then moves up
  // to index 0.
  ASSERT_EQ(WinceEventCount(), 1);
  EXPECT_EQ(WinceEventAt(0).name, u"");
  WinceEventRow row;
  EXPECT_FALSE(WinceEventOf(a, &row));
  CloseHandle(b);
  EXPECT_EQ(WinceEventCount(), 0);
}

TEST_F(GpsTest, AnEventClosedWhileWaitedOnStaysUntilTheWaitEnds) {
  Victim v;
  v.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, WaitThenMark, &v, 0, nullptr);
  // The waiter must be in place before the close, since the test is about an event that loses its
  // last handle during a wait.
  AwaitEventWaiters(v.event, 1);
  // The close wakes the waiter, which may let go of the event at any moment from here: that the
  // waiter never touches freed memory is the sanitizer build's to see.
  CloseHandle(v.event);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0) << "the wait fails once the handle is gone";
  // Unlike a terminated thread, this one returns from its wait and carries on.
  EXPECT_EQ(v.passed.load(), 1);
  // Checked only after the thread has ended, because until then the waiter may still be keeping
  // the event in the table.
  EXPECT_EQ(WinceEventCount(), 0);
  CloseHandle(t);
}

}  // namespace
