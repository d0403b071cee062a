/*
 * Keeps the application's event callbacks in hash chains by device and event, and delivers events
 * to them. A sent event runs its handlers on the calling thread at once; a posted one does so only
 * when that thread is at a dispatch point, and is otherwise copied to a queue that
 * CallbackDrainQueue empties. Both ways end in CallbackDispatchRecord, which copies the matching
 * handlers under the registry lock and calls them after releasing it. One lock guards the chains
 * and another the queue, and neither is held while a handler runs.
 */
#include "callback/callback_registry.h"

#include "bridge/app_lock.h"
#include "bridge/app_stack.h"
#include "bridge/call_gate.h"
#include "clib/strings.h"
#include "device/device_module.h"
#include "device/device_state.h"
#include "error_state.h"
#include "host/host_traits.h"
#include "host/host_upcalls.h"
#include "memory/memory.h"
#include "module_state.h"
#include "module_table.h"
#include "os/os_thread.h"
#include "timer/timer.h"

namespace {

// Must stay a power of two: BucketOf masks with this count less one.
constexpr int kBucketCount = 128;
constexpr int kLocalCopies = 10;
constexpr uint8_t kFreedFill = 0xDD;
constexpr int32_t kSocketDevice = kErrSocket;
constexpr int32_t kSocketLimit = 5;

enum CallbackError { kBadRequest = 1, kAlreadyRegistered = 3, kNothingRegistered = 4 };

// One registration. Owner 0 stands for no particular owner: such an entry takes events of every
// owner, and its callback gets no owner argument.
struct CallbackEntry {
  int32_t device;
  int32_t event;
  AppFunction callback;
  uint32_t owner;
  uintptr_t user;
  uint8_t direct;
  CallbackEntry* next;
};

// The payload copy sits in the same allocation right behind the item, so one free releases both.
struct CallbackQueueItem {
  CallbackEvent event;
  CallbackQueueItem* next;
  uint32_t unused;
  // the payload copy follows
};

struct CallbackRegistry {
  CallbackQueueItem* queueHead;
  CallbackEntry* buckets[kBucketCount];
  OsMutex* queueLock;
  // Guards the chains: posting threads test for registrations while application threads
  // add and free entries.
  OsMutex* registryLock;
};

CallbackRegistry registry;

// What a call needs from an entry, copied out so that the entry may be freed while its handler is
// still to run.
struct HandlerCopy {
  AppFunction callback;
  uint32_t owner;
  uintptr_t user;
  uint8_t direct;
};

// A queue item with its payload copy, which ends with one zero byte past the payload.
uint32_t ItemBytes(uint32_t payloadLength) { return sizeof(CallbackQueueItem) + payloadLength + 1; }

bool Started() { return ModuleIsStarted(kModCallbacks) != 0; }

// Mixes both keys and takes seven bits from bit 10 up. Example: device 0, event 1 gives 12345 ^
// 1103527590, whose bits there are 12 ^ 31 = 19. Different pairs can share a bucket, so chain
// walks still compare device and event.
int BucketOf(int32_t device, int32_t event) {
  uint32_t h = (static_cast<uint32_t>(device) * 1103515245u + 12345u) ^
               (static_cast<uint32_t>(event) * 1103515245u + 12345u);
  return static_cast<int>((h >> 10) & (kBucketCount - 1));
}

// The locks are null on a host without threads.
void LockQueue() {
  if (registry.queueLock) OsMutexLock(registry.queueLock, -1);
}
void UnlockQueue() {
  if (registry.queueLock) OsMutexUnlock(registry.queueLock);
}

void LockRegistry() {
  if (registry.registryLock) OsMutexLock(registry.registryLock, -1);
}
void UnlockRegistry() {
  if (registry.registryLock) OsMutexUnlock(registry.registryLock);
}

// Overwrites the entry before freeing it, so a stale pointer does not find a plausible callback in
// it.
void FreeEntry(CallbackEntry* e) {
  MemSet(e, kFreedFill, sizeof(*e));
  LoaderHeapFree(e);
}

// Unlinks and frees every entry of every chain for which drop(entry) holds; the count.
template <typename Predicate>
int RemoveWhere(Predicate drop) {
  // All buckets are walked because the predicate may leave device or event open. It runs with the
  // registry lock held, so it should only look at the entry.
  int removed = 0;
  LockRegistry();
  for (CallbackEntry*& head : registry.buckets) {
    CallbackEntry** link = &head;
    while (*link) {
      CallbackEntry* e = *link;
      // After a removal link stays where it is, as it already leads to the following entry; it
      // moves on only past an entry that is kept.
      if (drop(*e)) {
        *link = e->next;
        FreeEntry(e);
        removed++;
      } else {
        link = &e->next;
      }
    }
  }
  UnlockRegistry();
  return removed;
}

// An entry with owner 7 takes only events of owner 7, while an event with owner 0 reaches only
// entries without an owner.
bool Matches(const CallbackEntry& e, const CallbackEvent* ev) {
  return e.device == ev->device && e.event == ev->event && (e.owner == 0 || e.owner == ev->owner);
}

// The answer holds only while the lock does: another thread may add or remove an entry right
// after.
bool AnyMatch(const CallbackEvent* ev) {
  LockRegistry();
  bool found = false;
  for (CallbackEntry* e = registry.buckets[BucketOf(ev->device, ev->event)]; e && !found; e = e->next)
    found = Matches(*e, ev);
  UnlockRegistry();
  return found;
}

// An owner, when there is one, goes in front and shifts data and user by one place. Direct
// handlers are called as plain functions; the others go through CallbackInvoke and the call gate.
int CallHandler(const HandlerCopy& h, void* data) {
  if (h.direct) {
    return h.owner ? h.callback(h.owner, reinterpret_cast<uintptr_t>(data), h.user, 0)
                   : h.callback(reinterpret_cast<uintptr_t>(data), h.user, 0, 0);
  }
  return h.owner ? CallbackInvoke(h.callback, h.owner, reinterpret_cast<uintptr_t>(data), h.user, 0)
                 : CallbackInvoke(h.callback, reinterpret_cast<uintptr_t>(data), h.user, 0, 0);
}

}  // namespace

