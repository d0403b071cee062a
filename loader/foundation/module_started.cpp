// The module-state up-calls of the host layer, which sees no module bits.
#include "host/host_upcalls.h"
#include "module_table.h"

int DebugModuleStarted() { return ModuleIsStarted(kModDebug); }
int DeviceCoreStarted() { return ModuleIsStarted(kModDeviceCore); }
