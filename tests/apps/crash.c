/* Faults in the way [Crash] kind names (null, undefined, stack, timer: a null write in a
   timer callback; recurse_sound: an unbounded recursion in a sound generate callback, on the
   audio thread; stack_over: a recursion a kilobyte or two past the end of the default 32 KB
   stack that then returns; stack_timer: the same in a timer callback; stack_near: down into
   the stack's last kilobyte and back, which must not fault; unaligned: a two-word load from
   an odd address, which the processor refuses with a bus error; register: registers a Debug
   handler, which faults inside the loader heap in the test loader loader_linux_heap_fault);
   with [Crash] next set it first queues crash_next to run after it; with [Crash] cursor set it
   shows the cursor before the fault (the cue of the tests' SDL event player). */
#include "sdk/n7q_app.h"
#include "stack_reach.h"


static int Same(const char* a, const char* b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

/* Each frame writes a kilobyte of its own: the writes walk down into the guard page. */
static int __attribute__((noinline)) Deeper(int depth, int limit) {
  volatile char frame[1024];
  for (int i = sizeof(frame) - 1; i >= 0; i--) frame[i] = (char)depth;
  if (depth == limit) return frame[0];
  return Deeper(depth + 1, limit) + frame[depth & 1023];
}

static int OnDebugReport(void* data, void* user) {
  (void)data;
  (void)user;
  return 1;
}

static int NullWriteTimer(void* reserved, void* user) {
  (void)reserved;
  (void)user;
  *(volatile int*)0 = 2;
  return 0;
}

/* Near the top of the application stack: the end of a local of AppMain (whose frame stays
   small: the recursions are never inlined into it). */
static volatile char* stack_top_mark;

/* Frames of a kilobyte each until one starts below stack_top_mark - 32768 + margin: with a
   negative margin a kilobyte or two past the end of a 32 KB stack that starts just above the
   mark, whatever the frames in between; with 2048, within its last kilobyte. */
static int __attribute__((noinline)) Downwards(int depth, int margin) {
  volatile char frame[1024];
  for (int i = sizeof(frame) - 1; i >= 0; i--) frame[i] = (char)depth;
  if ((intptr_t)((uintptr_t)frame - ((uintptr_t)stack_top_mark - 32768)) < margin) return frame[0];
  return Downwards(depth + 1, margin) + frame[depth & 1023];
}
static int PastTheEnd(void) { return Downwards(0, -1024); }

static int RecurseOverTimer(void* reserved, void* user) {
  (void)reserved;
  (void)user;
  PastTheEnd();
  n7qDebugOutputString("crash: timer returned from the overflow");
  return 0;
}

static int depth_past;
static uintptr_t StackEnd(void) { return (uintptr_t)stack_top_mark - 32768; }

static int ReachOverTimer(void* reserved, void* user) {
  (void)reserved;
  (void)user;
  StackReach(StackEnd(), depth_past);
  n7qDebugOutputString("crash: timer returned from the depth");
  return 0;
}

/* Frames of 16 KB, each written from its lowest byte up: they step over a guard of a page. */
static int __attribute__((noinline)) Plunge(int depth, int limit) {
  volatile char frame[16384];
  frame[0] = (char)depth;
  for (int i = 1; i < (int)sizeof(frame); i++) frame[i] = (char)i;
  if (depth == limit) return frame[0];
  return Plunge(depth + 1, limit) + frame[depth & 1023];
}

/* Frames of a kilobyte each, for ever, each written from its top down: the audio thread's
   own stack runs into the guard below it. */
static int RecurseGenerate(SoundGenerateInfo* info, void* user) {
  (void)user;
  n7qDebugOutputString("crash: recursing on the audio thread");
  Deeper(0, 1 << 30);
  n7qDebugOutputString("crash: the audio thread returned from the recursion");
  info->endFlag = 1;
  return 0;
}

static int PlungeGenerate(SoundGenerateInfo* info, void* user) {
  (void)user;
  n7qDebugOutputString("crash: generating on the audio thread");
  Plunge(0, 1 << 30);
  n7qDebugOutputString("crash: the audio thread returned from the overflow");
  info->endFlag = 1;
  return 0;
}

int AppMain(void) {
  char kind[256], next[256];
  stack_top_mark = kind + sizeof(kind);
  AppPrintInt("crash: last crash code ", n7qDeviceGetInt(23));
  if (n7qConfigGetString("Crash", "next", next) == 0) AppPrintInt("crash: launch result ", n7qDeviceLaunch("crash_next", 0, 0));
  if (n7qConfigGetString("Crash", "kind", kind) != 0) kind[0] = 0;
  if (n7qConfigGetString("Crash", "cursor", next) == 0) n7qPointerSetInt(1, 0);
  n7qDebugOutputString("crash: faulting now");
  if (Same(kind, "null")) {
    *(volatile int*)0 = 1;
  } else if (Same(kind, "undefined")) {
    __asm__ volatile(".inst 0xe7f000f0");
  } else if (Same(kind, "timer")) {
    n7qTimerSet(1, NullWriteTimer, 0);
    /* Full yields (10 ms or more) sleep, so the loop spans two seconds however fast it runs. */
    for (int i = 0; i < 100; i++) n7qDeviceYield(20);
  } else if (Same(kind, "register")) {
    AppPrintInt("crash: register result ", n7qDebugRegister(1, OnDebugReport, 0));
  } else if (Same(kind, "unaligned")) {
    static volatile uint32_t words[4];
    const volatile char* address = (const volatile char*)words + 1;
    AppPrintInt("crash: loading two words at ", (int)(uintptr_t)address);
    /* Registers named so that the list is in ascending order; set after the call above. */
    register const volatile char* odd __asm__("r1") = address;
    register uint32_t first __asm__("r2");
    register uint32_t second __asm__("r3");
    __asm__ volatile("ldm %2, {%0, %1}" : "=r"(first), "=r"(second) : "r"(odd) : "memory");
    AppPrintInt("crash: loaded ", (int)(first + second));
  } else if (Same(kind, "stack")) {
    AppPrintInt("crash: depth ", Deeper(0, 1 << 30));
  } else if (Same(kind, "stack_over")) {
    PastTheEnd();
    n7qDebugOutputString("crash: returned from the overflow");
  } else if (Same(kind, "stack_near")) {
    Downwards(0, 2048);
    n7qDebugOutputString("crash: returned from near the end");
  } else if (Same(kind, "stack_depth") || Same(kind, "stack_depth_timer")) {
    int32_t depth = 0;
    n7qConfigGetInt("Crash", "depth", &depth);
    depth_past = depth;
    AppPrintInt("crash: reaching past the end by ", depth_past);
    if (Same(kind, "stack_depth")) {
      StackReach(StackEnd(), depth_past);
      n7qDebugOutputString("crash: returned from the depth");
    } else {
      n7qTimerSet(1, ReachOverTimer, 0);
      for (int i = 0; i < 100; i++) n7qDeviceYield(20);
    }
  } else if (Same(kind, "stack_sound") || Same(kind, "recurse_sound")) {
    static int16_t silence[8192];
    void* generate = Same(kind, "stack_sound") ? (void*)PlungeGenerate : (void*)RecurseGenerate;
    AppPrintInt("crash: generate registered ", n7qSoundChannelRegister(0, N7Q_CHANNEL_GENERATE_MONO, generate, 0));
    AppPrintInt("crash: play ", n7qSoundChannelPlay(0, silence, 8192, 0, 0));
    for (int i = 0; i < 100; i++) n7qDeviceYield(20);
  } else if (Same(kind, "stack_timer")) {
    n7qTimerSet(1, RecurseOverTimer, 0);
    for (int i = 0; i < 100; i++) n7qDeviceYield(20);
  }
  n7qDebugOutputString("crash: still running after the fault");
  n7qDeviceExit(0);
  return 0;
}
