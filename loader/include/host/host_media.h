// Compressed audio and video playback roles.
#pragma once

#include <stdint.h>

// host_audio.h declares the same audio roles, so change both together: a parameter list altered in
// one alone declares a separate overload instead of failing to compile.
int HostAudioInit();
void HostAudioTerminate();
void HostAudioPoll();
int HostAudioPlayFile(const char* hostPath, int playCount, int codec);
// buffer is the application's memory and must stay valid while it plays; playCount 0 repeats
// without end.
int HostAudioPlayBuffer(const void* buffer, int size, int playCount, int codec);
int HostAudioPause();
int HostAudioResume();
void HostAudioStop();
int HostAudioIsCodecSupported(int codec);
// An unknown property number gives -1 with the error set.
int HostAudioGetInt(int property);
int HostAudioSetInt(int property, int value);

int HostVideoInit();
void HostVideoTerminate();
void HostVideoPoll();
// A video playback stops the audio playback, so audio does not carry on beneath it.
int HostVideoPlayFile(const char* hostPath, int playCount, int x, int y, int width, int height,
                      int container);
int HostVideoPlayBuffer(const void* buffer, int size, int playCount, int x, int y, int width,
                        int height, int container);
int HostVideoPause();
int HostVideoResume();
void HostVideoStop();
int HostVideoIsPlaying();
// codec is a VideoCodec number (container or video codec).
int HostVideoIsCodecSupported(int codec);
int HostVideoGetInt(int property);
int HostVideoSetInt(int property, int value);
