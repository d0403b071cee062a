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

// kStateBlock<name>: each module's block id from the module list (-1 when it has none).
enum ModuleStateBlockId : int {
#define N7Q_DEVICE_CORE(bit, block, device) kStateBlockDeviceCore = block,
#define N7Q_MODULE(name, bit, block, ...) kStateBlock##name = block,
#include "module_list.def"
#undef N7Q_MODULE
#undef N7Q_DEVICE_CORE
};
