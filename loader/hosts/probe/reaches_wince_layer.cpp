// Must not compile: only the Windows CE host (and the layer's tests) see the layer's header.
#include "wince_api.h"
