// Events, mutexes and the waits on every waitable object (events, mutexes, threads). Every
// event CreateEventW made is listed, so a test sees what was made, by which name.

#include "device_share.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Keeps events and mutexes as layer objects and runs the waits on them and on threads. A wait
// tries each object with ObjectTryTake and, when none can be taken, sleeps in LayerWait and tries
// again; so a change that could let a waiter through must be followed by LayerChanged. All state
// here is guarded by the layer lock. A named mutex may live in the device's share instead, and
// taking and releasing it then go there by its slot.
struct EventData {
  bool manual_reset;
  bool signalled;
};
struct MutexData {
  DWORD owner;  // thread id, 0 when free
  DWORD count;  // recursive ownership
  bool abandoned;
  int device_slot;  // a named mutex of the device (device_share.h): its state is there; else -1
};
// The device's mutex behind a named one, or -1 (also once the device was left).
int DeviceSlot(const Object* o) {
  int slot = static_cast<const MutexData*>(o->data)->device_slot;
  // Once the share is gone the mutex falls back on its own owner and count.
  return slot >= 0 && DeviceShared() ? slot : -1;
}
// Plain pointers that own nothing: FreeMutex must take a mutex out before its data goes, or
// MutexesAbandon would follow a dead one.
std::vector<Object*> mutexes;  // every live mutex, for abandonment
std::vector<Object*> events;   // every live event CreateEventW made, in creation order

// Gets only the data, so it finds the list entry by comparing data pointers. An event from
// EventObjectMake was never listed and matches nothing.
void FreeEvent(void* d) {
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i]->data == d) events.erase(events.begin() + static_cast<long>(i));
  }
  delete static_cast<EventData*>(d);
}
void FreeMutex(void* d) {
  for (size_t i = 0; i < mutexes.size(); ++i) {
    if (mutexes[i]->data == d) mutexes.erase(mutexes.begin() + static_cast<long>(i));
  }
  MutexData* m = static_cast<MutexData*>(d);
  // Asks the stored slot, not DeviceSlot, so the slot is closed even when the share has been left.
  if (m->device_slot >= 0) DeviceMutexClose(m->device_slot);
  delete m;
}

// HandleObject looks for one kind at a time, so the three are tried in turn; null means the handle
// is none of them.
Object* Waitable(HANDLE handle) {
  Object* o = nullptr;
  for (Kind k : {Kind::Event, Kind::Mutex, Kind::Thread}) {
    if (o == nullptr) o = HandleObject(handle, k);
  }
  return o;
}

// The kind is tested first because DeviceSlot reads the data as MutexData, which an event or a
// thread does not have.
bool OnDevice(const Object* o) { return o->kind == Kind::Mutex && DeviceSlot(o) >= 0; }

// The waiter counts the wait took; what lost its last handle meanwhile goes now.
void WaitLeave(ThreadRecord* self) {
  for (Object* o : self->waiting) {
    // Both counts are settled before ObjectRelease, which may free the object.
    if (OnDevice(o)) DeviceMutexWaiters(-1);
    --o->waiters;
    ObjectRelease(o);
  }
  self->waiting.clear();
}

DWORD WaitAny(DWORD count, const HANDLE* objects, DWORD milliseconds) {
  LayerLock();
  ThreadRecord* self = ThisThread();
  // Fixed once, so that being woken for nothing does not lengthen the wait.
  uint64_t deadline = ClockDeadline(milliseconds);
  DWORD result = WAIT_TIMEOUT;
  // The first pass only tries; the waiters are counted once, just before the first sleep.
  for (bool counted = false;; counted = true) {
    bool taken = false;
    for (DWORD i = 0; i < count && !taken; ++i) {
      // Looked up anew on each pass, since a handle may be closed while the thread sleeps; the
      // wait then fails.
      Object* o = Waitable(objects[i]);
      if (o == nullptr) {
        // Gives back the counts of an earlier pass; on the first pass the list is still empty.
        WaitLeave(self);
        return LayerUnlock(), SetLastError(ERROR_INVALID_HANDLE), WAIT_FAILED;
      }
      DWORD r = ObjectTryTake(o, self->id);
      // The lowest index that can be taken wins, and the answer carries it: the third handle gives
      // WAIT_OBJECT_0 + 2, or WAIT_ABANDONED + 2 for an abandoned mutex.
      if (r != WAIT_TIMEOUT) result = r + i, taken = true;
    }
    if (taken) break;
    if (!counted) {
      for (DWORD i = 0; i < count; ++i) {
        // Cannot be null: the pass above found every handle good and the lock has been held since.
        Object* o = Waitable(objects[i]);
        ++o->waiters;
        if (OnDevice(o)) DeviceMutexWaiters(1);  // another program's release is looked for
        // A handle given twice is counted and listed twice, so WaitLeave evens out.
        // ThreadEndIfTerminated walks the same list when the thread is ended inside the wait.
        self->waiting.push_back(o);
      }
    }
    // At the deadline result is still WAIT_TIMEOUT. A wait of 0 ms has tried the objects once by
    // now.
    if (!LayerWait(deadline)) break;
  }
  WaitLeave(self);
  LayerUnlock();
  return result;
}

