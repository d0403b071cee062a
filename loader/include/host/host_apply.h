// Apply roles: the host's own settings.
#pragma once

#include <stdint.h>

// Reads the host's own settings once the configuration is loaded.
void HostApplyConfig();
