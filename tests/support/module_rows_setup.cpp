// Every test program starts with the real module rows registered, as the start-up does
// before its first module start.
#include "startup/module_rows.h"

namespace {

struct RegisterModuleRows {
  RegisterModuleRows() { ModuleRowsRegister(); }
} register_module_rows;

}  // namespace
