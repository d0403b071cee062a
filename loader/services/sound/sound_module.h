// The Sound module: 24 channels of 16-bit PCM that the mixer sums into the device's output.
// The application side talks to the mixer only through the command ring.
#pragma once

#include <stdint.h>

#include "n7q_abi.h"

int SoundInit();
void SoundTerminate();
// Closes the sound output after a run (when it is open).
void SoundOutputClose();
// Run by the ring writer while it waits and by the host's event poll.
void SoundPump(int64_t now);

// Error codes under the Sound device.
enum SoundError : int32_t {
  kSoundErrBadArgument = 1,  // level 1: a property or callback type; level 2: a channel
  kSoundErrNotStarted = 5,
  kSoundErrCommandDropped = 1000,
};

N7Q_APPCALL int n7qSoundChannelGetInt(int channel, int property);
N7Q_APPCALL int n7qSoundChannelPause(int channel);
N7Q_APPCALL int n7qSoundChannelPlay(int channel, const int16_t* samples, int count, int repeat,
                                    int loopOffset);
N7Q_APPCALL int n7qSoundChannelRegister(int channel, int type, void* function, void* user);
N7Q_APPCALL int n7qSoundChannelResume(int channel);
N7Q_APPCALL int n7qSoundChannelSetInt(int channel, int property, int value);
N7Q_APPCALL int n7qSoundChannelStop(int channel);
N7Q_APPCALL int n7qSoundChannelUnregister(int channel, int type);
N7Q_APPCALL int n7qSoundGetFreeChannel();
N7Q_APPCALL int n7qSoundGetInt(int property);
N7Q_APPCALL void n7qSoundPauseAllChannels();
N7Q_APPCALL void n7qSoundResumeAllChannels();
N7Q_APPCALL int n7qSoundSetInt(int property, int value);
N7Q_APPCALL void n7qSoundStopAllChannels();

// For tests and the host glue: the running module's control block (null while off), and
// the give-up state of the ring writer.
struct SoundControl;
SoundControl* SoundControlGet();
int SoundRingGaveUp();
