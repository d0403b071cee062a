// Video playback roles: the host's player, one video playback at a time, in a rectangle of the
// screen. The Video module checks every request, detects the content and keeps the volumes;
// the host only plays. A host without a player answers as the Linux hosts do: nothing plays,
// the play calls fail with (Video, 7, 1).
#pragma once

#include <stdint.h>

// Called by the Video module's start; 0, or 1 to leave the module off.
int HostVideoInit();

// Called by the module's stop: stops playback and frees the player.
void HostVideoTerminate();

// The player's per-step work (the Video row's poll); when a playback ends the host raises the
// stopped event through VideoPostStopped.
void HostVideoPoll();

// Plays the file at hostPath playCount times in the rectangle x, y, width, height of the
// screen; container is the detected VideoCodec of the content (JPEG shows a still image). The
// current audio and video playback were stopped first. 0 / 1 with the error set.
int HostVideoPlayFile(const char* hostPath, int playCount, int x, int y, int width, int height,
                      int container);

// The same from size bytes of the application's memory, which stay valid while they play.
int HostVideoPlayBuffer(const void* buffer, int size, int playCount, int x, int y, int width,
                        int height, int container);

// Pauses and resumes the current playback; 0 / 1 with the error set.
int HostVideoPause();

int HostVideoResume();

// Stops the current playback, if any; never fails.
void HostVideoStop();

// 1 while a playback runs, else 0.
int HostVideoIsPlaying();

// codec is a VideoCodec number (container or video codec): 1 when the player handles it.
int HostVideoIsCodecSupported(int codec);

// The player's properties (1, 2, 5 ...; the module answers the volumes and availability
// itself); -1 with (Video, 1, 1) for a number it does not know.
int HostVideoGetInt(int property);

// Property 0 is the module's volume handed on; 0 / 1 with (Video, 1, 1) for a number it does
// not know.
int HostVideoSetInt(int property, int value);
