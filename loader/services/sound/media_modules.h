// Audio and Video modules; the Sound module's and the recording extension's declarations
// come with them.
#pragma once

#include "n7q_abi.h"
#include "sound/sound_module.h"
#include "sound/sound_record.h"

int AudioInit();
void AudioTerminate();
int VideoInit();
void VideoTerminate();

// Property 0 is the player's volume (0-256); the others are the host player's.
N7Q_APPCALL int n7qAudioGetInt(int property);
N7Q_APPCALL int n7qAudioSetInt(int property, int value);
N7Q_APPCALL int n7qVideoGetInt(int property);
N7Q_APPCALL int n7qVideoSetInt(int property, int value);
