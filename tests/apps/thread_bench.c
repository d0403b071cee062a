/* Uncontended lock pairs and create-join round trips through n7qThread, each the best of a
   few passes; printed as "thread_bench: <name> <per second>". */
#include "sdk/n7q_app.h"

/* AppMain times each loop with the millisecond clock, Rate turns the count and the time into a
   rate, and the highest rate of the passes is kept, so one disturbed pass does not lower the
   result. */
enum { kPasses = 2, kLockPairs = 1000000, kRoundTrips = 300 };

/* A time of 0 ms counts as 1 ms. The product must fit 32 bits: 1000000 pairs give 1000000000,
   which also fits the int it is printed as. */
static unsigned Rate(unsigned count, int64_t ms) { return ms > 0 ? count * 1000u / (unsigned)ms : count * 1000u; }

static int Nothing(uintptr_t user) { return (int)user; }

int AppMain(void) {
  ThreadExtTable t;
  if (n7qExtGet(N7Q_EXT_THREAD, &t, sizeof(t)) != 0) return 1;
  int32_t lock = t.lockCreate();
  unsigned best_lock = 0, best_trip = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    int64_t start = n7qTimerGetMs();
    for (unsigned i = 0; i < kLockPairs; ++i) {
      t.lockAcquire(lock, -1);
      t.lockRelease(lock);
    }
    unsigned pairs = Rate(kLockPairs, n7qTimerGetMs() - start);
    start = n7qTimerGetMs();
    for (unsigned i = 0; i < kRoundTrips; ++i) {
      uint32_t value = 0;
      /* Joining before the next create keeps the round trips one after another. */
      t.join(t.create(Nothing, i, 0, 0, 0), &value);
    }
    unsigned trips = Rate(kRoundTrips, n7qTimerGetMs() - start);
    if (pairs > best_lock) best_lock = pairs;
    if (trips > best_trip) best_trip = trips;
  }
  AppPrintInt("thread_bench: lock pairs ", (int)best_lock);
  AppPrintInt("thread_bench: create-join ", (int)best_trip);
  n7qDeviceExit(0);
  return 0;
}
