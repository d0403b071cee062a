// Test-side application code for the ARM bridge tests: register-exact callers in ARM and
// Thumb state, a loader function that leaves known garbage in the scratch registers, and a
// way to run a function on a given application stack the way the loader's fibre does.
#pragma once

#include <stdint.h>

// What a caller loads before calling target and what it finds afterwards.
struct CallProbe {
  uint32_t target;         // address called with BLX (bit 0 selects Thumb)
  uint32_t args[12];       // r0-r3, then eight stack words
  uint32_t sentinels[8];   // loaded into r4-r11 before the call
  uint32_t spBefore;       // stack pointer at the call
  uint32_t out[13];        // r0-r12 after the call
  uint32_t spAfter;
};

extern "C" {
// Call probe->target from ARM state / from Thumb state.
void ProbeCallArm(CallProbe* probe);
void ProbeCallThumb(CallProbe* probe);
// Loader function for the bridges: records its arguments (TargetBody) and returns
// gTargetResult, then leaves 0xBAD00002 in r2, 0xBAD00003 in r3 and 0xBAD0000C in ip.
void TargetLeaky();
// Runs fn(arg) with the stack pointer at stackTop, after making the current stack pointer
// the thread's loaderSp (what the application fibre's first code does).
uint32_t RunOnStack(uint32_t (*fn)(void*), void* arg, uintptr_t stackTop);
}

// Each ARM test program includes this header once; it carries the definitions too.
#include <sys/mman.h>

#include "bridge/bridge.h"
#include "bridge/stack_switch.h"
#include "image/image_binder.h"
#include "image/image_format.h"
#include "os/cache_flush.h"

// The 507 import stubs of an image, written by the image binder's stub writer, in an
// executable block; every slot starts on TargetLeaky through the Switch bridge.
struct StubBlock {
  uint8_t* table = nullptr;
  uint32_t stubSize = 16;
  void* functions[kImageStubCount];
  uint32_t bridges[kImageStubCount];
  static constexpr uint32_t kBytes = 3 * 4096;

  StubBlock();
  ~StubBlock() { munmap(table, kBytes); }
  // Points slot at function through member id, rewrites the stubs (of size bytes) and
  // returns the slot's ARM entry.
  uintptr_t Set(int slot, BridgeId id, const void* function, uint32_t size = 16) {
    functions[slot] = const_cast<void*>(function);
    bridges[slot] = static_cast<uint32_t>(BridgeAddress(id));
    stubSize = size;
    ImageStubsWrite(table, stubSize, functions, bridges);
    CpuCacheFlush(table, kBytes);
    return reinterpret_cast<uintptr_t>(ImageStubArmEntry(table, stubSize, slot));
  }
  // The 20-byte form's Thumb prefix, as a Thumb BL on an ARMv4T device reaches it.
  uintptr_t ThumbPrefix(int slot) const {
    return (reinterpret_cast<uintptr_t>(table) + uint32_t(slot) * stubSize) | 1;
  }
};

struct TargetSeen {
  uint32_t regs[4];
  uint32_t stack[8];
  uintptr_t sp;         // the function's stack pointer at entry
  uint32_t lockWord;    // the application lock word during the call
  int lockHeld;         // the calling thread's held flag during the call
  uint32_t calls;
};

TargetSeen gTargetSeen;
uint64_t gTargetResult;
// When set, TargetBody calls it (stack-hungry or re-entrant loader work).
void (*gTargetExtra)();

extern "C" uint64_t TargetBody(const uint32_t* regs, const uint32_t* stack);

