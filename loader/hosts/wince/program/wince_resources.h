// The program's own resources, as a resource compiler would have linked them into its image.
// The device's start hands them to the system (there is no resource compiler here).
#pragma once

#include <stdint.h>

struct ProgramResource {
  uint16_t type;      // a resource type number (5 a dialog)
  uint16_t id;
  uint16_t language;  // 0 language neutral
  const uint8_t* bytes;
  uint32_t size;
};
// The table, count entries.
const ProgramResource* ProgramResources(int* count);

// The text-input dialog: resource 5.
enum : uint16_t { kResourceTypeDialog = 5, kTextInputDialogId = 5, kTextInputEditId = 1000 };
