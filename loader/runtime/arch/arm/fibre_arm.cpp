// Fibre creation, switching, joining and exit: the parts that build and enter frames.
#include "fibre/fibre.h"

#include <stdlib.h>

#include "clib/strings.h"
#include "host/host.h"
#include "memory/memory.h"

namespace {

// Ten core words (r4-r12, lr) at the frame address; below them d8-d15 and FPSCR with a pad.
constexpr uint32_t kCoreFrameOffset = 68;
constexpr uint32_t kVfpFrameBytes = 72;

[[noreturn]] void FibreTrampoline() {
  FibreRecord* self = FibreCurrent();
  int result = self->entry(self->userData, self);
  FibreExit(nullptr, static_cast<uintptr_t>(result));
  // Nowhere to return to: the caller and the main fibre are gone.
  HostDebugPrint("fibre ended with nowhere to return to\n");
  abort();
}

}  // namespace

FibreRecord* FibreCreate(FibreEntry entry, int32_t stackSize, void* userData, void* stack, uint8_t guarded) {
  FibreTable* t = FibreTableGet();
  if (!t) {
    FibreTableCreate();
    t = FibreTableGet();
  }
  if (!t || stackSize <= static_cast<int32_t>(kCoreFrameOffset + kVfpFrameBytes)) return nullptr;
  int slot = -1;
  for (int i = 0; i < kFibresPerThread && slot < 0; ++i) {
    int s = (t->counter + i) % kFibresPerThread;
    if (!t->inUse[s]) slot = s;
  }
  if (slot < 0) return nullptr;
  t->counter++;
  t->inUse[slot] = 1;
  FibreRecord* caller = FibreCurrent();
  FibreRecord* f = &t->fibres[slot];
  MemZero(f, sizeof(*f));

  void* memory = stack;
  if (!memory) {
    memory = guarded ? n7qMallocOSGuarded(static_cast<uint32_t>(stackSize), "Stack", 1)
                     : n7qMallocOS(static_cast<uint32_t>(stackSize), 1);
    if (!memory) {
      t->inUse[slot] = 0;
      MemZero(f, sizeof(*f));
      return nullptr;
    }
    f->ownsStack = 1;
    f->guardedStack = guarded ? 1 : 0;
  }
  f->stackBase = reinterpret_cast<uintptr_t>(memory);
  f->stackSize = stackSize;
  f->caller = caller;
  MemZero(memory, static_cast<uint32_t>(stackSize));

  uintptr_t frame = (f->stackBase + static_cast<uint32_t>(stackSize) - kCoreFrameOffset) & ~uintptr_t(7);
  uint32_t* core = reinterpret_cast<uint32_t*>(frame);
  core[9] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&FibreTrampoline));
  f->savedSp = frame - kVfpFrameBytes;
  f->entry = entry;
  f->userData = userData;
  return f;
}

// The switch is one function, aligned to more than its size so that it never lies across a
// 4 KB page: an emulator chains its blocks only within a page, and otherwise looks the next
// one up on every switch.
//
// The context change: the loader is hard-float, so besides the core registers the
// callee-saved VFP registers d8-d15 and the floating-point status travel with each fibre.
// Frame, from the saved stack pointer up: pad, FPSCR, d8-d15, r4-r12, lr (112 bytes); the lr
// saved is the place after the change, where this fibre resumes (a new fibre's frame holds
// FibreTrampoline there). Whatever other fibres run in between may change every register a
// call may change.
__attribute__((aligned(256))) void FibreSwitch(FibreRecord* target) {
  FibreTable* t = FibreTableGet();
  if (!t || !target || !t->current || target == t->current) return;
  FibreRecord* from = t->current;
  t->current = target;
  register uintptr_t* save __asm__("r0") = &from->savedSp;
  register uintptr_t next __asm__("r1") = target->savedSp;
  __asm__ volatile(
      ".fpu vfpv3-d16\n\t"
      "adr lr, 1f\n\t"
      "orr lr, lr, #1\n\t"  // resumed in Thumb state
      "push {r4-r12, lr}\n\t"
      "vpush {d8-d15}\n\t"
      "vmrs r12, fpscr\n\t"
      "push {r3, r12}\n\t"
      "mov r2, sp\n\t"
      "str r2, [r0]\n\t"
      "mov sp, r1\n\t"
      "pop {r2, r3}\n\t"
      // Writing the status is slow on some cores and emulators; fibres of one thread mostly
      // share it, so it is written only when the target's differs.
      "cmp r3, r12\n\t"
      "it ne\n\t"
      "vmsrne fpscr, r3\n\t"
      "vpop {d8-d15}\n\t"
      "pop {r4-r12, lr}\n\t"
      "bx lr\n"
      "1:"
      : "+r"(save), "+r"(next)
      :
      : "r2", "r3", "r12", "lr", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "cc", "memory");
}

void FibreExit(FibreRecord* target, uintptr_t value) {
  FibreTable* t = FibreTableGet();
  if (!t || !t->current) return;
  FibreRecord* current = t->current;
  if (!target) target = current->caller ? current->caller : t->main;
  if (!FibreIsUsed(target) || target->finished || target == current || current->stackSize == -1) return;
  current->finished = 1;
  current->result = value;
  FibreSwitch(target);
}

uintptr_t FibreJoin(FibreRecord* fibre) {
  FibreTable* t = FibreTableGet();
  if (!t || !fibre || !FibreIsUsed(fibre) || fibre == t->current) return 0;
  while (!fibre->finished) {
    if (!t->current) return 0;
    FibreSwitch(fibre);
  }
  uintptr_t result = fibre->result;
  if (fibre != t->current && fibre != t->main) FibreRelease(t, fibre);
  return result;
}