// The name's object, a new one, or null (with its error) when the name has another kind.
Object* NamedOrNew(LPCWSTR name, Kind kind, bool* existed) {
  *existed = false;
  // An empty name counts as none, so each such creation makes a new object.
  if (name != nullptr && name[0] != 0) {
    Object* found = ObjectFindNamed(std::u16string(name));
    if (found != nullptr) {
      if (found->kind != kind) return SetLastError(ERROR_INVALID_HANDLE), nullptr;
      *existed = true;
      return found;
    }
  }
  // Null without an error means "make one". Callers tell it from the wrong kind by GetLastError,
  // so they must clear the last error first.
  return nullptr;
}

// A handle on what a creation made or found; the last error says which. Unlocks.
HANDLE OpenCreated(Object* o, bool existed) {
  HANDLE h = HandleOpen(o);
  // No handle will ever close an object just made, so it is let go here.
  if (h == nullptr) ObjectRelease(o);
  LayerUnlock();
  if (h == nullptr) return SetLastError(ERROR_TOO_MANY_OPEN_FILES), nullptr;
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace

// Threads keep their exit state in ThreadData (threads.cpp); a thread object is signalled
// once it has ended.
bool ThreadObjectSignalled(Object* object);

// Never blocks: it takes the object for the thread or answers WAIT_TIMEOUT. The caller holds the
// lock.
DWORD ObjectTryTake(Object* object, DWORD thread_id) {
  switch (object->kind) {
    case Kind::Event: {
      EventData* e = static_cast<EventData*>(object->data);
      if (!e->signalled) return WAIT_TIMEOUT;
      // Taking an auto-reset event clears it, so one set lets one waiter through.
      if (!e->manual_reset) e->signalled = false;
      return WAIT_OBJECT_0;
    }
    case Kind::Mutex: {
      if (int slot = DeviceSlot(object); slot >= 0) return DeviceMutexTryTake(slot, thread_id);
      MutexData* m = static_cast<MutexData*>(object->data);
      if (m->owner != 0 && m->owner != thread_id) return WAIT_TIMEOUT;
      m->owner = thread_id;
      // The owner may take it again: after two takes the count is 2, and the first release leaves
      // it owned.
      ++m->count;
      if (m->abandoned) {
        // Told once, to the next taker, who owns the mutex all the same.
        m->abandoned = false;
        return WAIT_ABANDONED;
      }
      return WAIT_OBJECT_0;
    }
    // Nothing is used up: an ended thread satisfies every later wait.
    case Kind::Thread: return ThreadObjectSignalled(object) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    default: return WAIT_FAILED;
  }
}

void MutexesAbandon(DWORD thread_id) {
  for (Object* o : mutexes) {
    MutexData* m = static_cast<MutexData*>(o->data);
    if (m->owner != thread_id) continue;
    m->owner = 0;
    // However often the thread had taken it, the mutex is free at once.
    m->count = 0;
    m->abandoned = true;
  }
  DeviceMutexesAbandon(thread_id);
  LayerChanged();
}

HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manual_reset, BOOL initial_state,
                    LPCWSTR name) {
  if (CallFails("CreateEventW", {static_cast<uint32_t>(manual_reset), static_cast<uint32_t>(initial_state)})) return nullptr;
  LayerLock();
  SetLastError(ERROR_SUCCESS);
  bool existed;
  Object* o = NamedOrNew(name, Kind::Event, &existed);
  if (o == nullptr && GetLastError() != ERROR_SUCCESS) return LayerUnlock(), nullptr;
  if (o == nullptr) {
    // The flags count only for a new event; one found by name keeps its own kind and state.
    o = ObjectMake(Kind::Event, new EventData{manual_reset != 0, initial_state != 0}, FreeEvent);
    if (name != nullptr) o->name = name;
    events.push_back(o);
  }
  return OpenCreated(o, existed);
}

BOOL EventModify(HANDLE event, DWORD operation) {
  if (CallFails("EventModify", {Arg(event), operation})) return FALSE;
  if (operation != EVENT_SET && operation != EVENT_RESET) {
    return SetLastError(ERROR_INVALID_PARAMETER), FALSE;  // pulsing is not offered
  }
  LayerLock();
  Object* o = HandleObject(event, Kind::Event);
  if (o != nullptr) {
    // Sets do not add up: setting a signalled event again changes nothing.
    static_cast<EventData*>(o->data)->signalled = operation == EVENT_SET;
    LayerChanged();
  }
  LayerUnlock();
  if (o == nullptr) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  return TRUE;
}

// An event without a handle or a name, left out of the list that WinceEventCount and WinceEventAt
// show.
Object* EventObjectMake(bool manual_reset, bool initial_state) {
  return ObjectMake(Kind::Event, new EventData{manual_reset, initial_state}, FreeEvent);
}

