// Media modules: their rows run; their services arrive later.
#include "sound/media_modules.h"

int SoundInit() { return 0; }
void SoundTerminate() {}
void SoundOutputClose() {}
int AudioInit() { return 0; }
void AudioTerminate() {}
int VideoInit() { return 0; }
void VideoTerminate() {}
int n7qSoundRecordStop() { return 0; }
