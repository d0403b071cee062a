/*
 * Keeps a millisecond clock and a queue of up to 32 one-shot timers, sorted by due time on that
 * clock. Setting a timer inserts it at its sorted place, firing takes entries off the front until
 * one is not yet due, and the wait calculation reads the front entry alone. A callback and its
 * user pointer together identify a timer, so a pair is pending at most once.
 */
#include "timer/timer.h"

#include <limits.h>

#include <atomic>

#include "callback/callback_registry.h"
#include "clib/strings.h"
#include "device/device_module.h"
#include "device/device_state.h"
#include "error_state.h"
#include "host/host.h"
#include "module_state.h"
#include "module_table.h"

namespace {

struct TimerEntry {
  int64_t due;
  TimerCallback callback;
  void* user;
};

struct TimerQueue {
  TimerEntry entries[kTimerQueueSize];  // earliest first
  uint8_t pending;
  int64_t localOffsetMs;
  int64_t localOffsetAt;  // 0 = never obtained
};

TimerQueue queue;
// Taken once per process, so the clock keeps counting across application runs.
int64_t start_ticks;
bool start_ticks_taken;
// The host tick counter may be 32 bits wide: the last extended reading, so that a wrap
// of the low word moves the clock on instead of back.
std::atomic<uint64_t> last_ticks{0};

// Joins the last high word to a raw 32-bit reading. With 0xFFFFFFF0 seen and 0x10 read, the joined
// value is 0xFFFFFFE0 behind, more than half the range, so it counts as a wrap and becomes
// 0x100000010. Readings on either side of a wrap must be at most 0x80000000 ticks apart to be told
// from a step back.
int64_t ExtendedTicks() {
  uint64_t raw = static_cast<uint64_t>(HostTimerGetTicks());
  if (raw >> 32) return static_cast<int64_t>(raw);
  uint64_t seen = last_ticks.load(std::memory_order_relaxed);
  for (;;) {
    uint64_t extended = (seen & ~0xFFFFFFFFull) | raw;
    if (extended < seen) {
      // A small step back is another thread's newer reading, not a wrap.
      if (seen - extended < 0x80000000ull) return static_cast<int64_t>(extended);
      extended += 0x100000000ull;
    }
    if (extended == seen) return static_cast<int64_t>(extended);
    // A failed exchange reloads seen, so the next pass judges raw against the newer reading.
    if (last_ticks.compare_exchange_weak(seen, extended, std::memory_order_relaxed))
      return static_cast<int64_t>(extended);
  }
}

enum TimerError { kBadCallback = 1, kQueueFull = 2, kNotPending = 4, kNotStarted = 5 };

bool Started() { return ModuleIsStarted(kModTimer) != 0; }

void RemoveAt(int index) {
  for (int i = index; i + 1 < queue.pending; ++i) queue.entries[i] = queue.entries[i + 1];
  queue.pending--;
  MemZero(&queue.entries[queue.pending], sizeof(TimerEntry));
}

int FindPair(TimerCallback callback, void* user) {
  for (int i = 0; i < queue.pending; ++i)
    if (queue.entries[i].callback == callback && queue.entries[i].user == user) return i;
  return -1;
}

}  // namespace

int TimerInit() {
  ModuleStateSet(kTimerStateBlockId, &queue, sizeof(queue));
  HostTimerInit();
  int64_t ticks = ExtendedTicks();
  if (!start_ticks_taken) {
    start_ticks = ticks;
    start_ticks_taken = true;
  }
  DeviceState* ds = DeviceStateGet();
  int64_t now = TimerElapsedMs();
  ds->lastQuickTimerMs = now;
  ds->lastFullYieldEndMs = now;
  return 0;
}

void TimerTerminate() {
  HostTimerTerminate();
  ModuleStateClear(kTimerStateBlockId, &queue, sizeof(queue));
}

int64_t TimerElapsedMs() { return ExtendedTicks() - start_ticks; }

