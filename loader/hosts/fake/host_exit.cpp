// Fake exit roles for the 32-bit x86 test build.
#include "host/host_exit.h"

#include "host_fake_control.h"

void HostExit(int status) { exit(status); }
