// Fake yield roles: nothing blocks, so there is nothing to wake.
#include "host/host_yield.h"

#include "host_fake_control.h"

void HostYieldWake() {}
