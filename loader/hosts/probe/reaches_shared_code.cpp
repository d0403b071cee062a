// Must not compile: a host that includes a header of the shared code (the build checks it).
#include "error_state.h"