StubBlock::StubBlock() {
  table = static_cast<uint8_t*>(mmap(nullptr, kBytes, PROT_READ | PROT_WRITE | PROT_EXEC,
                                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  for (uint32_t j = 0; j < kImageStubCount; ++j) {
    functions[j] = reinterpret_cast<void*>(&TargetLeaky);
    bridges[j] = static_cast<uint32_t>(BridgeAddress(kBridgeSwitchWord));
  }
}
extern "C" void TestSetLoaderSp(uintptr_t sp) { StackSwitchSetLoaderSp(sp); }

#include "bridge/app_lock.h"

extern "C" uint64_t TargetBody(const uint32_t* regs, const uint32_t* stack) {
  for (int i = 0; i < 4; ++i) gTargetSeen.regs[i] = regs[i];
  for (int i = 0; i < 8; ++i) gTargetSeen.stack[i] = stack[i];
  gTargetSeen.sp = reinterpret_cast<uintptr_t>(stack);
  gTargetSeen.lockWord = gAppLockWord;
  gTargetSeen.lockHeld = AppLockHeldByCaller();
  gTargetSeen.calls++;
  if (gTargetExtra) gTargetExtra();
  return gTargetResult;
}

#define N7Q_PROBE_BODY                                                              \
  "  push {r4-r11, lr}\n"                                                           \
  "  push {r0}\n"                                                                   \
  "  sub sp, sp, #32\n"                                                             \
  "  add lr, r0, #20\n"                                                             \
  "  ldm lr!, {r1-r4}\n"                                                            \
  "  stm sp, {r1-r4}\n"                                                             \
  "  ldm lr, {r1-r4}\n"                                                             \
  "  add r5, sp, #16\n"                                                             \
  "  stm r5, {r1-r4}\n"                                                             \
  "  mov r1, sp\n"                                                                  \
  "  str r1, [r0, #84]\n"                                                           \
  "  add lr, r0, #52\n"                                                             \
  "  ldm lr, {r4-r11}\n"                                                            \
  "  ldr ip, [r0]\n"                                                                \
  "  add lr, r0, #4\n"                                                              \
  "  ldm lr, {r0-r3}\n"                                                             \
  "  blx ip\n"                                                                      \
  "  ldr lr, [sp, #32]\n"                                                           \
  "  add lr, lr, #88\n"                                                             \
  "  stm lr, {r0-r12}\n"                                                            \
  "  mov r0, sp\n"                                                                  \
  "  str r0, [lr, #52]\n"                                                           \
  "  add sp, sp, #36\n"                                                             \
  "  pop {r4-r11, lr}\n"                                                            \
  "  bx lr\n"

asm(".text\n"
    ".syntax unified\n"
    ".arm\n"
    ".balign 4\n"
    ".global ProbeCallArm\n"
    ".type ProbeCallArm, %function\n"
    "ProbeCallArm:\n" N7Q_PROBE_BODY
    ".size ProbeCallArm, . - ProbeCallArm\n"
    ".thumb\n"
    ".balign 4\n"
    ".global ProbeCallThumb\n"
    ".type ProbeCallThumb, %function\n"
    ".thumb_func\n"
    "ProbeCallThumb:\n" N7Q_PROBE_BODY
    ".size ProbeCallThumb, . - ProbeCallThumb\n"
    ".arm\n"
    ".balign 4\n"
    ".global TargetLeaky\n"
    ".type TargetLeaky, %function\n"
    "TargetLeaky:\n"
    "  push {r4-r6, lr}\n"
    "  add r4, sp, #16\n"
    "  sub sp, sp, #16\n"
    "  stm sp, {r0-r3}\n"
    "  mov r0, sp\n"
    "  mov r1, r4\n"
    "  bl TargetBody\n"
    "  add sp, sp, #16\n"
    "  movw r2, #0x0002\n"
    "  movt r2, #0xBAD0\n"
    "  movw r3, #0x0003\n"
    "  movt r3, #0xBAD0\n"
    "  movw ip, #0x000C\n"
    "  movt ip, #0xBAD0\n"
    "  pop {r4-r6, lr}\n"
    "  bx lr\n"
    ".size TargetLeaky, . - TargetLeaky\n"
    ".balign 4\n"
    ".global RunOnStack\n"
    ".type RunOnStack, %function\n"
    "RunOnStack:\n"
    "  push {r4-r11, lr}\n"
    "  sub sp, sp, #4\n"
    "  mov r4, r0\n"
    "  mov r5, r1\n"
    "  mov r6, r2\n"
    "  mov r7, sp\n"
    "  mov r0, sp\n"
    "  bl TestSetLoaderSp\n"
    "  bic sp, r6, #7\n"
    "  mov r0, r5\n"
    "  blx r4\n"
    "  mov sp, r7\n"
    "  add sp, sp, #4\n"
    "  pop {r4-r11, lr}\n"
    "  bx lr\n"
    ".size RunOnStack, . - RunOnStack\n");
