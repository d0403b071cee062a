// Exec roles: the desktop opener.
#pragma once

#include <stdint.h>

// Starts the desktop opener on path (no shell); 0 when it ran and succeeded. exitAfter: the
// caller ends the application once this returns, so the host skips what only a run that
// goes on needs.
int HostExec(const char* path, int exitAfter);