int CallbackInit() {
  ModuleStateSet(kCallbackStateBlockId, &registry, sizeof(registry));
  // With no other thread to post or register, the queue and the chains need no locks.
  if (!HostTraitsGet()->threads) return 0;
  registry.queueLock = OsMutexCreate();
  registry.registryLock = OsMutexCreate();
  return registry.queueLock && registry.registryLock ? 0 : 1;
}

// The locks go last, because RemoveWhere still takes one. The queue is emptied without its lock,
// so no other thread may be posting by now. Queued events are dropped without reaching a handler
// or their completion.
void CallbackTerminate() {
  RemoveWhere([](const CallbackEntry&) { return true; });
  for (CallbackQueueItem* item = registry.queueHead; item;) {
    CallbackQueueItem* next = item->next;
    MemSet(item, kFreedFill, ItemBytes(static_cast<uint32_t>(item->event.dataLength)));
    LoaderHeapFree(item);
    item = next;
  }
  if (registry.queueLock) OsMutexDestroy(registry.queueLock);
  if (registry.registryLock) OsMutexDestroy(registry.registryLock);
  ModuleStateClear(kCallbackStateBlockId, &registry, sizeof(registry));
}

// Adds a registration, or updates the owner's own one when exclusive. Returns 0 when done and 1
// when refused or out of memory; valid events run from 0 to limit - 1.
int CallbackRegister(int32_t device, int32_t limit, int32_t event, AppFunction callback, uintptr_t user,
                     uint8_t exclusive, uint32_t owner, uint8_t direct) {
  if (!callback || event < 0 || event >= limit) {
    SetError(static_cast<uint32_t>(device), kBadRequest, kErrorLevelFailed);
    return 1;
  }
  // Held from the search to the insertion, so that two threads cannot both find the pair free and
  // add the same callback.
  LockRegistry();
  CallbackEntry** link = &registry.buckets[BucketOf(device, event)];
  CallbackEntry* sameOwner = nullptr;
  for (; *link; link = &(*link)->next) {
    CallbackEntry* e = *link;
    if (e->device != device || e->event != event) continue;
    // An owner's exclusive registration replaces its own earlier one, the same callback
    // with new user data included.
    if (exclusive && owner != 0 && e->owner == owner) {
      // The search continues after this match, since an entry without an owner further along can
      // still refuse the registration. Nothing is changed until the whole chain has been checked.
      if (!sameOwner) sameOwner = e;
      continue;
    }
    // An entry without an owner already receives this owner's events, so the same callback again
    // would run twice for one event.
    if (e->callback == callback && (e->owner == 0 || e->owner == owner)) {
      UnlockRegistry();
      SetError(static_cast<uint32_t>(device), kAlreadyRegistered, kErrorLevelExpected);
      return 1;
    }
    // An exclusive registration cannot join an entry that listens for every owner. Entries of
    // other specific owners do not stand in its way.
    if (exclusive && e->owner == 0) {
      UnlockRegistry();
      SetError(static_cast<uint32_t>(device), kAlreadyRegistered, kErrorLevelRejected);
      return 1;
    }
  }
  if (sameOwner) {
    sameOwner->callback = callback;
    sameOwner->user = user;
    sameOwner->direct = direct;
    UnlockRegistry();
    return 0;
  }
  // The loop left link at the null end of the chain, so the new entry is appended and handlers run
  // in the order they were registered.
  CallbackEntry* e = static_cast<CallbackEntry*>(LoaderHeapAlloc(sizeof(CallbackEntry)));
  if (!e) {
    UnlockRegistry();
    return 1;
  }
  *e = CallbackEntry{device, event, callback, owner, user, direct, nullptr};
  *link = e;
  UnlockRegistry();
  return 0;
}

