// Fibre creation, switching, joining and exit: the parts that build and enter frames.
#include "fibre/fibre.h"

#include <stddef.h>
#include <stdlib.h>

#include "arch_cpu.h"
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

// The thread pointer's distance to this thread's fibre table pointer, read by the switch.
uint32_t gFibreTableTlsOffset = ArchThreadPointerOffset(&fibre_thread_table);

static_assert(offsetof(FibreState, started) == 4, "the switch reads the started byte at 4");
static_assert(offsetof(FibreTable, current) == 0 && offsetof(FibreRecord, savedSp) == 0,
              "the switch reads the current fibre and the saved stack pointer at 0");

// FibreSwitch(target): one Thumb-2 function with the table read and the checks inline, aligned
// to more than its size so that it never lies across a 4 KB page (an emulator chains its
// blocks only within a page, and otherwise looks the next one up), and returning straight
// into the code that called the switch on the target's side.
//
// The context change: the loader is hard-float, so besides the core registers the
// callee-saved VFP registers d8-d15 and the floating-point status travel with each fibre.
// Frame, from the saved stack pointer up: pad, FPSCR, d8-d15, r4-r12, lr (112 bytes); lr is
// where the fibre resumes (its switch's return address, FibreTrampoline in a new frame).
__attribute__((naked, aligned(256))) void FibreSwitch(FibreRecord*) {
  __asm__ volatile(
      ".fpu vfpv3-d16\n\t"
      // Nothing happens before the module starts, without a table, a target, or a current
      // fibre, or when the target is the current one.
      "movw r2, #:lower16:(fibre_state - (1f + 4))\n\t"
      "movt r2, #:upper16:(fibre_state - (1f + 4))\n"
      "1: add r2, pc\n\t"
      "ldrb r2, [r2, #4]\n\t"
      "cbz r2, 9f\n\t"
      "movw r2, #:lower16:(gFibreTableTlsOffset - (2f + 4))\n\t"
      "movt r2, #:upper16:(gFibreTableTlsOffset - (2f + 4))\n"
      "2: add r2, pc\n\t"
      "ldr r2, [r2]\n\t"
      "mrc p15, 0, r3, c13, c0, 3\n\t"  // thread pointer
      "ldr r2, [r3, r2]\n\t"           // the table
      "cbz r2, 9f\n\t"
      "cbz r0, 9f\n\t"
      "ldr r3, [r2]\n\t"  // the current fibre
      "cbz r3, 9f\n\t"
      "cmp r3, r0\n\t"
      "beq 9f\n\t"
      "str r0, [r2]\n\t"  // the target becomes current
      "ldr r1, [r0]\n\t"  // its saved stack pointer
      "push {r4-r12, lr}\n\t"
      "vpush {d8-d15}\n\t"
      "vmrs r12, fpscr\n\t"
      "push {r3, r12}\n\t"
      "mov r2, sp\n\t"
      "str r2, [r3]\n\t"  // where the current fibre was left
      "mov sp, r1\n\t"
      "pop {r2, r3}\n\t"
      // Writing the status is slow on some cores and emulators; fibres of one thread mostly
      // share it, so it is written only when the target's differs.
      "cmp r3, r12\n\t"
      "it ne\n\t"
      "vmsrne fpscr, r3\n\t"
      "vpop {d8-d15}\n\t"
      "pop {r4-r12, lr}\n"
      "9: bx lr");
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
