// Display, GL, sound, media and library roles of loader_wince until the Windows CE layer
// lands: no device opens, so the modules stay off.
#include "host/host_gl.h"
#include "host/host_library.h"
#include "host/host_media.h"
#include "host/host_sound.h"
#include "host/host_surface.h"
#include "wince_least.h"

// Gives fixed answers to the display, GL, sound, audio, video and library calls and keeps no state
// of its own, so no call changes what a later one returns. Property requests are the exception in
// effect: they go through WinceRefuse, which records an error against the module's own device
// number. The void functions have empty bodies, so calling them without a successful init, or
// twice, does nothing.
int HostSurfaceInit() { return 1; }
void HostSurfaceConfigure(int) {}
int HostSurfaceLock() { return 1; }
int HostSurfaceShow() { return 1; }
int HostSurfaceSetInt(int, int) {
  WinceRefuse(kErrSurface);
  return 1;
}
void HostSurfaceTerminate() {}
void HostWindowSetCaption(const char*, int) {}
void HostSurfaceGLBind(void*, void*, void*, void*) {}

int HostGLInit() { return 1; }
void HostGLTerminate() {}
// The result is WinceRefuse's -1 whatever property is asked, with the error recorded under kErrGL.
int HostGLGetInt(int) { return WinceRefuse(kErrGL); }
uintptr_t HostGLGetNativeWindow() { return 0; }
uintptr_t HostGLGetNativeDisplay() { return 0; }

int HostSoundSetStereo(SoundFillRecord*, int) { return 0; }
int HostSoundReopen() { return 0; }
void HostSoundClose() {}
void HostSoundTerminate() {}
int HostSoundOutputRate() { return 0; }
void HostSoundPump(int64_t) {}
int HostSoundRecordInit() { return 1; }
int HostSoundRecordStart() { return 1; }
int HostSoundRecordStop() { return 1; }
void HostSoundRecordPoll() {}

int HostAudioInit() { return 1; }
void HostAudioTerminate() {}
void HostAudioPoll() {}
int HostAudioPlayFile(const char*, int, int) { return 1; }
int HostAudioPlayBuffer(const void*, int, int, int) { return 1; }
int HostAudioPause() { return 1; }
int HostAudioResume() { return 1; }
void HostAudioStop() {}
// Answers 0 for every codec number and, unlike HostAudioGetInt, records no error.
int HostAudioIsCodecSupported(int) { return 0; }
int HostAudioGetInt(int) { return WinceRefuse(kErrAudio); }
// WinceRefuse is called only to record the error; its -1 is dropped and the setter returns 1.
int HostAudioSetInt(int, int) {
  WinceRefuse(kErrAudio);
  return 1;
}

int HostVideoInit() { return 1; }
void HostVideoTerminate() {}
void HostVideoPoll() {}
int HostVideoPlayFile(const char*, int, int, int, int, int, int) { return 1; }
int HostVideoPlayBuffer(const void*, int, int, int, int, int, int, int) { return 1; }
int HostVideoPause() { return 1; }
int HostVideoResume() { return 1; }
void HostVideoStop() {}
int HostVideoIsPlaying() { return 0; }
int HostVideoIsCodecSupported(int) { return 0; }
int HostVideoGetInt(int) { return WinceRefuse(kErrVideo); }
int HostVideoSetInt(int, int) {
  WinceRefuse(kErrVideo);
  return 1;
}

void* HostLibraryOpen(const char*) { return nullptr; }
// HostLibraryOpen hands out only null, so no handle from here can reach this lookup.
void* HostLibrarySymbol(void*, const char*) { return nullptr; }
int HostLibraryClose(void*) { return 1; }
// A string literal, the same before and after a failed open; callers must not free or modify it.
const char* HostLibraryError() { return "no library loader in this build"; }
