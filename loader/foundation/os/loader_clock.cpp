/*
 * Copies the hooks, so the caller's struct may go away; each reading checks the copy anew.
 */
#include "os/loader_clock.h"

#include "host/host_timer.h"

namespace {
ClockHooks clock_hooks;
}  // namespace

void ClockSetHooks(const ClockHooks* hooks) { clock_hooks = hooks ? *hooks : ClockHooks{}; }

int64_t ClockElapsedMs() { return clock_hooks.elapsedMs ? clock_hooks.elapsedMs() : HostTimerGetTicks(); }
