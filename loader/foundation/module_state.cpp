#include "module_state.h"

static uint32_t claim_mask;

static void ZeroBlock(void* block, uint32_t size) {
  // Byte loop on purpose: the loader does not call the host C library's mem* family.
  volatile unsigned char* p = static_cast<unsigned char*>(block);
  for (uint32_t i = 0; i < size; ++i) p[i] = 0;
}

void ModuleStateSet(int id, void* block, uint32_t size) {
  bool tracked = id >= 0 && id < 32;
  if (tracked && (claim_mask & (1u << id))) return;
  ZeroBlock(block, size);
  if (tracked) claim_mask |= 1u << id;
}

void ModuleStateClear(int id, void* block, uint32_t size) {
  if (id >= 0 && id < 32) claim_mask &= ~(1u << id);
  ZeroBlock(block, size);
}

void ModuleStateReset() { claim_mask = 0; }

uint32_t ModuleStateClaimMask() { return claim_mask; }
