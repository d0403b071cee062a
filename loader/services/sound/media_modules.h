// Audio and Video modules (compressed audio, video and JPEG images through the host's media
// player, one of each at a time); the Sound module's and the recording extension's
// declarations come with them.
#pragma once

#include <stdint.h>

#include "n7q_abi.h"
#include "sound/media_probe.h"
#include "sound/sound_module.h"
#include "sound/sound_record.h"

int AudioInit();
void AudioTerminate();
int VideoInit();
void VideoTerminate();

// Error codes of the Audio and Video devices.
enum MediaError : int32_t {
  kMediaErrBadArgument = 1,
  kMediaErrNotStarted = 5,
  kMediaErrOpenFailed = 6,      // also the Linux host's answer to a video pause or resume
  kMediaErrNotAvailable = 7,    // the host plays nothing
  kMediaErrUnsupported = 1000,  // content not recognised, or its codec not supported
  kMediaErrBusy = 1001,         // a play call is already in progress
};

// Audio and Video properties.
enum MediaProperty : int32_t {
  kMediaPropVolume = 0,
  kMediaPropPlaying = 1,
  kMediaPropDefaultVolume = 3,
  kAudioPropAvailable = 6,
  kAudioPropInitInverse = 7,
  kVideoPropAvailable = 5,
};

// Video events (device 8), none with a payload; the module posts the stopped event, a playing
// host also sends started, paused and resumed, and handlers can be registered for each.
enum : int32_t {
  kVideoEventStarted = 0,
  kVideoEventStopped = 2,
  kVideoEventPaused = 3,
  kVideoEventResumed = 4,
  kVideoEventCount = 5,
};

// The Audio and Video rows' polls: the host players' per-step work.
void AudioPoll(int64_t now);
void VideoPoll(int64_t now);
// The stopped event the host raises when playback ends: dispatched at once inside a media
// call, queued otherwise.
void VideoPostStopped();

// The effective volumes (volume x scale / 100) the hosts' players apply.
int AudioEffectiveVolume();
int VideoEffectiveVolume();

N7Q_APPCALL int n7qAudioGetInt(int property);
N7Q_APPCALL int n7qAudioSetInt(int property, int value);
N7Q_APPCALL int n7qAudioIsCodecSupported(int codec);
N7Q_APPCALL int n7qAudioIsPlaying();
N7Q_APPCALL int n7qAudioPause();
N7Q_APPCALL int n7qAudioResume();
N7Q_APPCALL void n7qAudioStop();
N7Q_APPCALL int n7qAudioPlay(const char* name, int playCount);
N7Q_APPCALL int n7qAudioPlayFromBuffer(const void* buffer, int size, int playCount);

N7Q_APPCALL int n7qVideoGetInt(int property);
N7Q_APPCALL int n7qVideoSetInt(int property, int value);
N7Q_APPCALL int n7qVideoIsCodecSupported(int codec);
N7Q_APPCALL int n7qVideoIsPlaying();
N7Q_APPCALL int n7qVideoPause();
N7Q_APPCALL int n7qVideoResume();
N7Q_APPCALL void n7qVideoStop();
N7Q_APPCALL int n7qVideoPlay(const char* name, int playCount, int x, int y, int width, int height);
N7Q_APPCALL int n7qVideoPlayFromBuffer(const void* buffer, int size, int playCount, int x, int y, int width,
                                       int height);

// The busy byte both modules' play calls share (1 while one runs), and the VideoCanPlay rule;
// for the modules and their tests.
uint8_t* MediaBusyByte();
int VideoCanPlay(int32_t container, int32_t video, int32_t audio);
