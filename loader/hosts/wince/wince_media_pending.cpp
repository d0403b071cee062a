// What the media player calls in concerns of this host that have not landed yet: each does
// nothing (the sound output's volume is not saved or put back).
#include "wince_media.h"

void SoundOutputGetVolume() {}
void SoundOutputSetVolume() {}
