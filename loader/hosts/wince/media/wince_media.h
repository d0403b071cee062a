// Media playback of loader_wince over the layer's DirectShow filter graphs: the one media
// player (audio or video, kept in MediaHostState), its table of fifteen operations, the JPEG
// still-image viewer, and what the pump, the window procedure and the display call. All of
// it runs on the application's main thread.
#pragma once

#include <stdint.h>

#include "wince_api.h"
#include "media/wince_sound.h"

// MediaStateWord: the state of one kind of playback.
enum : uint32_t { kMediaStopped = 1, kMediaPaused = 2, kMediaPlaying = 3, kMediaFailed = 4 };
// A player's kind, which is also its end-of-play device (Audio 3, Video 8).
enum : uint32_t { kMediaKindAudio = 3, kMediaKindVideo = 8 };
enum : uint32_t { kMediaEventStarted = 0, kMediaEventStopped = 2, kMediaEventPaused = 3, kMediaEventResumed = 4 };
// Results of the player's operations.
enum : int {
  kMediaOk = 0,
  kMediaNoAudio = 3,         // no player, no audio interface, or the volume call failed
  kMediaNotStarted = 4,      // the graph did not start (also QueryState's "failed")
  kMediaPauseFailed = 11,
  kMediaStopFailed = 12,
  kMediaResumeFailed = 13,
  kMediaGraphMissing = 14,   // graph or interface missing
  kMediaNoVolumeControl = 15,
  kMediaCannotRender = 16,   // no file name, or the file cannot be rendered
};
enum : int { kMediaTextBytes = 128 };

struct MediaPlayer;
// The player's operations, in slot order; the kinds differ in slots 1, 7, 8 and 9 (which
// state word they work on).
struct MediaPlayerOps {
  void (*ReleaseGraph)(MediaPlayer* player);
  void (*MarkStopped)(MediaPlayer* player);
  void (*Destroy)(MediaPlayer* player);  // MediaPlayerDestroy, then the memory
  int (*SuspendForBackground)(MediaPlayer* player);
  int (*ResumeFromBackground)(MediaPlayer* player);
  int (*IsCurrentActive)(MediaPlayer* player);
  void (*StopCurrent)(MediaPlayer* player);
  uint32_t (*GetStateWord)(MediaPlayer* player);
  void (*MarkPlaying)(MediaPlayer* player);
  void (*MarkPaused)(MediaPlayer* player);
  int (*PlayerPause)(MediaPlayer* player);
  int (*PlayerResume)(MediaPlayer* player);
  int (*PlayerStop)(MediaPlayer* player);
  uint32_t (*QueryState)(MediaPlayer* player);  // a MediaStateWord (4 when unreadable)
  int (*CreateGraph)(MediaPlayer* player);
};

struct MediaPlayer {
  const MediaPlayerOps* ops;
  uint32_t endDevice;
  uint32_t endEvent;
  uint32_t kind;
  char fileName[kMediaTextBytes];
  char tempBase[kMediaTextBytes];  // executable base name (cut to fit) + "MediaBuffer"
  int32_t repeatCount;             // plays still to come; -1 endless
  uint8_t noVolumeControl;
  uint32_t codecNumber;            // 2 (MP3) is the one with a filter-lookup entry
  int32_t filterLookup;            // WinMobFindDSFilterByCodec, -1 when absent
  uint8_t graphCreated;
  wce::IGraphBuilder* graph;
  wce::IMediaControl* control;
  wce::IMediaEventEx* events;
  wce::IMediaSeeking* seeking;
  wce::IBasicAudio* audio;
  wce::IVideoWindow* videoWindow;  // video players only
};
// A video player: the player, then its rectangle in application-surface coordinates.
struct VideoPlayer {
  MediaPlayer player;
  int32_t x, y, height, width;
};

// QueryState reads of a player.
inline int PlayerIsPlaying(MediaPlayer* p) { return p->ops->QueryState(p) == kMediaPlaying; }
inline int PlayerIsPaused(MediaPlayer* p) { return p->ops->QueryState(p) == kMediaPaused; }

