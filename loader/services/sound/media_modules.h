// Sound, Audio and Video modules and the recording extension's stop.
#pragma once

#include "n7q_abi.h"

int SoundInit();
void SoundTerminate();
// Closes the sound output after a run.
void SoundOutputClose();
int AudioInit();
void AudioTerminate();
int VideoInit();
void VideoTerminate();
// Stops a recording in progress.
int n7qSoundRecordStop();

// Volume properties (0 = volume, 0-256) of the three players.
N7Q_APPCALL int n7qSoundGetInt(int property);
N7Q_APPCALL int n7qSoundSetInt(int property, int value);
N7Q_APPCALL int n7qAudioGetInt(int property);
N7Q_APPCALL int n7qAudioSetInt(int property, int value);
N7Q_APPCALL int n7qVideoGetInt(int property);
N7Q_APPCALL int n7qVideoSetInt(int property, int value);