int CallbackRegisterForOwner(int32_t device, int32_t limit, int32_t event, AppFunction callback, uintptr_t user,
                             uint8_t exclusive, uint32_t owner) {
  return CallbackRegister(device, limit, event, callback, user, exclusive, owner, 0);
}

int CallbackRegisterForDevice(int32_t device, int32_t limit, int32_t event, AppFunction callback, uintptr_t user,
                              uint8_t exclusive) {
  return CallbackRegister(device, limit, event, callback, user, exclusive, 0, 0);
}

// Device -1, event -1, owner 0 and a null callback each leave that condition open. With event -1
// the callback is not compared, and finding nothing to remove still counts as success.
int CallbackUnregister(int32_t device, int32_t limit, int32_t event, AppFunction callback, uint32_t owner) {
  if (!Started()) return 1;
  if (event != -1 && (event < 0 || event >= limit)) {
    SetError(static_cast<uint32_t>(device), kBadRequest, kErrorLevelFailed);
    return 1;
  }
  auto deviceMatches = [device](const CallbackEntry& e) { return device == -1 || e.device == device; };
  auto ownerMatches = [owner](const CallbackEntry& e) { return owner == 0 || e.owner == owner; };
  if (event == -1) {
    RemoveWhere([&](const CallbackEntry& e) { return deviceMatches(e) && ownerMatches(e); });
    return 0;
  }
  int removed = RemoveWhere([&](const CallbackEntry& e) {
    return deviceMatches(e) && e.event == event && (!callback || e.callback == callback) && ownerMatches(e);
  });
  // For a specific event, removing nothing is reported as an error, unlike the wildcard case
  // above.
  if (removed == 0) {
    SetError(static_cast<uint32_t>(device), kNothingRegistered, kErrorLevelExpected);
    return 1;
  }
  return 0;
}