struct MediaHostState {
  uint32_t endCallbackDevice;
  uint32_t endCallbackEvent;
  uint8_t endCallbackPending;  // the pump delivers it
  MediaPlayer* current;
  uint8_t busy;                // a synchronous media callback is being delivered
  uint32_t audioState;         // MediaStateWord of compressed audio
  uint32_t videoState;         // MediaStateWord of video
};
MediaHostState* MediaHostStateGet();

// ---- The player (wince_media_player.cpp) ----
// Constructs an audio player (Audio codec identifier) or a video player and runs CreateGraph;
// *status is 0, 14, or 3 when no memory. The player becomes the current one when made.
MediaPlayer* AudioPlayerGet(const char* path, int repeatCount, int codec, int* status);
MediaPlayer* VideoPlayerGet(const char* path, int repeatCount, int x, int y, int width, int height,
                            int* status);
int MediaPlayerPlay(MediaPlayer* player);
int64_t QueryPositionMs(MediaPlayer* player);
int ApplyVolume(MediaPlayer* player);
// 1 while a current player exists (the pump then sleeps at least 1 ms).
int MediaPlayerExists();
// The current player's part in the activity changes (0 without one).
int SuspendForBackground();
int ResumeFromBackground();
// The current player's graph goes (the main window's destruction, before DestroyCurrentPlayer).
void ReleaseGraph();
// The pump's sleep slice and both poll roles: the end of a play, the next repeat.
void MediaPoll();
// The main window's message 0x8001 while a player exists.
void MediaEventsHandle();
// Deletes the current player, if any, and clears the pointer.
void DestroyCurrentPlayer();
// Stops the current player when it is active and releases its graph; the object stays.
void StopAndReleaseCurrent();
// Sends (device, event) synchronously unless busy (busy set around it); 1 when it was sent.
int MediaSendUnlessBusy(uint32_t device, uint32_t event);
// The pump's delivery of the queued end-of-play callback, when one waits and not busy.
void MediaEndCallbackDeliver();
// The main window takes the keyboard focus back when something else holds it.
void MediaFocusRestore();

// ---- Video window (wince_video_player.cpp) ----
struct VideoHostState {
  uint8_t supportsVideoWindow;  // SupportsVideoWindow: the window is placed on the rectangle
  struct ImageViewer* viewer;   // the still image waiting for its paint, or none
  uint32_t viewersMade;         // counts every viewer made, to tell a new one from the old
};
VideoHostState* VideoHostStateGet();
int VideoWindowSetup(MediaPlayer* player);
int VideoWindowActive(MediaPlayer* player);
int VideoWindowLeft(MediaPlayer* player);
int VideoWindowTop(MediaPlayer* player);
int VideoWindowWidth(MediaPlayer* player);
int VideoWindowHeight(MediaPlayer* player);

// ---- Still images (wince_image_viewer.cpp) ----
struct ImageViewer {
  wce::IImagingFactory* factory;
  wce::IImage* image;
  wce::RECT destination;  // right and bottom inclusive
  int32_t result;
  int32_t comStartResult;
  char filePath[kMediaTextBytes];
  char tempBase[kMediaTextBytes];  // executable base name (cut to fit) + "ImageBuffer"
};
ImageViewer* ImageViewerFromFile(const char* path, int x, int y, int width, int height);
ImageViewer* ImageViewerFromBuffer(const void* data, int size, int x, int y, int width, int height);
int ImageViewerLoad(ImageViewer* viewer);
int ImageViewerDraw(ImageViewer* viewer, wce::HDC dc);
void ImageViewerInvalidate(ImageViewer* viewer);
void ImageViewerClose(ImageViewer* viewer);
void ImageViewerDelete(ImageViewer* viewer);
// The main window's foreground paint: the waiting still, drawn once, then closed and deleted.
void DisplayPaint(wce::HWND window);

// The executable base name, narrow, cut so that suffix still fits a 128-byte field, then the
// suffix: prefix + base + suffix, always terminated.
void MediaTempName(char out[kMediaTextBytes], const char* prefix, const char* suffix);

// The sound output's volume is saved by every player's construction and put back by its
// destruction: SoundOutputGetVolume and SoundOutputSetVolume of wince_sound.h.
