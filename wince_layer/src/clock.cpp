// The one clock behind every tick count, time and wait. Running, it follows the machine's
// monotonic clock; held, only WinceClockAdvance moves it, and every timed wait looks at the
// new time before the advance returns. The performance counter can glitch backwards
// (WinceClockStepCounter); waits and system time never see that.
//
// Each waiting thread sleeps on a condition of its own: a change anyone may wait for wakes
// them all, a message wakes only the thread whose queue it joins, as a device's scheduler
// readies only the thread a message is for. The lock and the conditions are futex words.

#include <limits.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// The futex calls of the lock and the conditions (the waits' deadline is absolute, on the
// monotonic clock; the word is private to the process).
static_assert(sizeof(time_t) == sizeof(long), "SYS_futex takes the timespec of this ABI");
void FutexWait(std::atomic<uint32_t>* word, uint32_t seen, const timespec* until) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, seen, until,
          nullptr, FUTEX_BITSET_MATCH_ANY);
}
void FutexWake(std::atomic<uint32_t>* word, int count) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, count, nullptr, nullptr, 0);
}

// A condition over the layer's lock: a counter that every signal moves on. A waiter notes it
// under the lock and sleeps only while it has not moved, so no signal given after the note
// is lost. Wakes may be spurious; every waiter looks again.
struct Condition {
  std::atomic<uint32_t> seq{0};
};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word");

// Lock held; held again on return. until: null for no deadline.
void ConditionWait(Condition* c, const timespec* until) {
  uint32_t seen = c->seq.load(std::memory_order_relaxed);
  LayerUnlock();
  FutexWait(&c->seq, seen, until);
  LayerLock();
}
void ConditionWake(Condition* c, int count) {
  c->seq.fetch_add(1, std::memory_order_relaxed);
  FutexWake(&c->seq, count);
}

// A thread inside LayerWait: its condition, its record (null for a thread that has none)
// and, for a timed wait, the clock epoch it has seen.
struct Waiter {
  Condition* wake;
  ThreadRecord* thread;
  bool timed;
  uint64_t seen_epoch;
  Waiter* next;
};

// The calling thread's condition.
thread_local Condition own_wake;

struct ClockState {
  Condition looked;        // a timed waiter has seen the latest epoch
  int64_t utc_base_100ns = 0;   // FILETIME of counter value 0
  int32_t bias_minutes = 0;
  uint64_t epoch = 0;
  Waiter* waiters = nullptr;
};
ClockState clock_state;
pthread_once_t clock_once = PTHREAD_ONCE_INIT;

constexpr int64_t kUnixEpochAs100ns = 116444736000000000LL;

uint64_t RealUs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}

// The machine time just read is taken before anything after it: an x86 processor may read
// its time stamp counter after the loads that follow (clock_gettime does not fence after it).
inline void MachineTimeSettled() {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ __volatile__("lfence" ::: "memory");
#endif
}

// Where the clock stands: changed only under the layer lock, and published through a
// sequence count, so that reading the counter takes no lock (a program reads it many
// thousand times a second, and a device's counter read takes none). An odd count is a
// change under way.
struct Anchor {
  bool running;
  uint64_t clock_us;  // clock time at the anchor
  uint64_t real_us;   // machine time at the anchor
  int64_t counter_offset_us;
};
std::atomic<uint32_t> anchor_sequence{0};
std::atomic<bool> anchor_running{true};
std::atomic<uint64_t> anchor_clock_us{0};
std::atomic<uint64_t> anchor_real_us{0};
std::atomic<int64_t> anchor_counter_offset_us{0};

// The anchor, and the machine's time read with it.
Anchor LoadAnchor(uint64_t* real_now) {
  for (;;) {
    uint32_t before = anchor_sequence.load(std::memory_order_acquire);
    if (before & 1) continue;
    Anchor a{anchor_running.load(std::memory_order_relaxed), anchor_clock_us.load(std::memory_order_relaxed),
             anchor_real_us.load(std::memory_order_relaxed),
             anchor_counter_offset_us.load(std::memory_order_relaxed)};
    if (real_now != nullptr) {
      *real_now = RealUs();
      MachineTimeSettled();
    }
    // A full fence: a change whose machine time is earlier than ours is seen below.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (anchor_sequence.load(std::memory_order_relaxed) == before) return a;
  }
}