// Sets or clears an owner's handler for a socket event. Registering as exclusive lets a second
// call by the same non-zero owner replace callback and user data; clearing passes a null callback,
// so whichever one is set goes.
void CallbackSetSocket(uint32_t owner, int32_t event, AppFunction callback, uintptr_t user) {
  if (callback) {
    CallbackRegister(kSocketDevice, kSocketLimit, event, callback, user, 1, owner, 0);
  } else {
    CallbackUnregister(kSocketDevice, kSocketLimit, event, nullptr, owner);
  }
}

int CallbackRegisterSocket(int32_t event, AppFunction callback, uintptr_t user) {
  return CallbackRegister(kSocketDevice, kSocketLimit, event, callback, user, 0, 0, 0);
}

// Owner 0 leaves the owner open, so a matching callback registered for a specific owner is removed
// as well.
int CallbackUnregisterSocket(int32_t event, AppFunction callback) {
  return CallbackUnregister(kSocketDevice, kSocketLimit, event, callback, 0);
}

// Unlike CallbackUnregister, this neither requires the module to be started nor sets an error when
// nothing matches.
void CallbackRemoveByOwner(int32_t device, uint32_t owner) {
  RemoveWhere([&](const CallbackEntry& e) {
    return (device == -1 || e.device == device) && (owner == 0 || e.owner == owner);
  });
}

void CallbackRemoveAll() {
  RemoveWhere([](const CallbackEntry&) { return true; });
}

// Uses the same match as delivery, so an entry without an owner counts for whatever owner is asked
// about.
int CallbackIsRegistered(int32_t device, int32_t event, uint32_t owner) {
  CallbackEvent probe;
  MemZero(&probe, sizeof(probe));
  probe.device = device;
  probe.event = event;
  probe.owner = owner;
  return AnyMatch(&probe) ? 1 : 0;
}

void CallbackEventInit(CallbackEvent* record, int32_t device, int32_t event) {
  MemZero(record, sizeof(*record));
  record->size = kCallbackEventHeaderSize;
  record->device = device;
  record->event = event;
  record->timestamp = TimerElapsedMs();
}

// Runs the handlers for one event on the calling thread. Returns 1 when the module is stopped or
// nobody listens; resultOut is then left alone and the completion is not called.
int CallbackDispatchRecord(CallbackEvent* record, int* resultOut) {
  if (!Started()) return 1;
  // Up to ten handlers fit on the stack, so the usual event needs no allocation.
  HandlerCopy local[kLocalCopies];
  HandlerCopy* copies = local;
  int count = 0;
  int capacity = kLocalCopies;

  LockRegistry();
  for (CallbackEntry* e = registry.buckets[BucketOf(record->device, record->event)]; e; e = e->next) {
    if (!Matches(*e, record)) continue;
    // The eleventh match moves the copies to a heap block for 20, the twenty-first to one for 40.
    // If that allocation fails, the handlers gathered so far still run.
    if (count == capacity) {
      int grown = capacity * 2;
      HandlerCopy* bigger = static_cast<HandlerCopy*>(LoaderHeapAlloc(sizeof(HandlerCopy) * grown));
      if (!bigger) break;
      MemCopy(bigger, copies, sizeof(HandlerCopy) * count);
      if (copies != local) LoaderHeapFree(copies);
      copies = bigger;
      capacity = grown;
    }
    copies[count++] = HandlerCopy{e->callback, e->owner, e->user, e->direct};
  }
  // Released before the calls, so handlers can register and unregister without this thread holding
  // the lock.
  UnlockRegistry();

  if (count == 0) {
    DeviceEventWake();
    return 1;
  }
  // One-shot entries go before the handlers run, so a handler that registers itself again during
  // the call stays registered.
  if (record->flags & kCallbackEventOneShot) {
    for (int i = 0; i < count; ++i) {
      AppFunction fn = copies[i].callback;
      RemoveWhere([&](const CallbackEntry& e) {
        return e.device == record->device && e.event == record->event && e.callback == fn &&
               (record->owner == 0 || e.owner == record->owner);
      });
    }
  }
  // Each handler gets the same data pointer and so sees what earlier ones wrote there. Only the
  // result of the last one is kept for resultOut and the completion.
  int last = 0;
  for (int i = 0; i < count; ++i) last = CallHandler(copies[i], record->data);
  if (copies != local) LoaderHeapFree(copies);
  DeviceEventWake();
  if (resultOut) *resultOut = last;
  if (record->completion)
    record->completion(record->device, record->event, record->data, record->owner, last, record->completionValue);
  return 0;
}

