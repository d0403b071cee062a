// Poll roles: the host's part of a step.
#pragma once

#include <stdint.h>

// The host's part of a step, after the modules' polls (module_list.def's poll column): every
// pending host event turned into runtime events; returns once the host's event queue is empty.
void HostPollEvents(int64_t now);
