// Handles, last error, threads, events, named mutexes and the waits, by the layer's clock.

#include <gtest/gtest.h>
#include <sched.h>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// Carries a handle into a helper thread and the outcome back. Nothing locks it: the tests read the
// results only after waiting for the thread to end, and the probe has to outlive that thread.
struct Probe {
  HANDLE object;
  DWORD result;
  DWORD error;
};

// Tries the object once without blocking. The last error belongs to the thread, so it has to be
// copied here, where the wait was made.
DWORD WaitOnce(LPVOID p) {
  Probe* probe = static_cast<Probe*>(p);
  probe->result = WaitForSingleObject(probe->object, 0);
  probe->error = GetLastError();
  return 7;
}

// Waits from another thread (a mutex is its owner's own to take again).
DWORD WaitFromOtherThread(HANDLE object) {
  // The probe can live on this stack because the endless wait below does not return before the
  // thread has ended. If the object is a mutex and the thread gets it, that thread ends as its
  // owner and the mutex is left abandoned.
  Probe probe{object, 0, 0};
  HANDLE t = CreateThread(nullptr, 0, WaitOnce, &probe, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  CloseHandle(t);
  return probe.result;
}

// A thread that waits 100 ms for the probe's object; returns once it waits.
HANDLE StartTimedWait(Probe* probe) {
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
    Probe* pr = static_cast<Probe*>(p);
    pr->result = WaitForSingleObject(pr->object, 100);
    return 0;
  }, probe, 0, nullptr);
  // Without this, a test could advance the clock before the thread has begun to wait, and the 100
  // ms would then count from the later time. Callers hold the clock beforehand.
  AwaitWaiters(1);
  return t;
}

using SyncTest = WinceTest;

TEST_F(SyncTest, HandlesCloseOnceAndKeepTheirKind) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  // The handle is tried again through another function, so it is dead for more than CloseHandle.
  EXPECT_EQ(EventModify(e, EVENT_SET), FALSE) << "a closed handle names nothing";
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  EXPECT_FALSE(SetEvent(m)) << "a mutex is no event";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(m);
}

// Gives back the error as this thread sees it, through a variable of the thread that started it.
DWORD SetOwnError(LPVOID p) {
  SetLastError(1234);
  *static_cast<DWORD*>(p) = GetLastError();
  return 0;
}

TEST_F(SyncTest, LastErrorIsPerThread) {
  SetLastError(42);
  DWORD seen = 0;
  HANDLE t = CreateThread(nullptr, 0, SetOwnError, &seen, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(seen, 1234u);
  // Had the two threads shared one value, this would be 1234. It also shows that creating, waiting
  // for and closing the thread left the value alone.
  EXPECT_EQ(GetLastError(), 42u);
}

// Two names used one after the other. The field same_object says whether both creations lead to
// one mutex, and second_error is the last error the second creation of a mutex leaves.
struct MutexRow {
  const char* name;
  std::u16string first, second;
  bool second_is_event;
  bool same_object;
  DWORD second_error;
};

class NamedMutexTest : public WinceTest, public ::testing::WithParamInterface<MutexRow> {};

TEST_P(NamedMutexTest, NamesGiveTheirObject) {
  const MutexRow& row = GetParam();
  HANDLE owned = CreateMutexW(nullptr, TRUE, row.first.c_str());
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  if (row.second_is_event) {
    // Mutexes and events share their names, so an event cannot be made under a name that a mutex
    // holds.
    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, row.second.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    return;
  }
  HANDLE second = CreateMutexW(nullptr, TRUE, row.second.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), row.second_error);
  // A second mutex of its own was created as owned by this thread. It must be released first, or
  // the other thread would time out on it just as on a shared one.
  if (!row.same_object) ReleaseMutex(second);
  // The first mutex is this thread's: another thread can take the second only if it is
  // another object.
  EXPECT_EQ(WaitFromOtherThread(second), row.same_object ? WAIT_TIMEOUT : WAIT_OBJECT_0);
  if (row.same_object) {
    // An existing mutex gives the second creation no ownership: one release frees it.
    ReleaseMutex(owned);
    // Had the second creation added to the ownership, one release would not be enough and this
    // would be WAIT_TIMEOUT.
    EXPECT_EQ(WaitFromOtherThread(second), WAIT_OBJECT_0);
  }
  CloseHandle(second);
  CloseHandle(owned);
}

