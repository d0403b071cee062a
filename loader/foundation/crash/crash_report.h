// The crash report of CPU exceptions in application code: CrashReport and the crash kinds
// are up-calls of the host's crash handler (host/host_upcalls.h).
#pragma once

#include "host/host_upcalls.h"
