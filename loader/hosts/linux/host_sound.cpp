// Sound roles until SDL audio output and the recording device land: no output opens.
#include "host/host_sound.h"

int HostSoundSetStereo(SoundFillRecord*, int) { return 0; }
int HostSoundReopen() { return 0; }
void HostSoundClose() {}
void HostSoundTerminate() {}
int HostSoundOutputRate() { return 22050; }
void HostSoundPump(int64_t) {}

int HostSoundRecordInit() { return 0; }
int HostSoundRecordStart() { return 1; }
int HostSoundRecordStop() { return 0; }
void HostSoundRecordPoll() {}
