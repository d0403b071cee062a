// Extension registry.
#pragma once

#include <stdint.h>

int ExtInit();
void ExtTerminate();
// 1 when the extension with this id is registered and initialised.
int ExtensionIsInitialised(uint32_t id);
