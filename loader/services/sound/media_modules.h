// Audio and Video modules and the recording extension's stop; the Sound module's
// declarations come with them.
#pragma once

#include "n7q_abi.h"
#include "sound/sound_module.h"

int AudioInit();
void AudioTerminate();
int VideoInit();
void VideoTerminate();
// Stops a recording in progress.
int n7qSoundRecordStop();

// Property 0 is the player's volume (0-256); the others are the host player's.
N7Q_APPCALL int n7qAudioGetInt(int property);
N7Q_APPCALL int n7qAudioSetInt(int property, int value);
N7Q_APPCALL int n7qVideoGetInt(int property);
N7Q_APPCALL int n7qVideoSetInt(int property, int value);
