/* Application threads through n7qThread, in the way [Threads] kind names:
   basic      ids, exit values, join and detach rules, locks, semaphores and their errors
   yield_end  main returns while a thread loops on n7qDeviceYield
   main_exit  main ends itself with the extension's exit while two threads run on
   crash      a null write on an application thread (which has an exit callback) while main
              and another thread yield
   loader_fault  a fault inside a runtime function (n7qDebugOutputString of address 8, through
              its fast bridge) on main once a thread was made
   sem_hang   main returns while a thread waits on a semaphore without a time limit
   stack_overflow  a thread made with a 16 KB stack recurses past its end while main yields
   stack_depth  a thread made with a 16 KB stack has one frame reach [Threads] depth bytes past
              its end while main yields */
#include "sdk/n7q_app.h"
#include "stack_reach.h"

static ThreadExtTable t;

static int Same(const char* a, const char* b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

static void Print2(const char* label, int a, int b) {
  char line[128];
  line[0] = 0;
  AppAppendInt(AppAppend(AppAppendInt(AppAppend(line, label), a), " "), b);
  n7qDebugOutputString(line);
}

/* The error code the last failing entry left, printed with its result. */
static void Expect(const char* what, int result) { Print2(what, result, t.getError()); }

/* Exit callbacks run without the application lock, so two threads may count at once. */
static int exit_callbacks;
static void CountExit(void) { __atomic_fetch_add(&exit_callbacks, 1, __ATOMIC_SEQ_CST); }

static int ReturnUser(uintptr_t user) { return (int)user; }

/* Ends through the extension's exit from a few frames down. */
static int __attribute__((noinline)) ExitDeep(int depth, uint32_t value) {
  volatile int pad[32];
  pad[depth & 31] = depth;
  if (depth <= 0) {
    t.exit(value);
    return -1;
  }
  return ExitDeep(depth - 1, value) + pad[depth & 31];
}
static int ExitFromDeep(uintptr_t user) { return ExitDeep(20, (uint32_t)user); }

/* Each frame writes a kilobyte of its own: the writes walk down past the end of the stack. */
static int Deeper(int depth, int limit) {
  volatile char frame[1024];
  for (int i = sizeof(frame) - 1; i >= 0; i--) frame[i] = (char)depth;
  if (depth == limit) return frame[0];
  return Deeper(depth + 1, limit) + frame[depth & 1023];
}
static int RecurseForever(uintptr_t user) {
  (void)user;
  n7qDebugOutputString("threads: recursing now");
  return Deeper(0, 1 << 30);
}

/* The entry's frame lies at the top of the thread's 16 KB stack. */
static int ReachFromTop(uintptr_t depth) {
  volatile char top = 0;
  AppPrintInt("threads: reaching past the end by ", (int)depth);
  StackReach((uintptr_t)&top - 16384, (int)depth);
  n7qDebugOutputString("threads: returned from the depth");
  return top;
}

static volatile int gate;
static int WaitForGate(uintptr_t user) {
  while (!gate) n7qDeviceYield(5);
  return (int)user;
}

/* The table found by a name in capitals, in parts: 8 bytes give the first two entries (the same
   thunks as the whole table), 72 the whole, 76 is refused with the Ext module's error 1. */
static void Lookups(void) {
  uintptr_t part[19];
  for (int i = 0; i < 19; i++) part[i] = 0xA5A5A5A5u;
  int got = n7qExtGet("N7QTHREAD", part, 8);
  const uintptr_t* whole = (const uintptr_t*)&t;
  Print2("threads: capitals ", got, part[0] == whole[0] && part[1] == whole[1] && part[2] == 0xA5A5A5A5u);
  got = n7qExtGet("n7qthread", part, 72);
  int same = 1;
  for (int i = 0; i < 18; i++) same &= part[i] == whole[i];
  Print2("threads: 72 bytes ", got, same && part[18] == 0xA5A5A5A5u);
  got = n7qExtGet("n7qThread", part, 76);
  Print2("threads: 76 bytes ", got, n7qExtGetError());
}

static void Basic(void) {
  Lookups();
  Print2("threads: current and count ", t.getCurrent(), t.getCount());
  int32_t a = t.create(ReturnUser, 41, CountExit, 0, 0);
  int32_t b = t.create(ExitFromDeep, 0xBEEF, CountExit, 0, 0);
  Print2("threads: created ", a, b);
  uint32_t va = 0, vb = 0;
  Expect("threads: join a ", t.join(a, &va));
  Expect("threads: join b ", t.join(b, &vb));
  Print2("threads: values ", (int)va, (int)vb);
  Print2("threads: exit callbacks and count ", __atomic_load_n(&exit_callbacks, __ATOMIC_SEQ_CST), t.getCount());
  Expect("threads: join again ", t.join(a, 0));
  /* 4001 and 4002 are free again; the search start has moved past them. */
  int32_t c = t.create(WaitForGate, 3, 0, 0, 0);
  Print2("threads: next id ", c, 0);
  Expect("threads: cancel self ", t.cancel(t.getCurrent()));
  Expect("threads: detach ", t.detach(c));
  Expect("threads: detach again ", t.detach(c));
  Expect("threads: join detached ", t.join(c, 0));
  Expect("threads: bad id ", t.join(3999, 0));
  gate = 1;

  int32_t lock = t.lockCreate();
  int32_t sem = t.semCreate(1);
  Print2("threads: lock and semaphore ", lock, sem);
  Expect("threads: acquire ", t.lockAcquire(lock, -1));
  Expect("threads: acquire again ", t.lockAcquire(lock, 0));
  Expect("threads: release ", t.lockRelease(lock));
  Expect("threads: release again ", t.lockRelease(lock));
  Expect("threads: wait ", t.semWait(sem, 0));
  int64_t before = n7qTimerGetMs();
  Expect("threads: wait empty ", t.semWait(sem, 50));
  int waited = (int)(n7qTimerGetMs() - before);
  Print2("threads: waited about 50 ", waited >= 45 && waited < 1000, 0);
  Expect("threads: post ", t.semPost(sem));
  int32_t value = -1;
  Expect("threads: value ", t.semGetValue(sem, &value));
  Print2("threads: count ", value, 0);
  Expect("threads: destroy ", t.semDestroy(sem));
  Expect("threads: destroy again ", t.semDestroy(sem));
  Expect("threads: lock destroy ", t.lockDestroy(lock));
  Print2("threads: negative count ", t.semCreate(-1), 0);
}

/* Loops on yields of 10 s; after main returns its yields return at once and its next
   yield (a locked call) ends it. */
static int YieldForever(uintptr_t user) {
  (void)user;
  n7qDebugOutputString("threads: looping");
  for (;;) n7qDeviceYield(10000);
  return 0;
}

static int RunOn(uintptr_t ms) {
  int64_t end = n7qTimerGetMs() + (int64_t)ms;
  while (n7qTimerGetMs() < end) n7qDeviceYield(10);
  AppPrintInt("threads: worker done after ", (int)ms);
  return 0;
}

static int NullWrite(uintptr_t user) {
  (void)user;
  n7qDeviceYield(50);
  n7qDebugOutputString("threads: faulting now");
  *(volatile int*)0 = 3;
  return 0;
}

static void SayExit(void) { n7qDebugOutputString("threads: exit callback ran"); }

static int WaitForever(uintptr_t sem) {
  n7qDebugOutputString("threads: waiting");
  t.semWait((int32_t)sem, -1);
  return 0;
}

int AppMain(void) {
  char kind[64];
  if (n7qConfigGetString("Threads", "kind", kind) != 0) kind[0] = 0;
  if (n7qExtGet(N7Q_EXT_THREAD, &t, sizeof(t)) != 0) {
    n7qDebugOutputString("threads: no n7qThread extension");
    return 2;
  }
  if (Same(kind, "basic")) {
    Basic();
  } else if (Same(kind, "yield_end")) {
    t.create(YieldForever, 0, 0, 0, 0);
    n7qDeviceYield(300);
    n7qDebugOutputString("threads: main returns");
  } else if (Same(kind, "main_exit")) {
    t.create(RunOn, 300, 0, 0, 0);
    t.detach(t.create(RunOn, 500, 0, 0, 0));
    n7qDebugOutputString("threads: main exits");
    t.exit(0);
    n7qDebugOutputString("threads: main still running after its exit");
  } else if (Same(kind, "crash")) {
    AppPrintInt("threads: last crash code ", n7qDeviceGetInt(23));
    n7qDeviceLaunch("crash_next", 0, 0);
    t.create(YieldForever, 0, 0, 0, 0);
    t.create(NullWrite, 0, SayExit, 0, 0);
    for (int i = 0; i < 400; i++) n7qDeviceYield(10);
    n7qDebugOutputString("threads: main still running after the fault");
  } else if (Same(kind, "loader_fault")) {
    n7qDeviceLaunch("crash_next", 0, 0);
    AppPrintInt("threads: made ", t.create(ReturnUser, 5, 0, 0, 0));
    n7qDebugOutputString("threads: faulting in the loader now");
    n7qDebugOutputString((const char*)8);
    n7qDebugOutputString("threads: main still running after the fault");
  } else if (Same(kind, "stack_overflow")) {
    n7qDeviceLaunch("crash_next", 0, 0);
    AppPrintInt("threads: made ", t.create(RecurseForever, 0, 0, 16384, 0) != 0);
    for (int i = 0; i < 400; i++) n7qDeviceYield(10);
    n7qDebugOutputString("threads: main still running after the fault");
  } else if (Same(kind, "stack_depth")) {
    int32_t depth = 0;
    n7qConfigGetInt("Threads", "depth", &depth);
    n7qDeviceLaunch("crash_next", 0, 0);
    AppPrintInt("threads: made ", t.create(ReachFromTop, (uintptr_t)depth, 0, 16384, 0) != 0);
    for (int i = 0; i < 400; i++) n7qDeviceYield(10);
    n7qDebugOutputString("threads: main still running after the fault");
  } else if (Same(kind, "sem_hang")) {
    t.create(WaitForever, (uintptr_t)t.semCreate(0), 0, 0, 0);
    n7qDeviceYield(100);
    n7qDebugOutputString("threads: main returns");
  }
  n7qDebugOutputString("threads: end of main");
  return 0;
}
