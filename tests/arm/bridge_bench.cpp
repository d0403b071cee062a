// Calls per second into one small loader function: directly (the baseline), then through a
// stub and the Fast, Switch and Direct bridges, from application code running on its own
// stack. Each path is timed
// in several interleaved passes and its best pass counts, which steadies the figures under
// an emulator.
#include <stdio.h>
#include <sys/mman.h>
#include <time.h>

#include "arm_app_support.h"
#include "thread_state_fixture.h"
#include "bridge/app_lock.h"
#include "bridge/bridge.h"
#include "n7q_abi.h"
#include "os/cache_flush.h"
#include "thread/thread_local_record.h"

typedef N7Q_APPCALL uint32_t (*AppFn)(uint32_t);

__attribute__((noinline)) N7Q_APPCALL uint32_t AddOne(uint32_t x) {
  asm volatile("");
  return x + 1;
}

struct Loop {
  AppFn target;
  uint32_t rounds;
  double seconds;
};

static double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

static uint32_t RunLoop(void* arg) {
  Loop* loop = static_cast<Loop*>(arg);
  AppFn volatile target = loop->target;
  uint32_t x = 0;
  double start = Now();
  for (uint32_t i = 0; i < loop->rounds; ++i) x = target(x);
  loop->seconds = Now() - start;
  return x;
}

int main() {
  const uint32_t kRounds = 300000;
  const uint32_t kStackSize = 65536;
  ThreadLocalAttachMain();
  AppLockCreate();
  StubBlock stubs;
  uint8_t* stack = static_cast<uint8_t*>(mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE,
                                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  uintptr_t base = reinterpret_cast<uintptr_t>(stack), top = base + kStackSize;
  StackSwitchSetAppStack(base, top);

  // Locked members with the lock disabled (one application thread), enabled (several), and
  // the lock-free members.
  struct Row { const char* name; BridgeId id; uint8_t stackSwitch; uint8_t lockEnabled; };
  const Row rows[] = {{"direct call", kBridgeCount, 1, 0},
                      {"Fast", kBridgeFastLockedWord, 1, 0},
                      {"Switch", kBridgeSwitchLockedWord, 1, 0},
                      {"Direct", kBridgeDirectLockedWord, 0, 0},
                      {"Fast, lock on", kBridgeFastLockedWord, 1, 1},
                      {"Switch, lock on", kBridgeSwitchLockedWord, 1, 1},
                      {"Direct, lock on", kBridgeDirectLockedWord, 0, 1},
                      {"Fast lock-free", kBridgeFastWord, 1, 0},
                      {"Switch lock-free", kBridgeSwitchWord, 1, 0},
                      {"Direct lock-free", kBridgeDirectWord, 0, 0}};
  const int kRows = sizeof(rows) / sizeof(rows[0]);
  const int kPasses = 21;
  double best[kRows];
  for (int i = 0; i < kRows; ++i) best[i] = 1e9;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (int i = 0; i < kRows; ++i) {
      const Row& row = rows[i];
      StackSwitchConfigureValues(row.stackSwitch, 0);
      AppLockSetEnabled(row.lockEnabled);
      Loop loop{AddOne, kRounds, 0};
      if (row.id != kBridgeCount)
        loop.target = reinterpret_cast<AppFn>(stubs.Set(0, row.id, reinterpret_cast<const void*>(&AddOne)));
      uint32_t result = RunOnStack(RunLoop, &loop, top - 64);
      if (result != kRounds) {
        printf("%s: wrong result %u\n", row.name, result);
        return 1;
      }
      if (loop.seconds < best[i]) best[i] = loop.seconds;
    }
  }
  printf("%-16s %14s %8s\n", "path", "calls/s", "ratio");
  for (int i = 0; i < kRows; ++i)
    printf("%-16s %14.0f %7.2fx\n", rows[i].name, kRounds / best[i], best[i] / best[0]);
  return 0;
}
