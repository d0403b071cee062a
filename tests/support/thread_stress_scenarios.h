// Stress scenarios of the thread core, seeded and bounded in time, shared by the unit test
// (both builds) and the native ThreadSanitizer build. Each runs on a started thread core
// from the main thread and returns NULL when it held, or what went wrong. Locked entries are
// called as their bridges would: inside ApiEnter(1) / ApiLeave(1).
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "bounded_wait.h"
#include "bridge/app_lock.h"
#include "locked_entry.h"
#include "thread/thread_core.h"

namespace thread_stress {

using Clock = std::chrono::steady_clock;

inline bool Past(Clock::time_point end) { return Clock::now() >= end; }

inline int32_t Create(ThreadEntry entry, uintptr_t value) {
  return Locked(ThreadCreate, entry, value, static_cast<void (*)()>(nullptr), 0, static_cast<void*>(nullptr));
}

// ---- 16 threads x calls of a locked runtime function on one plain counter ----------------

struct CounterRun {
  uint32_t counter;  // plain: the application lock alone keeps it whole
  int calls;
};
inline CounterRun counter_run;

N7Q_APPCALL inline int Increment() {
  uint32_t v = counter_run.counter;
  if ((v & 63) == 0) std::this_thread::yield();  // widen the window a lost update needs
  counter_run.counter = v + 1;
  return 0;
}

N7Q_APPCALL inline int CountCalls(uintptr_t) {
  for (int i = 0; i < counter_run.calls; ++i) Locked(Increment);
  return 0;
}

inline const char* LockedCounter(int threads, int calls) {
  counter_run = CounterRun{0, calls};
  int32_t ids[64];
  for (int i = 0; i < threads; ++i) ids[i] = Create(CountCalls, 0);
  for (int i = 0; i < threads; ++i)
    if (!ids[i] || Locked(ThreadJoin, ids[i], static_cast<uint32_t*>(nullptr)) != 0) return "create or join failed";
  if (counter_run.counter != static_cast<uint32_t>(threads * calls)) return "lost update";
  return nullptr;
}

// ---- 64 threads creating, joining and detaching while main yields --------------------------

struct ChurnRun {
  Clock::time_point end;
  std::atomic<int> ended{0};
  std::atomic<int> bad{0};
};
inline ChurnRun* churn;

N7Q_APPCALL inline int Leaf(uintptr_t value) { return static_cast<int>(value); }

N7Q_APPCALL inline int Churner(uintptr_t seed) {
  std::mt19937 random(static_cast<uint32_t>(seed));
  while (!Past(churn->end)) {
    uint32_t value = random() & 0xFFFF;
    int32_t child = Create(Leaf, value);
    if (child == 0) continue;
    if (random() & 1) {
      uint32_t got = 0;
      if (Locked(ThreadJoin, child, &got) != 0 || got != value) churn->bad++;
    } else if (Locked(ThreadDetach, child) != 0) {
      churn->bad++;
    }
  }
  churn->ended++;
  return 0;
}

inline const char* CreateJoinDetachChurn(int threads, int ms, uint32_t seed) {
  static ChurnRun run;
  run.end = Clock::now() + std::chrono::milliseconds(ms);
  run.ended = 0;
  run.bad = 0;
  churn = &run;
  int32_t ids[64];
  for (int i = 0; i < threads; ++i) ids[i] = Create(Churner, seed + i);
  // Main yields meanwhile: wakes everybody and takes the lock now and then.
  bool ended = PollUntil("the churners to end", [&] {
    ThreadWakeAll();
    ApiEnter(1, nullptr);
    ApiLeave(1);
    return run.ended.load() >= threads;
  });
  if (!ended) return "the churners never ended";
  for (int i = 0; i < threads; ++i)
    if (!ids[i] || Locked(ThreadJoin, ids[i], static_cast<uint32_t*>(nullptr)) != 0) return "join of a churner failed";
  if (run.bad.load()) return "a child's join or detach failed";
  return nullptr;
}

// ---- two joiners and a detacher on one id ----------------------------------------------------

struct RaceRun {
  std::atomic<int32_t> target{0};
  std::atomic<int> go{0};
  std::atomic<int> joined{0};
  std::atomic<int> detached{0};
  std::atomic<int> refused{0};
  std::atomic<int> bad{0};
};
inline RaceRun* race;

N7Q_APPCALL inline int ShortLife(uintptr_t) {
  std::this_thread::yield();
  return 5;
}

N7Q_APPCALL inline int RaceJoiner(uintptr_t) {
  if (!PollUntil("the racers' start", [] { return race->go.load() != 0; })) race->bad++;
  uint32_t value = 0;
  if (Locked(ThreadJoin, race->target.load(), &value) == 0) {
    race->joined++;
    if (value != 5) race->bad++;
  } else {
    race->refused++;
  }
  return 0;
}

N7Q_APPCALL inline int RaceDetacher(uintptr_t) {
  if (!PollUntil("the racers' start", [] { return race->go.load() != 0; })) race->bad++;
  if (Locked(ThreadDetach, race->target.load()) == 0)
    race->detached++;
  else
    race->refused++;
  return 0;
}

inline const char* TwoJoinersAndADetacher(int rounds, int ms) {
  static RaceRun run;
  race = &run;
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (int r = 0; r < rounds && !Past(end); ++r) {
    run.go = 0;
    run.joined = run.detached = run.refused = 0;
    run.target = Create(ShortLife, 0);
    int32_t a = Create(RaceJoiner, 0), b = Create(RaceJoiner, 0), c = Create(RaceDetacher, 0);
    run.go = 1;
    for (int32_t id : {a, b, c})
      if (Locked(ThreadJoin, id, static_cast<uint32_t*>(nullptr)) != 0) return "join of a racer failed";
    // Exactly one of them got the thread; the others were told there was nothing (left).
    if (run.joined + run.detached != 1 || run.refused != 2) return "not exactly one join or detach";
    if (run.bad.load()) return "wrong exit value";
    // A detached target is reaped by the next creation or the end-of-run wait.
  }
  return nullptr;
}

// ---- producers and consumers over locks and semaphores, destroys racing waiters -----------

struct QueueRun {
  Clock::time_point end;
  std::atomic<int32_t> lock{0};
  std::atomic<int32_t> items{0};
  int64_t produced;  // under the extension lock
  int64_t consumed;
  std::atomic<int> done{0};
  std::atomic<int> bad{0};
};
inline QueueRun* queue;

N7Q_APPCALL inline int Producer(uintptr_t) {
  while (!Past(queue->end)) {
    int32_t lock = queue->lock.load();
    if (ThreadLockAcquire(lock, -1) != 0) {
      queue->bad++;
      break;
    }
    queue->produced++;
    if (ThreadLockRelease(lock) != 0) queue->bad++;
    ThreadSemPost(queue->items.load());
  }
  queue->done++;
  return 0;
}

N7Q_APPCALL inline int Consumer(uintptr_t) {
  while (!Past(queue->end)) {
    if (ThreadSemWait(queue->items.load(), 5) != 0) continue;
    int32_t lock = queue->lock.load();
    if (ThreadLockAcquire(lock, -1) != 0) {
      queue->bad++;
      break;
    }
    queue->consumed++;
    if (ThreadLockRelease(lock) != 0) queue->bad++;
  }
  queue->done++;
  return 0;
}

// Waiters on semaphores that another thread destroys: each wait either takes a unit, times
// out or finds no such id; it never touches a freed semaphore.
N7Q_APPCALL inline int DoomedWaiter(uintptr_t id) {
  int32_t value = 0;
  ThreadSemWait(static_cast<int32_t>(id), 20);
  ThreadSemGetValue(static_cast<int32_t>(id), &value);
  ThreadSemPost(static_cast<int32_t>(id));
  return 0;
}

N7Q_APPCALL inline int DoomedLocker(uintptr_t id) {
  if (ThreadLockAcquire(static_cast<int32_t>(id), 20) == 0) ThreadLockRelease(static_cast<int32_t>(id));
  return 0;
}

inline const char* ProducersConsumersAndDestroys(int pairs, int ms, uint32_t seed) {
  static QueueRun run;
  run.end = Clock::now() + std::chrono::milliseconds(ms);
  run.produced = run.consumed = 0;
  run.done = run.bad = 0;
  run.lock = Locked(ThreadLockCreate);
  run.items = Locked(ThreadSemCreate, 0);
  queue = &run;
  int32_t ids[32];
  for (int i = 0; i < pairs; ++i) {
    ids[2 * i] = Create(Producer, 0);
    ids[2 * i + 1] = Create(Consumer, 0);
  }
  std::mt19937 random(seed);
  while (!Past(run.end)) {
    // A semaphore and a lock with waiters on them, destroyed at a random moment.
    // The lock is taken before its lockers exist: one of them could hold it at the moment of
    // the take otherwise.
    int32_t sem = Locked(ThreadSemCreate, 0);
    int32_t lock = Locked(ThreadLockCreate);
    if (ThreadLockAcquire(lock, 0) != 0) return "a fresh lock was busy";
    int32_t w[4] = {Create(DoomedWaiter, static_cast<uintptr_t>(sem)), Create(DoomedWaiter, static_cast<uintptr_t>(sem)),
                    Create(DoomedLocker, static_cast<uintptr_t>(lock)), Create(DoomedLocker, static_cast<uintptr_t>(lock))};
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    Locked(ThreadSemDestroy, sem);
    ThreadLockRelease(lock);
    Locked(ThreadLockDestroy, lock);
    for (int32_t id : w)
      if (id && Locked(ThreadJoin, id, static_cast<uint32_t*>(nullptr)) != 0) return "join of a waiter failed";
  }
  for (int i = 0; i < 2 * pairs; ++i)
    if (Locked(ThreadJoin, ids[i], static_cast<uint32_t*>(nullptr)) != 0) return "join of a worker failed";
  if (run.bad.load()) return "a lock entry failed";
  // Every unit posted was either consumed or is still in the semaphore.
  int32_t left = 0;
  ThreadSemGetValue(run.items.load(), &left);
  if (run.produced != run.consumed + left) return "units lost or made up";
  Locked(ThreadSemDestroy, run.items.load());
  Locked(ThreadLockDestroy, run.lock.load());
  return nullptr;
}

// ---- a semaphore's value read while other threads post to it ------------------------------

N7Q_APPCALL inline int PostTimes(uintptr_t id) {
  for (int i = 0; i < 2000; ++i) ThreadSemPost(static_cast<int32_t>(id));
  return 0;
}

// Nobody waits, so every value read lies between the last one and the units posted so far.
inline const char* ValueReadWhilePosted(int posters) {
  int32_t sem = Locked(ThreadSemCreate, 0);
  int32_t ids[16];
  for (int i = 0; i < posters; ++i) ids[i] = Create(PostTimes, static_cast<uintptr_t>(sem));
  const int32_t total = posters * 2000;
  int32_t last = 0, value = 0;
  const char* outcome = nullptr;
  bool read = PollUntil("every unit posted", [&] {
    if (ThreadSemGetValue(sem, &value) != 0) outcome = "reading the value failed";
    else if (value < last || value > total) outcome = "a value out of order";
    last = value;
    return value >= total || outcome != nullptr;
  });
  if (!read) outcome = "the posters never posted every unit";
  for (int i = 0; i < posters; ++i)
    if (!ids[i] || Locked(ThreadJoin, ids[i], static_cast<uint32_t*>(nullptr)) != 0) return "join of a poster failed";
  Locked(ThreadSemDestroy, sem);
  return outcome;
}

// ---- the end of a run with threads that keep making threads --------------------------------

// Leaves a finished joinable thread behind on every turn (which the end-of-run walk reaps,
// giving the lock up), and a detached spawner below it while depth lasts: threads are made
// while the walk is in its joins.
N7Q_APPCALL inline int Spawner(uintptr_t depth) {
  if (depth > 0) {
    int32_t child = Create(Spawner, depth - 1);
    if (child) Locked(ThreadDetach, child);
  }
  for (;;) {
    Create(Leaf, 0);
    ApiEnter(1, nullptr);  // where a cancelled thread ends
    ApiLeave(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Runs one end of run: NULL, or a text when threads were left or the wait took over limitMs
// (a thread the walk never reached waits for its cancellation for ever: the process is then
// ended by a watchdog, since nothing else would end the wait).
inline const char* EndOfRunWithSpawners(int threads, int ms, int limitMs = 5000) {
  for (int i = 0; i < threads; ++i) Create(Spawner, 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  std::atomic<int> done{0};
  std::thread watchdog([&done, limitMs] {
    if (!PollUntil("the end-of-run wait", [&done] { return done.load() != 0; }, std::chrono::milliseconds(limitMs)))
      _Exit(3);
  });
  ThreadWaitForOthers();
  done = 1;
  watchdog.join();
  if (ThreadGetCount() != 1) return "threads left after the end-of-run wait";
  return nullptr;
}

}  // namespace thread_stress
