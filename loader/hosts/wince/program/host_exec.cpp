// Exec roles of loader_wince: a path or address opened by the shell (wince_launch.cpp).
#include "host/host_exec.h"

#include "program/wince_launch.h"

int HostExec(const char* path, int exitAfter) { return LaunchPath(path, exitAfter); }