uint64_t NowFrom(const Anchor& a, uint64_t real_now) {
  return a.running ? a.clock_us + (real_now - a.real_us) : a.clock_us;
}

// Lock held. change(anchor, machine time now) edits the anchor, which is then published.
template <typename Change>
void ChangeAnchor(Change change) {
  uint32_t sequence = anchor_sequence.load(std::memory_order_relaxed);
  anchor_sequence.store(sequence + 1, std::memory_order_relaxed);
  // A full fence before the machine time is read: a reader that read a later machine time
  // sees the change under way and reads again, so no reading runs ahead of a hold.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  Anchor a{anchor_running.load(std::memory_order_relaxed), anchor_clock_us.load(std::memory_order_relaxed),
           anchor_real_us.load(std::memory_order_relaxed),
           anchor_counter_offset_us.load(std::memory_order_relaxed)};
  change(a, RealUs());
  anchor_running.store(a.running, std::memory_order_relaxed);
  anchor_clock_us.store(a.clock_us, std::memory_order_relaxed);
  anchor_real_us.store(a.real_us, std::memory_order_relaxed);
  anchor_counter_offset_us.store(a.counter_offset_us, std::memory_order_relaxed);
  anchor_sequence.store(sequence + 2, std::memory_order_release);
}

// The anchor moved to now, so that a change of rate or hold starts from the present.
void Reanchor(Anchor& a, uint64_t real_now) {
  a.clock_us = NowFrom(a, real_now);
  a.real_us = real_now;
}

int64_t RealUtc100ns() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return kUnixEpochAs100ns + static_cast<int64_t>(t.tv_sec) * 10000000 + t.tv_nsec / 100;
}

void ClockInit() {
  ChangeAnchor([](Anchor& a, uint64_t real_now) { a.real_us = real_now; });
  clock_state.utc_base_100ns = RealUtc100ns();
}

uint64_t CounterUs() {
  uint64_t real_now;
  Anchor a = LoadAnchor(&real_now);
  int64_t v = static_cast<int64_t>(NowFrom(a, real_now)) + a.counter_offset_us;
  return v < 0 ? 0 : static_cast<uint64_t>(v);
}

