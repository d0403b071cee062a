// The recording extension's stop and poll until that extension exists.
#include "sound/media_modules.h"

int n7qSoundRecordStop() { return 0; }

// Per-step poll of HostPollEvents: recording has nothing to poll until the recording
// extension exists.
void SoundRecordPoll() {}