void EventObjectSet(Object* event, bool signalled) {
  static_cast<EventData*>(event->data)->signalled = signalled;
  LayerChanged();
}

BOOL SetEvent(HANDLE event) { return EventModify(event, EVENT_SET); }
BOOL ResetEvent(HANDLE event) { return EventModify(event, EVENT_RESET); }

HANDLE CreateMutexW(SECURITY_ATTRIBUTES* attributes, BOOL initial_owner, LPCWSTR name) {
  if (CallFails("CreateMutexW", {static_cast<uint32_t>(initial_owner)})) return nullptr;
  LayerLock();
  SetLastError(ERROR_SUCCESS);
  DWORD self = ThisThread()->id;
  bool existed;
  Object* o = NamedOrNew(name, Kind::Mutex, &existed);
  if (o == nullptr && GetLastError() != ERROR_SUCCESS) return LayerUnlock(), nullptr;
  int slot = -1;
  if (o == nullptr && name != nullptr && name[0] != 0 && DeviceShared()) {
    // A name is the device's: another program may have made it.
    slot = DeviceMutexOpen(name, initial_owner != 0, self, &existed);
    if (slot < 0) return LayerUnlock(), nullptr;
  }
  if (o == nullptr) {
    // Asking for ownership counts only for a new mutex; an existing one must be waited for.
    bool owned = initial_owner && !existed;
    o = ObjectMake(Kind::Mutex, new MutexData{owned ? self : 0, owned ? 1u : 0u, false, slot}, FreeMutex);
    if (name != nullptr) o->name = name;
    mutexes.push_back(o);
  }
  return OpenCreated(o, existed);
}

BOOL ReleaseMutex(HANDLE mutex) {
  if (CallFails("ReleaseMutex", {Arg(mutex)})) return FALSE;
  LayerLock();
  Object* o = HandleObject(mutex, Kind::Mutex);
  DWORD error = ERROR_SUCCESS;
  if (o == nullptr) {
    error = ERROR_INVALID_HANDLE;
  } else {
    MutexData* m = static_cast<MutexData*>(o->data);
    if (int slot = DeviceSlot(o); slot >= 0) {
      error = DeviceMutexRelease(slot, ThisThread()->id);
      if (error == ERROR_SUCCESS) LayerChanged();
    } else if (m->owner != ThisThread()->id) {
      // This also refuses a free mutex: its owner is 0, and thread ids start at 0x1000.
      error = ERROR_NOT_OWNER;
    } else if (--m->count == 0) {
      // Only the release that matches the first take frees the mutex and wakes the waiters.
      m->owner = 0;
      LayerChanged();
    }
  }
  LayerUnlock();
  if (error != ERROR_SUCCESS) return SetLastError(error), FALSE;
  return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL wait_all,
                             DWORD milliseconds) {
  if (CallFails("WaitForMultipleObjects", {count, static_cast<uint32_t>(wait_all), milliseconds})) return WAIT_FAILED;
  // Waiting for all objects at once is refused, like a bad count or a null array.
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || objects == nullptr || wait_all) {
    return SetLastError(ERROR_INVALID_PARAMETER), WAIT_FAILED;
  }
  return WaitAny(count, objects, milliseconds);
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  if (CallFails("WaitForSingleObject", {Arg(object), milliseconds})) return WAIT_FAILED;
  return WaitAny(1, &object, milliseconds);
}

void Sleep(DWORD milliseconds) {
  // The answer is dropped, since Sleep has no way to report a failure.
  CallFails("Sleep", {milliseconds});
  LayerLock();
  uint64_t deadline = ClockDeadline(milliseconds);
  // LayerWait also returns when something changed, so it is called until the deadline has passed.
  while (LayerWait(deadline)) {
  }
  LayerUnlock();
}

namespace {

// Copies the state, so the row stays good after the lock is released and the event is gone.
WinceEventRow RowOf(const Object* o) {
  const EventData* e = static_cast<const EventData*>(o->data);
  return WinceEventRow{o->name, e->manual_reset, e->signalled, o->handles, o->waiters};
}

}  // namespace

int WinceEventCount() {
  LayerLock();
  int n = static_cast<int>(events.size());
  LayerUnlock();
  return n;
}

WinceEventRow WinceEventAt(int index) {
  LayerLock();
  // An index out of range answers this empty row.
  WinceEventRow row{};
  if (index >= 0 && index < static_cast<int>(events.size())) row = RowOf(events[static_cast<size_t>(index)]);
  LayerUnlock();
  return row;
}

bool WinceEventOf(HANDLE event, WinceEventRow* row) {
  LayerLock();
  Object* o = HandleObject(event, Kind::Event);
  // A null row is allowed, for a caller that only asks whether the handle is an event.
  if (o != nullptr && row != nullptr) *row = RowOf(o);
  LayerUnlock();
  return o != nullptr;
}

}  // namespace wce
