// The export table: what each slot binds to, with the slots' name hashes and
// flag bytes. Rebuilt before every image, since GL availability depends on the modules
// just started.
#pragma once

#include <stdint.h>

#include "export_slots.h"

struct ExportTableDesc {
  uint32_t count;               // kExportSlotCount once built, 0 otherwise
  const uint32_t* nameHashes;   // read-only, slot order
  void** functions;             // loader heap, slot order
  const uint8_t* flags;         // read-only ExportSlotFlags, slot order
};

// Image symbols and slot names hash alike: djb2 over signed bytes, case kept.
constexpr uint32_t ExportNameHash(const char* name) {
  uint32_t h = 5381;
  for (; *name; ++name) h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*name)));
  return h;
}

extern const uint32_t kExportSlotNameHashes[kExportSlotCount];
extern const uint8_t kExportSlotFlags[kExportSlotCount];
// Slot names, for tools and tests; the table handed to images carries hashes only.
extern const char* const kExportSlotNames[kExportSlotCount];

// Allocates and fills desc; 0 ok, 1 when the functions array cannot be allocated (desc is
// left cleared).
int ExportTableBuild(ExportTableDesc* desc);
// Frees the functions array and clears desc; a cleared desc is accepted.
void ExportTableFree(ExportTableDesc* desc);
// The table carries no names, so no address can be named: always NULL.
const char* ExportNameByAddress(uintptr_t address);

// The function a slot gets from the modules of this build, before the GL decision: the
// module's own function, or the slot's fallback while its module is not built.
void* ExportSlotFunction(int slot);
// The slot's fallback: what it answers while its module is not built.
void* ExportSlotFallback(int slot);
// True for the four slots with no function of their own (always GLMissingEntry).
bool ExportSlotIsSpecial(int slot);
