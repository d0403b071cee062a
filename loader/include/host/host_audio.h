// Compressed audio playback roles: the host's player, one audio playback at a time (a video
// playback stops it). The Audio module checks every request, detects the content and keeps
// the volumes; the host only plays. A host without a player answers as the Linux hosts do:
// nothing plays, the play calls fail with (Audio, 7, 1).
#pragma once

#include <stdint.h>

// Called by the Audio module's start; 0, or 1 to leave the module off.
int HostAudioInit();

// Called by the module's stop: stops playback and frees the player.
void HostAudioTerminate();

// The player's per-step work (the Audio row's poll); may do nothing.
void HostAudioPoll();

// Plays the file at hostPath (already resolved and checked to hold audio of that AudioCodec)
// playCount times (0: without end); the current playback was stopped first. 0 / 1 with the
// error set.
int HostAudioPlayFile(const char* hostPath, int playCount, int codec);

// The same from size bytes of the application's memory, which stay valid while they play.
int HostAudioPlayBuffer(const void* buffer, int size, int playCount, int codec);

// Pauses and resumes the current playback; 0 / 1 with the error set.
int HostAudioPause();

int HostAudioResume();

// Stops the current playback, if any; never fails.
void HostAudioStop();

// 1 when the player plays that AudioCodec, else 0 (a setting of the module may say otherwise
// before the host is asked).
int HostAudioIsCodecSupported(int codec);

// The player's properties (1 playing, 2, 4, 5 ...; the module answers the volumes and
// availability itself); -1 with (Audio, 1, 1) for a number it does not know.
int HostAudioGetInt(int property);

// Property 0 is the module's volume (0-100) handed on for the player to apply; others as the
// player knows them; 0 / 1 with (Audio, 1, 1) for a number it does not know.
int HostAudioSetInt(int property, int value);
