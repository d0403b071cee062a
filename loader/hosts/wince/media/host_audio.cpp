// Audio roles of loader_wince: compressed audio through the media player (wince_playback.h).
#include "host/host_audio.h"

#include "host/host_upcalls.h"
#include "media/wince_playback.h"
#include "media/wince_media.h"

int HostAudioInit() {
  AudioHostSettingsSet(ConfigGetIntDefault("SupportsAudio", 1), ConfigGetIntDefault("AudioVolumeDefault", 76));
  wce::CoInitializeEx(nullptr, wce::COINIT_MULTITHREADED);  // a failure shows when a graph is made
  return 0;
}

// Stops the current player whatever its kind, and does so before CoUninitialize, because COM
// objects must be released while COM is still up on the thread.
void HostAudioTerminate() {
  if (PlaybackState().current != nullptr) StopAndReleaseCurrent();
  wce::CoUninitialize();
}

void HostAudioPoll() { MediaPoll(); }

// audioState goes to stopped before the first check, so a device without audio support is also
// left in that state when 1 is returned.
int HostAudioPlayFile(const char* hostPath, int playCount, int codec) {
  PlaybackState().audioState = kMediaStopped;
  if (AudioSupportsAudio() == 0) return 1;
  // A nonzero answer from PlaybackReplaceCurrent ends the request here with success, and no player
  // is fetched.
  if (PlaybackState().current != nullptr && PlaybackReplaceCurrent(false)) return 0;
  int status;
  MediaPlayer* p = AudioPlayerGet(hostPath, playCount, codec, &status);
  if (status != kMediaOk) return PlaybackStartFailed(kMediaKindAudio, kErrGraph);
  int r = MediaPlayerPlay(p);
  if (r != kMediaOk) return PlaybackStartFailed(kMediaKindAudio, r == kMediaCannotRender ? kErrCannotRender : kErrGraph);
  PlaybackConfirmPlaying(p);
  return 0;
}

int HostAudioPlayBuffer(const void*, int, int, int) { return PlaybackFail(kMediaKindAudio, kErrFromMemory); }

int HostAudioPause() { return PlaybackPauseOrResume(kMediaKindAudio, true); }

int HostAudioResume() { return PlaybackPauseOrResume(kMediaKindAudio, false); }

void HostAudioStop() { PlaybackStop(kMediaKindAudio); }

int HostAudioIsCodecSupported(int codec) { return codec == 1 || codec == 2 || codec == 6; }

int HostAudioGetInt(int property) { return PlaybackGetInt(kMediaKindAudio, property); }

// The volume value is not handed on to PlaybackSetVolume. Property 4 accepts only 0, which changes
// nothing; other values and properties fail.
int HostAudioSetInt(int property, int value) {
  if (property == kPropVolume) return PlaybackSetVolume(kMediaKindAudio);
  if (property == 4 && value == 0) return 0;
  return PlaybackFail(kMediaKindAudio, kErrBadProperty);
}
