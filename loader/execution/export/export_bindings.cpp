// Which function each runtime slot binds to. A module's own functions are listed in
// kModuleBindings; a slot whose module is not in this build answers with its fallback
// (export_slots.def), which fails the call the way the module would, so an image that
// reaches such a slot gets a failure result instead of a jump to address 0.
#include <stddef.h>

#include "export/export_table.h"
#include "n7q_abi.h"

namespace {

N7Q_APPCALL void ExportFallbackV() {}
N7Q_APPCALL int ExportFallbackZ() { return 0; }
N7Q_APPCALL int ExportFallbackO() { return 1; }
N7Q_APPCALL int ExportFallbackN() { return -1; }
N7Q_APPCALL int64_t ExportFallbackZ64() { return 0; }
N7Q_APPCALL int64_t ExportFallbackN64() { return -1; }
// Error code 5: the module is not started.
N7Q_APPCALL int ExportFallbackE() { return 5; }
N7Q_APPCALL const char* ExportFallbackS() { return ""; }

template <typename F>
void* Word(F* function) {
  return reinterpret_cast<void*>(function);
}

void* const kFallbacks[kExportSlotCount] = {
#define N7Q_SLOT(name, flags, fallback) Word(&ExportFallback##fallback),
#include "export_slots.def"
#undef N7Q_SLOT
};

struct ExportBinding {
  int slot;
  void* function;
};

// Slots served by the modules of this build.
const ExportBinding kModuleBindings[] = {
    {-1, nullptr},
};

}  // namespace

void* ExportSlotFallback(int slot) {
  return slot >= 0 && slot < kExportSlotCount ? kFallbacks[slot] : nullptr;
}

void* ExportSlotFunction(int slot) {
  if (slot < 0 || slot >= kExportSlotCount) return nullptr;
  for (const ExportBinding& b : kModuleBindings)
    if (b.slot == slot) return b.function;
  return kFallbacks[slot];
}
