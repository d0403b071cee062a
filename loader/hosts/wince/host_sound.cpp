// Sound output roles of loader_wince until its sound lands: no output opens.
#include "host/host_sound.h"

int HostSoundSetStereo(SoundFillRecord*, int) { return 0; }
int HostSoundReopen() { return 0; }
void HostSoundClose() {}
void HostSoundTerminate() {}
int HostSoundOutputRate() { return 0; }
void HostSoundPump(int64_t) {}
