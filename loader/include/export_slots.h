// The application-facing export slot table: slot numbers, the slot count and the flag bits.
// An image reaches slot N7Q_SLOT_<name> by importing <name>; the table itself is
// export_slots.def, shared with the image tools.
#pragma once

#include <stdint.h>

enum ExportSlotId {
#define N7Q_SLOT(name, flags, fallback, module) N7Q_SLOT_##name,
#include "export_slots.def"
#undef N7Q_SLOT
  N7Q_SLOT_COUNT
};

enum {
  kExportSlotCount = N7Q_SLOT_COUNT,
  kExportEglFirst = 0,       // 34 EGL slots
  kExportGlFirst = 34,       // 232 GL slots
  kExportRuntimeFirst = 266  // 241 runtime slots
};

// ExportSlotFlags bits.
enum ExportSlotFlagBits : uint8_t {
  kSlotResultMask = 0x0F,  // result size in bytes: 0, 1, 2, 4 or 8
  kSlotFast = 0x10,        // at most four argument words: a fast bridge may enter it
  kSlotGL = 0x20,          // GL or EGL slot
  kSlotNoLock = 0x40       // entered without the application lock
};

// Images are built against exactly this many slots: a row added or lost in the list breaks
// every image, so the count is fixed here, once.
static_assert(int(N7Q_SLOT_COUNT) == 507, "export_slots.def must hold 507 slots");