// Returns 1 when the module is stopped or the application is not running. Otherwise 0 does not
// promise delivery: an event without a listener, or without memory for its copy, is dropped with 0
// as well.
int CallbackPostRecord(CallbackEvent* record, int32_t payloadLength) {
  if (!Started() || !DeviceStateGet()->appRunningFlag) return 1;
  ThreadRuntimeState* trs = ThreadRuntimeStateGet();
  // A thread at a dispatch point can run handlers right now, so the event skips the queue and
  // needs no copy.
  if (trs && trs->dispatchPoint) return CallbackDispatchRecord(record, nullptr);
  DeviceEventWake();
  // Spares the allocation when nobody listens. Handlers are looked up again at the drain, so one
  // unregistered in between is not called.
  if (!AnyMatch(record)) return 0;

  uint32_t length = payloadLength > 0 ? static_cast<uint32_t>(payloadLength) : 0;
  CallbackQueueItem* item = static_cast<CallbackQueueItem*>(LoaderHeapAlloc(ItemBytes(length)));
  if (!item) return 0;
  item->event = *record;
  item->next = nullptr;
  item->unused = 0;
  char* payload = reinterpret_cast<char*>(item + 1);
  if (length && record->data) MemCopy(payload, record->data, length);
  // The extra byte counted by ItemBytes ends the copy, so text payloads are terminated even when
  // the poster's length left out the zero.
  payload[length] = 0;
  // The copy's data is the payload copy, an empty one included: handlers never see the
  // poster's pointer, which may be gone by the time the queue drains.
  item->event.data = payload;
  // Also the length from which the drain and CallbackTerminate work out how many bytes to
  // overwrite.
  item->event.dataLength = static_cast<int32_t>(length);
  item->event.timestamp = TimerElapsedMs();

  LockQueue();
  // Appending at the tail keeps events in posting order. The walk from the head grows with the
  // queue, all of it under the lock.
  CallbackQueueItem** tail = &registry.queueHead;
  while (*tail) tail = &(*tail)->next;
  *tail = item;
  UnlockQueue();
  return 0;
}

// The record may live on this stack frame: the event is either dispatched before the return or
// copied into a queue item.
int CallbackPost(int32_t device, int32_t event, void* data, int32_t dataLength, uint32_t owner, uint8_t oneShot,
                 CallbackCompletion completion, uintptr_t completionValue) {
  CallbackEvent record;
  CallbackEventInit(&record, device, event);
  record.data = data;
  record.owner = owner;
  record.completion = completion;
  record.completionValue = completionValue;
  record.flags = oneShot ? uint32_t{kCallbackEventOneShot} : 0u;
  record.size = kCallbackEventHeaderSize + dataLength;
  return CallbackPostRecord(&record, dataLength);
}

// Delivers at once on the calling thread, whether or not it is at a dispatch point, so data needs
// to stay valid only for this call.
int CallbackSend(int32_t device, int32_t event, void* data, int32_t dataLength, int* resultOut, uint32_t owner,
                 uint8_t oneShot) {
  CallbackEvent record;
  CallbackEventInit(&record, device, event);
  record.data = data;
  record.dataLength = dataLength;
  record.owner = owner;
  record.flags = oneShot ? uint32_t{kCallbackEventOneShot} : 0u;
  return CallbackDispatchRecord(&record, resultOut);
}

