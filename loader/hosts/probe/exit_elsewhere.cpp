// A role's body in a file not named after its header, for the role check's own test.
#include "host/host_exit.h"

#include <stdlib.h>

void HostExit(int status) { exit(status); }