int64_t UtcNow100ns() {
  return clock_state.utc_base_100ns + static_cast<int64_t>(ClockNowUs()) * 10;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1601-01-01 of a civil date (the proleptic Gregorian calendar).
int64_t DaysFrom1601(int y, int m, int d) {
  int64_t yy = y - 1601;
  int64_t days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  for (int i = 1; i < m; ++i) days += DaysInMonth(y, i);
  return days + d - 1;
}

bool ValidTime(const SYSTEMTIME& t) {
  return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
         t.wDay <= DaysInMonth(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 &&
         t.wSecond < 60 && t.wMilliseconds < 1000;
}

int64_t To100ns(const SYSTEMTIME& t) {
  int64_t days = DaysFrom1601(t.wYear, t.wMonth, t.wDay);
  int64_t ms = ((days * 24 + t.wHour) * 60 + t.wMinute) * 60000 + t.wSecond * 1000 + t.wMilliseconds;
  return ms * 10000;
}

void From100ns(int64_t v, SYSTEMTIME* t) {
  int64_t ms = v / 10000;
  int64_t days = ms / 86400000;
  int64_t rest = ms % 86400000;
  t->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  int y = 1601;
  for (;;) {
    int in_year = IsLeap(y) ? 366 : 365;
    if (days < in_year) break;
    days -= in_year;
    ++y;
  }
  int m = 1;
  while (days >= DaysInMonth(y, m)) days -= DaysInMonth(y, m++);
  t->wYear = static_cast<WORD>(y);
  t->wMonth = static_cast<WORD>(m);
  t->wDay = static_cast<WORD>(days + 1);
  t->wHour = static_cast<WORD>(rest / 3600000);
  t->wMinute = static_cast<WORD>(rest / 60000 % 60);
  t->wSecond = static_cast<WORD>(rest / 1000 % 60);
  t->wMilliseconds = static_cast<WORD>(rest % 1000);
}

int64_t FileTimeValue(const FILETIME& f) {
  return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
}
FILETIME FileTimeOf(int64_t v) {
  return FILETIME{static_cast<DWORD>(static_cast<uint64_t>(v)),
                  static_cast<DWORD>(static_cast<uint64_t>(v) >> 32)};
}

}  // namespace

// ---- The lock and the wait -----------------------------------------------------------------
std::atomic<uint32_t> layer_lock_word{0};
std::atomic<bool> layer_ready{false};

void LayerLockContended() {
  // Marked 2 before sleeping, so that the holder's release wakes somebody.
  while (layer_lock_word.exchange(2, std::memory_order_acquire) != 0) FutexWait(&layer_lock_word, 2, nullptr);
}

void LayerUnlockWake() { FutexWake(&layer_lock_word, 1); }

void LayerStart() {
  pthread_once(&clock_once, ClockInit);
  layer_ready.store(true, std::memory_order_release);
}

namespace {
void Wake(Waiter* w) {
  ConditionWake(w->wake, 1);
  if (w->thread != nullptr) ++w->thread->wakes;
}
}  // namespace

void LayerChanged() {
  for (Waiter* w = clock_state.waiters; w != nullptr; w = w->next) Wake(w);
}

void LayerWakeThread(ThreadRecord* thread) {
  for (Waiter* w = clock_state.waiters; w != nullptr; w = w->next) {
    if (w->thread == thread) Wake(w);
  }
}

int WinceThreadWakes(DWORD thread_id) {
  LayerLock();
  ThreadRecord* t = ThreadById(thread_id);
  int n = t != nullptr ? t->wakes : -1;
  LayerUnlock();
  return n;
}

uint64_t ClockNowUs() {
  uint64_t real_now;
  Anchor a = LoadAnchor(&real_now);
  return NowFrom(a, real_now);
}

uint64_t ClockDeadline(DWORD milliseconds) {
  return milliseconds == INFINITE ? kForever : ClockNowUs() + uint64_t{milliseconds} * 1000u;
}

bool LayerWait(uint64_t deadline_us) {
  ThreadEndIfTerminated();
  uint64_t now = deadline_us == kForever ? 0 : ClockNowUs();
  if (now >= deadline_us) return false;
  bool timed = deadline_us != kForever;
  Waiter self{&own_wake, ThisThreadIfAny(), timed, clock_state.epoch, clock_state.waiters};
  clock_state.waiters = &self;
  if (timed && LoadAnchor(nullptr).running) {
    uint64_t real = RealUs() + (deadline_us - now);
    timespec until{static_cast<time_t>(real / 1000000u), static_cast<long>(real % 1000000u) * 1000};
    ConditionWait(self.wake, &until);
  } else {
    ConditionWait(self.wake, nullptr);
  }
  for (Waiter** w = &clock_state.waiters; *w != nullptr; w = &(*w)->next) {
    if (*w == &self) {
      *w = self.next;
      break;
    }
  }
  if (timed) ConditionWake(&clock_state.looked, INT_MAX);
  ThreadEndIfTerminated();
  return !timed || ClockNowUs() < deadline_us;
}

DWORD ClockTickCount() { return static_cast<DWORD>(CounterUs() / 1000u); }

// ---- Control -------------------------------------------------------------------------------
void WinceClockHold() {
  LayerLock();
  ChangeAnchor([](Anchor& a, uint64_t real_now) {
    Reanchor(a, real_now);
    a.running = false;
  });
  LayerUnlock();
}

void WinceClockRun() {
  LayerLock();
  ChangeAnchor([](Anchor& a, uint64_t real_now) {
    Reanchor(a, real_now);
    a.running = true;
  });
  LayerChanged();
  LayerUnlock();
}

void WinceClockAdvance(uint32_t milliseconds) {
  LayerLock();
  ChangeAnchor([milliseconds](Anchor& a, uint64_t real_now) {
    Reanchor(a, real_now);
    a.clock_us += uint64_t{milliseconds} * 1000u;
  });
  uint64_t epoch = ++clock_state.epoch;
  LayerChanged();
  // Every timed waiter that was asleep takes its turn before time may move again.
  for (;;) {
    bool behind = false;
    for (Waiter* w = clock_state.waiters; w != nullptr; w = w->next) behind |= w->timed && w->seen_epoch < epoch;
    if (!behind) break;
    ConditionWait(&clock_state.looked, nullptr);
  }
  LayerUnlock();
}

void WinceClockStepCounter(int64_t delta_us) {
  LayerLock();
  ChangeAnchor([delta_us](Anchor& a, uint64_t) { a.counter_offset_us += delta_us; });
  LayerUnlock();
}

int WinceClockWaiters() {
  LayerLock();
  int n = 0;
  for (Waiter* w = clock_state.waiters; w != nullptr; w = w->next) n += w->timed;
  LayerUnlock();
  return n;
}

void WinceSetZone(int32_t bias_minutes) {
  LayerLock();
  clock_state.bias_minutes = bias_minutes;
  LayerUnlock();
}

void ClockReset() {
  LayerLock();
  ChangeAnchor([](Anchor& a, uint64_t real_now) { a = Anchor{true, 0, real_now, 0}; });
  clock_state.utc_base_100ns = RealUtc100ns();
  clock_state.bias_minutes = 0;
  LayerUnlock();
}

// ---- The API ---------------------------------------------------------------------------------
DWORD GetTickCount() {
  CallFails("GetTickCount");
  return ClockTickCount();
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (CallFails("QueryPerformanceCounter")) return FALSE;
  if (count == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  count->QuadPart = static_cast<int64_t>(CounterUs());
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (CallFails("QueryPerformanceFrequency")) return FALSE;
  if (frequency == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  frequency->QuadPart = 1000000;  // the counter counts microseconds
  return TRUE;
}

void GetSystemTime(SYSTEMTIME* utc) {
  CallFails("GetSystemTime");
  if (wince_hooks.systemTimeRead) wince_hooks.systemTimeRead();
  LayerLock();
  From100ns(UtcNow100ns(), utc);
  LayerUnlock();
}

void GetLocalTime(SYSTEMTIME* local) {
  CallFails("GetLocalTime");
  LayerLock();
  From100ns(UtcNow100ns() - int64_t{clock_state.bias_minutes} * 600000000, local);
  LayerUnlock();
}

BOOL SetSystemTime(const SYSTEMTIME* utc) {
  if (CallFails("SetSystemTime")) return FALSE;
  if (utc == nullptr || !ValidTime(*utc)) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  LayerLock();
  clock_state.utc_base_100ns = To100ns(*utc) - static_cast<int64_t>(ClockNowUs()) * 10;
  LayerUnlock();
  return TRUE;
}

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* zone) {
  if (CallFails("GetTimeZoneInformation")) return 0xFFFFFFFFu;
  if (zone == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), 0xFFFFFFFFu;
  *zone = TIME_ZONE_INFORMATION{};
  LayerLock();
  zone->Bias = clock_state.bias_minutes;
  LayerUnlock();
  return TIME_ZONE_ID_UNKNOWN;  // no daylight saving time
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* file_time) {
  if (CallFails("SystemTimeToFileTime")) return FALSE;
  if (time == nullptr || file_time == nullptr || !ValidTime(*time)) {
    return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  }
  *file_time = FileTimeOf(To100ns(*time));
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* time) {
  if (CallFails("FileTimeToSystemTime")) return FALSE;
  if (file_time == nullptr || time == nullptr || FileTimeValue(*file_time) < 0) {
    return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  }
  From100ns(FileTimeValue(*file_time), time);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (CallFails("FileTimeToLocalFileTime")) return FALSE;
  if (utc == nullptr || local == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  LayerLock();
  int64_t v = FileTimeValue(*utc) - int64_t{clock_state.bias_minutes} * 600000000;
  LayerUnlock();
  if (v < 0) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  *local = FileTimeOf(v);
  return TRUE;
}

}  // namespace wce
