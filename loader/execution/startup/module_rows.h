// The module table's rows: module_list.def with each module's functions.
#pragma once

#include "module_table.h"

// The rows in start order.
const ModuleEntry* ModuleRows(int* count);
// Hands the rows to the module table (before the first ModuleStart; again is harmless).
void ModuleRowsRegister();
