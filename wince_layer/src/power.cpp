// Point-to-point message queues and the power manager's side of the device: notifications
// into the queues that asked for them, the power status and the power state requests. A
// queue waits like a manual-reset event: signalled while a message waits, or once EventModify
// set it (until its last message is read).

#include <string.h>

#include <deque>
#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Holds message queues and feeds power notifications into them, all in the one ps record under the
// layer lock. CreateMsgQueue gives a Queue an event, and the event's handle is also the queue's
// handle, so waiting on it waits for a message. Put stores a copy of the bytes and sets the event;
// ReadMsgQueue takes the oldest message and clears the event with the last one.
// RequestPowerNotifications ties a flag mask to a queue, and WincePowerNotify builds one message
// and Puts it into the queues whose mask matches.
struct Queue {
  HANDLE handle;
  Object* event;
  DWORD max_messages, max_bytes;
  std::deque<std::vector<BYTE>> messages;
};
// Names its queue by handle rather than by pointer, so a request may outlive the queue:
// CloseMsgQueue leaves requests alone, and the lookup in WincePowerNotify then finds nothing.
struct Request {
  HANDLE handle;
  HANDLE queue;
  DWORD flags;
};

SYSTEM_POWER_STATUS_EX2 DefaultStatus() {
  SYSTEM_POWER_STATUS_EX2 s{};
  s.ACLineStatus = AC_LINE_UNKNOWN;
  s.BatteryFlag = 1;  // high
  s.BatteryLifePercent = 100;
  s.BackupBatteryLifePercent = 255;
  return s;
}

struct PowerState {
  std::vector<Queue*> queues;
  std::vector<Request> requests;
  uintptr_t next_request = 0x50000;
  SYSTEM_POWER_STATUS_EX2 status = DefaultStatus();
};
PowerState ps;

Queue* QueueOf(HANDLE handle) {
  for (Queue* q : ps.queues) {
    if (q->handle == handle) return q;
  }
  return nullptr;
}

// Lock held. false with the error set when the queue is full or the message too large.
bool Put(Queue* q, const void* buffer, DWORD size) {
  // A message of exactly max_bytes still fits.
  if (size > q->max_bytes) return SetLastError(ERROR_INSUFFICIENT_BUFFER), false;
  // max_messages of 0 means no limit; with 2, the third unread message is refused.
  if (q->max_messages != 0 && q->messages.size() >= q->max_messages) return SetLastError(ERROR_OUTOFMEMORY), false;
  const BYTE* bytes = static_cast<const BYTE*>(buffer);
  q->messages.emplace_back(bytes, bytes + size);
  EventObjectSet(q->event, true);
  return true;
}

}  // namespace

void PowerReset() {
  LayerLock();
  // Only the Queue records are freed here; their events belong to the handle table, which
  // LayerResetModules resets after this through HandlesReset.
  for (Queue* q : ps.queues) delete q;
  ps = PowerState{};
  LayerUnlock();
}

HANDLE CreateMsgQueue(LPCWSTR name, MSGQUEUEOPTIONS* options) {
  if (CallFails("CreateMsgQueue", {Arg(name), options != nullptr ? options->dwSize : 0,
                                   options != nullptr ? options->cbMaxMessage : 0,
                                   options != nullptr ? static_cast<uint32_t>(options->bReadAccess) : 0})) {
    return nullptr;
  }
  if (options == nullptr || options->dwSize != sizeof(MSGQUEUEOPTIONS) || options->cbMaxMessage == 0 ||
      name != nullptr) {  // named queues (shared between processes) are not offered
    return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  }
  LayerLock();
  Object* event = EventObjectMake(true, false);
  HANDLE h = HandleOpen(event);
  // Without a handle nothing else will let go of the event, so it is released here.
  if (h == nullptr) {
    ObjectRelease(event);
    LayerUnlock();
    return SetLastError(ERROR_TOO_MANY_OPEN_FILES), nullptr;
  }
  ps.queues.push_back(new Queue{h, event, options->dwMaxMessages, options->cbMaxMessage, {}});
  LayerUnlock();
  return h;
}

BOOL ReadMsgQueue(HANDLE queue, void* buffer, DWORD size, DWORD* read, DWORD timeout, DWORD* flags) {
  if (CallFails("ReadMsgQueue", {Arg(queue), size, timeout})) return FALSE;
  LayerLock();
  // Fixed once before the loop, so repeated wakeups do not lengthen the caller's timeout.
  uint64_t deadline = ClockDeadline(timeout);
  for (;;) {
    // Looked up again after each wait, because CloseMsgQueue may have deleted the queue meanwhile;
    // the reader then gets ERROR_INVALID_HANDLE instead of using a dead pointer.
    Queue* q = QueueOf(queue);
    if (q == nullptr) return LayerUnlock(), SetLastError(ERROR_INVALID_HANDLE), FALSE;
    if (!q->messages.empty()) {
      std::vector<BYTE>& m = q->messages.front();
      // A message that does not fit stays at the front, so the caller can try again with a larger
      // buffer.
      if (m.size() > size || buffer == nullptr) {
        return LayerUnlock(), SetLastError(ERROR_INSUFFICIENT_BUFFER), FALSE;
      }
      memcpy(buffer, m.data(), m.size());
      if (read != nullptr) *read = static_cast<DWORD>(m.size());
      if (flags != nullptr) *flags = 0;
      // m refers into the deque, so its size and bytes must be used before this pop.
      q->messages.pop_front();
      if (q->messages.empty()) EventObjectSet(q->event, false);
      LayerUnlock();
      return TRUE;
    }
    if (!LayerWait(deadline)) return LayerUnlock(), SetLastError(ERROR_TIMEOUT), FALSE;
  }
}

