// The display's quarter-turn copies, which the full blit tries before its general blitter:
// a 0x422 source into a 0x422 or 0x445 destination of the turned size.
#pragma once

#include "host/host_surface.h"

// turns 1: source (x, y) goes to destination (destination width - 1 - y, x); turns 3: to
// (y, destination height - 1 - x). 0 done; 1 not handled (types, turns or sizes), nothing
// written.
int RotateBlit(const SurfaceDesc* source, const SurfaceDesc* destination, int turns);