// Unlike the file names of the sandbox, these names do not fold case: n7q_Game and n7q_game are
// two mutexes.
INSTANTIATE_TEST_SUITE_P(Rows, NamedMutexTest, ::testing::Values(
    MutexRow{"same_name", u"n7q_Game", u"n7q_Game", false, true, ERROR_ALREADY_EXISTS},
    MutexRow{"names_keep_case", u"n7q_Game", u"n7q_game", false, false, ERROR_SUCCESS},
    MutexRow{"other_name", u"n7q_Game", u"n7q_Other", false, false, ERROR_SUCCESS},
    MutexRow{"event_of_that_name", u"n7q_Game", u"n7q_Game", true, false, ERROR_INVALID_HANDLE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncTest, ANameIsFreeOnceItsLastHandleCloses) {
  HANDLE a = CreateMutexW(nullptr, TRUE, u"n7q_once");
  HANDLE b = CreateMutexW(nullptr, FALSE, u"n7q_once");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Closes the handle that created the mutex. The name lives on through b, so it is the number of
  // open handles that counts and not the creator's.
  CloseHandle(a);
  HANDLE c = CreateMutexW(nullptr, FALSE, u"n7q_once");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "b still holds it";
  CloseHandle(b);
  CloseHandle(c);
  HANDLE d = CreateMutexW(nullptr, FALSE, u"n7q_once");
  // The creation itself resets the last error; otherwise the ERROR_ALREADY_EXISTS from before
  // would still be here.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(d);
}

// The creation and the first wait make this thread own the mutex twice, so it takes two releases
// before another thread can have it. The refused release from the other thread must not lower that
// count.
TEST_F(SyncTest, MutexOwnershipCountsAndOnlyTheOwnerReleases) {
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // taken again by its owner
  Probe probe{m, 0, 0};
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
    Probe* pr = static_cast<Probe*>(p);
    pr->result = ReleaseMutex(pr->object);
    pr->error = GetLastError();
    return 0;
  }, &probe, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(probe.result, static_cast<DWORD>(FALSE));
  EXPECT_EQ(probe.error, ERROR_NOT_OWNER);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitFromOtherThread(m), WAIT_TIMEOUT) << "still owned once";
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitFromOtherThread(m), WAIT_OBJECT_0);
  CloseHandle(m);
}

TEST_F(SyncTest, AMutexLeftByAnEndedThreadIsAbandoned) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  EXPECT_EQ(WaitFromOtherThread(m), WAIT_OBJECT_0);  // that thread ended owning it
  // WAIT_ABANDONED still hands over the mutex, so this thread has to release it like any other.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
  EXPECT_EQ(WaitFromOtherThread(m), WAIT_TIMEOUT) << "the abandoned mutex went to this thread";
  ReleaseMutex(m);
  CloseHandle(m);
}

// Both events start signalled. The first wait uses up the automatic one, while the manual one
// satisfies waits until it is reset.
TEST_F(SyncTest, EventsResetAsMade) {
  HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(EventModify(manual, EVENT_PULSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(automatic);
  CloseHandle(manual);
}

TEST_F(SyncTest, WaitForMultipleObjectsAnswersTheFirstSignalled) {
  HANDLE e[3];
  for (HANDLE& h : e) h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Signalled in the order 2, 1, so the answer 1 shows that the lowest index wins and not the
  // earliest signal.
  SetEvent(e[2]);
  SetEvent(e[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_FAILED) << "the system waits for any one";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // One bad handle fails the whole wait, although the other is valid.
  HANDLE with_bad[2] = {e[0], INVALID_HANDLE_VALUE};
  EXPECT_EQ(WaitForMultipleObjects(2, with_bad, FALSE, 0), WAIT_FAILED);
  for (HANDLE h : e) CloseHandle(h);
}

TEST_F(SyncTest, ThreadsRunSuspendedOnlyOnceResumedAndGiveTheirCode) {
  HANDLE ran = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID e) -> DWORD {
    SetEvent(e);
    return 99;
  }, ran, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  // The thread's first act is to set this event, so an unset event means that it has not started.
  EXPECT_EQ(WaitForSingleObject(ran, 0), WAIT_TIMEOUT) << "a suspended thread ran";
  // The result is the suspend count before the call: 1 means that this call set the thread going.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ran, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 99u);
  CloseHandle(t);
  CloseHandle(ran);
}

TEST_F(SyncTest, ATimedWaitEndsByTheClockNotBefore) {
  WinceClockHold();
  Probe probe{CreateEventW(nullptr, FALSE, FALSE, nullptr), 0, 0};
  HANDLE t = StartTimedWait(&probe);
  // One millisecond short of the 100: the thread must still be counted as waiting.
  WinceClockAdvance(99);
  EXPECT_EQ(WinceClockWaiters(), 1) << "the wait ended before its 100 ms";
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  // Completes the 100 ms. The endless wait that follows is only for the thread to finish after its
  // own wait has timed out.
  WinceClockAdvance(1);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(probe.result, WAIT_TIMEOUT);
  CloseHandle(t);
  CloseHandle(probe.object);
}

// With the clock held and not advanced, the 100 ms can never run out, so only the signal can end
// the wait. The unchanged tick count confirms it.
TEST_F(SyncTest, SignalEndsATimedWaitEarly) {
  WinceClockHold();
  DWORD start = GetTickCount();
  Probe probe{CreateEventW(nullptr, FALSE, FALSE, nullptr), 0, 0};
  HANDLE t = StartTimedWait(&probe);
  SetEvent(probe.object);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(probe.result, WAIT_OBJECT_0);
  EXPECT_EQ(GetTickCount(), start) << "no time had to pass";
  CloseHandle(t);
  CloseHandle(probe.object);
}

}  // namespace
