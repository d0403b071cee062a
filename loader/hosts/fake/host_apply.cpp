// Fake apply roles for the 32-bit x86 test build: no settings of its own.
#include "host/host_apply.h"

void HostApplyConfig() {}
