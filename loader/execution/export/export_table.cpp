#include "export/export_table.h"

#include "memory/memory.h"
#include "gl/gl_module.h"

// Weak, so that a build whose Memory module lacks the loader heap still links; the table
// then cannot be built and every load fails with that message instead of binding NULL.
void* LoaderHeapAlloc(uint32_t size) __attribute__((weak));
void LoaderHeapFree(void* block) __attribute__((weak));

int ExportTableBuild(ExportTableDesc* desc) {
  *desc = ExportTableDesc{};
  if (!LoaderHeapAlloc) return 1;
  void** functions = static_cast<void**>(LoaderHeapAlloc(kExportSlotCount * sizeof(void*)));
  if (!functions) return 1;
  void* missing = reinterpret_cast<void*>(&GLMissingEntry);
  bool gl = GLAvailable();
  for (int slot = 0; slot < kExportSlotCount; ++slot) {
    if (ExportSlotIsSpecial(slot) || (!gl && (kExportSlotFlags[slot] & kSlotGL)))
      functions[slot] = missing;
    else
      functions[slot] = ExportSlotFunction(slot);
  }
  desc->count = kExportSlotCount;
  desc->nameHashes = kExportSlotNameHashes;
  desc->functions = functions;
  desc->flags = kExportSlotFlags;
  return 0;
}

void ExportTableFree(ExportTableDesc* desc) {
  if (desc->functions && LoaderHeapFree) LoaderHeapFree(desc->functions);
  *desc = ExportTableDesc{};
}

const char* ExportNameByAddress(uintptr_t address) {
  (void)address;
  return nullptr;
}
