// Sound output roles for the 32-bit x86 test build that the shared code calls so far.
#include "host/host_sound.h"

void HostSoundPump(int64_t) {}
