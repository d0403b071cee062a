// Sound, Audio and Video modules and the recording extension's stop.
#pragma once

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
