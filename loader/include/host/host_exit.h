// Exit roles.
#pragma once

#include <stdint.h>

// Ends the process with status; does not return.
[[noreturn]] void HostExit(int status);
