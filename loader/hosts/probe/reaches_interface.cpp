// Must compile: what a host may include (the control case of the boundary check).
#include "clib/strings.h"
#include "host/host.h"