N7Q_APPCALL int n7qTimerSet(uint32_t ms, TimerCallback callback, void* user) {
  if (!Started()) {
    SetError(kTimerErrorDevice, kNotStarted, kErrorLevelRejected);
    return 1;
  }
  // A missing timer is not an error here.
  ErrorRecordingDisable();
  // Cancelling first makes a repeated set replace the old timer. It also frees that slot before
  // the size check, so a queued pair can be set again even with 32 pending.
  n7qTimerCancel(callback, user);
  ErrorRecordingEnable();
  if (!callback) {
    SetError(kTimerErrorDevice, kBadCallback, kErrorLevelRejected);
    return 1;
  }
  if (queue.pending >= kTimerQueueSize) {
    SetError(kTimerErrorDevice, kQueueFull, kErrorLevelRejected);
    return 1;
  }
  int64_t due = TimerElapsedMs() + static_cast<int64_t>(ms);
  // Steps past equal due times, so such timers fire in the order they were set: a new 200 joining
  // 100, 200, 300 lands at index 2.
  int at = 0;
  while (at < queue.pending && queue.entries[at].due <= due) at++;
  for (int i = queue.pending; i > at; --i) queue.entries[i] = queue.entries[i - 1];
  queue.entries[at] = TimerEntry{due, callback, user};
  queue.pending++;
  return 0;
}

N7Q_APPCALL int n7qTimerCancel(TimerCallback callback, void* user) {
  if (!Started()) {
    SetError(kTimerErrorDevice, kNotStarted, kErrorLevelRejected);
    return 1;
  }
  if (!callback) {
    SetError(kTimerErrorDevice, kBadCallback, kErrorLevelRejected);
    return 1;
  }
  int index = FindPair(callback, user);
  if (index < 0) {
    SetError(kTimerErrorDevice, kNotPending, kErrorLevelRejected);
    return 1;
  }
  RemoveAt(index);
  return 0;
}

int TimerFireDue(int64_t now) {
  int result = 0;
  if (!Started()) return result;
  while (queue.pending > 0 && queue.entries[0].due <= now) {
    // Copied and removed before its callback runs, so the callback may set the same pair again or
    // cancel others; the loop rereads the front each time. A timer set there with a due time no
    // later than now fires in this same call.
    TimerEntry due = queue.entries[0];
    RemoveAt(0);
    result = CallbackInvoke(reinterpret_cast<AppFunction>(reinterpret_cast<void (*)()>(due.callback)), 0, reinterpret_cast<uintptr_t>(due.user), 0, 0);
    DeviceEventWake();
  }
  return result;
}

int TimerMsUntilNext(int64_t now) {
  if (!Started()) {
    SetError(kTimerErrorDevice, kNotStarted, kErrorLevelRejected);
    return -1;
  }
  if (queue.pending == 0) return INT_MAX;
  // Whole 64-bit times: a wrap of the low word must not read as overdue or as far away.
  int64_t wait = queue.entries[0].due - now;
  if (wait <= 0) return 0;
  // A timer's ms can reach 4294967295, beyond INT_MAX, so a long wait is capped and the caller has
  // to ask again.
  return wait > INT_MAX ? INT_MAX : static_cast<int>(wait);
}

N7Q_APPCALL int64_t n7qTimerGetMs() { return TimerElapsedMs(); }
N7Q_APPCALL int64_t n7qTimerGetRunMs() { return TimerElapsedMs(); }
N7Q_APPCALL int64_t n7qTimerGetUTC() { return HostTimeUtcMs(); }

N7Q_APPCALL int64_t n7qTimerGetLocaltimeOffset() {
  int64_t now = TimerElapsedMs();
  // The offset is reused for a second: fetched at 5000, it still serves at 6000 and is fetched
  // again from 6001 on.
  if (queue.localOffsetAt == 0 || queue.localOffsetAt + 1000 < now) {
    queue.localOffsetMs = HostTimeLocalOffsetMs();
    queue.localOffsetAt = now;
  }
  return queue.localOffsetMs;
}

N7Q_APPCALL int n7qTimerGetInt(int property) { return HostTimerGetInt(property); }
