/*
 * Zeroes a caller's state block on its first claim and leaves it alone on repeats, using one
 * shared bit per id.
 */
#include "module_state.h"

#include "clib/strings.h"

namespace {
uint32_t claim_mask;
}  // namespace

void ModuleStateSet(int id, void* block, uint32_t size) {
  // An untracked id such as -1 has its block zeroed on every call.
  bool tracked = id >= 0 && id < 32;
  if (tracked && (claim_mask & (1u << id))) return;
  MemZero(block, size);
  if (tracked) claim_mask |= 1u << id;
}

void ModuleStateClear(int id, void* block, uint32_t size) {
  if (id >= 0 && id < 32) claim_mask &= ~(1u << id);
  MemZero(block, size);
}

void ModuleStateReset() { claim_mask = 0; }

uint32_t ModuleStateClaimMask() { return claim_mask; }
