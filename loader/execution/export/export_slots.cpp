/*
 * Expands export_slots.def once per array, so one index gives the same slot's hash, flags and
 * name.
 */
#include "export/export_table.h"


const uint32_t kExportSlotNameHashes[kExportSlotCount] = {
#define N7Q_SLOT(name, flags, fallback, module) ExportNameHash(#name),
#include "export_slots.def"
#undef N7Q_SLOT
};

const uint8_t kExportSlotFlags[kExportSlotCount] = {
#define N7Q_SLOT(name, flags, fallback, module) flags,
#include "export_slots.def"
#undef N7Q_SLOT
};

const char* const kExportSlotNames[kExportSlotCount] = {
#define N7Q_SLOT(name, flags, fallback, module) #name,
#include "export_slots.def"
#undef N7Q_SLOT
};

// ExportTableBuild gives these slots GLMissingEntry even when GL is available, ahead of any
// function bound to them.
bool ExportSlotIsSpecial(int slot) {
  return slot == N7Q_SLOT_glCurrentPaletteMatrixOES || slot == N7Q_SLOT_glMatrixIndexPointerOES ||
         slot == N7Q_SLOT_glWeightPointerOES || slot == N7Q_SLOT_n7qGLUnused;
}