BOOL WriteMsgQueue(HANDLE queue, const void* buffer, DWORD size, DWORD timeout, DWORD flags) {
  if (CallFails("WriteMsgQueue", {Arg(queue), size, timeout, flags})) return FALSE;
  LayerLock();
  Queue* q = QueueOf(queue);
  // A full queue fails at once with Put's error; nothing here waits for room.
  bool ok = q != nullptr ? Put(q, buffer, size) : (SetLastError(ERROR_INVALID_HANDLE), false);
  LayerUnlock();
  return ok ? TRUE : FALSE;
}

BOOL CloseMsgQueue(HANDLE queue) {
  if (CallFails("CloseMsgQueue", {Arg(queue)})) return FALSE;
  LayerLock();
  Queue* q = QueueOf(queue);
  if (q != nullptr) {
    for (size_t i = 0; i < ps.queues.size(); ++i) {
      if (ps.queues[i] == q) ps.queues.erase(ps.queues.begin() + static_cast<long>(i));
    }
    HandleClose(q->handle, Kind::Event);
    delete q;
  }
  LayerUnlock();
  if (q == nullptr) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  return TRUE;
}

HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags) {
  if (CallFails("RequestPowerNotifications", {Arg(queue), flags})) return nullptr;
  LayerLock();
  HANDLE h = nullptr;
  // A mask of 0 could match no kind in WincePowerNotify, so it is refused like an unknown queue.
  if (QueueOf(queue) != nullptr && flags != 0) {
    // Request handles are plain numbers, 0x50000, 0x50004 and so on, and are not in the handle
    // table; only StopPowerNotifications takes them back.
    h = reinterpret_cast<HANDLE>(ps.next_request);
    ps.next_request += 4;
    ps.requests.push_back(Request{h, queue, flags});
  }
  LayerUnlock();
  if (h == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  return h;
}

BOOL StopPowerNotifications(HANDLE notifications) {
  if (CallFails("StopPowerNotifications", {Arg(notifications)})) return FALSE;
  LayerLock();
  bool found = false;
  for (size_t i = 0; i < ps.requests.size(); ++i) {
    if (ps.requests[i].handle == notifications) {
      ps.requests.erase(ps.requests.begin() + static_cast<long>(i));
      found = true;
      break;
    }
  }
  LayerUnlock();
  if (!found) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  return TRUE;
}

DWORD GetSystemPowerStatusEx2(SYSTEM_POWER_STATUS_EX2* status, DWORD length, BOOL update) {
  if (CallFails("GetSystemPowerStatusEx2", {Arg(status), length, static_cast<uint32_t>(update)})) return 0;
  if (status == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  LayerLock();
  SYSTEM_POWER_STATUS_EX2 s = ps.status;
  LayerUnlock();
  // A short buffer gets the leading part of the record: length 4 copies 4 bytes and returns 4, and
  // a larger length is capped at the record's size.
  DWORD n = length < sizeof(s) ? length : static_cast<DWORD>(sizeof(s));
  memcpy(status, &s, n);
  return n;
}

DWORD SetSystemPowerState(LPCWSTR state_name, DWORD state, DWORD options) {
  // The result is ignored, so the caller gets ERROR_SUCCESS in every case, and ps is not touched.
  CallFails("SetSystemPowerState", {Arg(state_name), state, options});
  return ERROR_SUCCESS;
}

void WincePowerNotify(DWORD kind, DWORD state_flags) {
  BYTE message[sizeof(POWER_BROADCAST) + sizeof(POWER_BROADCAST_POWER_INFO)] = {};
  POWER_BROADCAST header{kind, state_flags, 0, {0}};
  DWORD size = sizeof(POWER_BROADCAST);
  LayerLock();
  // Only these two kinds carry the battery details; others send the bare header with Length 0.
  if (kind == PBT_POWERSTATUSCHANGE || kind == PBT_POWERINFOCHANGE) {
    POWER_BROADCAST_POWER_INFO info{};
    info.bACLineStatus = ps.status.ACLineStatus;
    info.bBatteryFlag = ps.status.BatteryFlag;
    info.bBatteryLifePercent = ps.status.BatteryLifePercent;
    header.Length = sizeof(info);
    memcpy(message + sizeof(POWER_BROADCAST), &info, sizeof(info));
    size = sizeof(message);
  }
  memcpy(message, &header, sizeof(header));
  for (const Request& r : ps.requests) {
    // The mask is tested bit by bit: flags of 3 match kinds 1 and 2 but not 4.
    if ((r.flags & kind) == 0) continue;
    // Put's result is dropped, so a full queue misses this message while the others still get it.
    // Two matching requests on one queue deliver it twice.
    if (Queue* q = QueueOf(r.queue)) Put(q, message, size);
  }
  LayerUnlock();
}

void WinceSetPowerStatus(const SYSTEM_POWER_STATUS_EX2& status) {
  LayerLock();
  // Changes the stored status without telling anyone; a WincePowerNotify call after it sends the
  // new values.
  ps.status = status;
  LayerUnlock();
}

int WincePowerRequests() {
  LayerLock();
  int n = static_cast<int>(ps.requests.size());
  LayerUnlock();
  return n;
}

}  // namespace wce