void CallbackSendEvent(int32_t device, int32_t event) {
  CallbackSend(device, event, nullptr, 0, nullptr, 0, 0);
}

int CallbackQueuePending() {
  if (!Started()) return 0;
  LockQueue();
  int pending = registry.queueHead != nullptr;
  UnlockQueue();
  return pending;
}

// Runs until the queue is empty, including events that handlers post meanwhile. Each item is
// unlinked first and dispatched with the queue unlocked, so those posts can take the lock.
void CallbackDrainQueue() {
  if (!Started()) return;
  while (CallbackQueuePending()) {
    LockQueue();
    CallbackQueueItem* item = registry.queueHead;
    if (item) registry.queueHead = item->next;
    UnlockQueue();
    // Another thread may have taken the last item between the pending test and this lock.
    if (!item) break;
    CallbackDispatchRecord(&item->event, nullptr);
    MemSet(item, kFreedFill, ItemBytes(static_cast<uint32_t>(item->event.dataLength)));
    LoaderHeapFree(item);
  }
}

// Calls application code through the gate and returns the low word of its result. The thread's
// current API function and dispatch point are saved around the call, as loader functions called
// from the callback may change them.
int CallbackInvoke(AppFunction function, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4) {
  ThreadRuntimeState* trs = ThreadRuntimeStateGet();
  uint32_t savedFunction = 0;
  uint8_t savedDispatch = 0;
  if (trs) {
    savedFunction = trs->currentApiFunction;
    savedDispatch = trs->dispatchPoint;
    // With the mark cleared, an event posted from inside the callback is queued instead of running
    // further handlers nested in this one.
    trs->dispatchPoint = 0;
  }
  CallbackEnter();
  int result = static_cast<int>(AppCallGate(reinterpret_cast<void*>(function), a1, a2, a3, a4, 0, 0, 0));
  CallbackLeave();
  // Checked before the saved state is restored, because an overflowed stack ends the application
  // here.
  AppStackCheckReturn();
  if (trs) {
    trs->currentApiFunction = savedFunction;
    trs->dispatchPoint = savedDispatch;
  }
  return result;
}

namespace {
// Public registrations have no owner, are not exclusive and go through the gate. Several callbacks
// can share an event, but adding the same one twice is refused.
int RegisterFor(int32_t device, int32_t limit, int32_t event, AppFunction callback, uintptr_t user) {
  return CallbackRegister(device, limit, event, callback, user, 0, 0, 0);
}
int UnregisterFor(int32_t device, int32_t limit, int32_t event, AppFunction callback) {
  return CallbackUnregister(device, limit, event, callback, 0);
}
}  // namespace

// Defines the register and unregister entry points of one module, with its device number and event
// limit fixed.
#define N7Q_REGISTER_PAIR(Module, device, limit)                                               \
  N7Q_APPCALL int n7q##Module##Register(int32_t event, AppFunction callback, uintptr_t user) { \
    return RegisterFor(device, limit, event, callback, user);                                  \
  }                                                                                            \
  N7Q_APPCALL int n7q##Module##UnRegister(int32_t event, AppFunction callback) {               \
    return UnregisterFor(device, limit, event, callback);                                      \
  }

// The last number is the event limit: 24 admits events 0 to 23.
N7Q_REGISTER_PAIR(Device, 0, 24)
N7Q_REGISTER_PAIR(Surface, 2, 2)
N7Q_REGISTER_PAIR(Audio, 3, 3)
N7Q_REGISTER_PAIR(Debug, 7, 2)
N7Q_REGISTER_PAIR(Video, 8, 5)  // started, -, stopped, paused, resumed
N7Q_REGISTER_PAIR(Keyboard, 13, 2)
N7Q_REGISTER_PAIR(Pointer, 6, 4)
N7Q_REGISTER_PAIR(GL, 20, 2)
#undef N7Q_REGISTER_PAIR
