// Static, zero-initialised module state blocks claimed by number (0-31).
#pragma once

#include <stdint.h>

// Claims block id: zeroes it and sets its claim bit unless already claimed.
void ModuleStateSet(int id, void* block, uint32_t size);
// Clears the claim bit of block id and zeroes the block.
void ModuleStateClear(int id, void* block, uint32_t size);
// Forgets every claim (once, at the end of the loader's life).
void ModuleStateReset();
// The claim mask, for tests and the crash report.
uint32_t ModuleStateClaimMask();
