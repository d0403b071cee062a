// Exit roles of loader_wince: the exit status written, then the process ends.
#include "host/host_exit.h"
#include "window/wince_activity.h"
#include <stdlib.h>


void HostExit(int status) {
  WriteExitStatus(status);
  exit(status);
}
