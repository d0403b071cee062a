// Exit roles of loader_linux: the C library's exit, whose handlers give the console back and
// close the random source.
#include "host/host_exit.h"

#include <stdlib.h>

void HostExit(int status) { exit(status); }
