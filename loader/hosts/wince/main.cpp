// Program entry of loader_wince. Its Windows entry point and window need Windows CE; until
// that layer lands, a plain main runs the shared start-up over this host's roles, which
// report that the platform is missing, so the start-up ends with a failure status.
#include "host/host_upcalls.h"

int main(int, char**) { return LoaderEntry(); }
