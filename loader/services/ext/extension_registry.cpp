// Extension registry: no extension is registered yet.
#include "ext/extension_registry.h"

int ExtInit() { return 0; }
void ExtTerminate() {}
int ExtensionIsInitialised(uint32_t id) { return 0; }
