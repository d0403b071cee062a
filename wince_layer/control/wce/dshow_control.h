// The device side of the filter graphs: a script per media file (how it renders, how long it
// plays, how the graph answers on the way), the filters the mapper knows, and what a test
// reads back from the newest graph and its video window. The graph's media time runs on the
// layer's clock: hold the clock and advance it to play. Any graph method fails on request
// through WinceFailCall("IMediaControl::Run", n, hr) and the like ("Interface::Method").
#pragma once

namespace wce {

struct WinceMediaScript {
  HRESULT render = S_OK;         // RenderFile's answer (VFW_S_PARTIAL_RENDER, a failure ...)
  HRESULT pin_render = S_OK;     // Render of a source filter's pin that loaded the file
  uint32_t duration_ms = 1000;   // media time at which EC_COMPLETE is queued
  int between_states = 0;        // GetState answers VFW_S_STATE_INTERMEDIATE this many times
                                 // after each Run, Pause and Stop
  bool cant_cue = false;         // GetState of a paused graph answers VFW_S_CANT_CUE
  bool media_time = true;        // IsFormatSupported(TIME_FORMAT_MEDIA_TIME) answers S_OK
  bool video = false;            // the graph has a video renderer (IVideoWindow answers)
  uint32_t abort_at_ms = 0;      // media time of an abort event, 0 for none
  LONG abort_event = 0;          // EC_USERABORT or EC_ERRORABORT
  LONG video_width = 0;          // the video window's size once rendered; 0: the size the
  LONG video_height = 0;         // file's track header states, else the defaults' size
};
// The script for the file of that Windows CE path (case folds); a missing file fails to
// render with 0x80070002. A file without a script takes the default script of its kind.
void WinceMediaScriptFile(LPCWSTR path, const WinceMediaScript& script);

// What files without a script of their own play as (the device's profile sets them; until
// then such a file fails to render with VFW_E_UNSUPPORTED_STREAM): an audio file (by its
// extension: mp3, wav, mid, wma, aac, amr ...) plays audio_ms, a movie (mp4, 3gp, wmv, avi
// ...) plays video_ms with a video window of its picture's size, any other file fails with
// VFW_E_UNSUPPORTED_STREAM.
struct WinceMediaDefaults {
  uint32_t audio_ms, video_ms;
  LONG video_width, video_height;  // a movie's picture when its file does not state it
};
void WinceMediaSetDefaults(const WinceMediaDefaults& defaults);
// The script the defaults give the file of that path.
WinceMediaScript WinceMediaDefaultScript(LPCWSTR path);

// A filter the mapper reports for output of major / subtype; its class is created as a
// filter with an input pin and then an output pin, and with IFileSourceFilter when
// file_source is set.
void WinceMediaRegisterFilter(REFCLSID clsid, REFGUID major, REFGUID subtype, bool file_source);
// The mapper knows no filter, not even those of the device's profile (its MP3 source).
void WinceMediaForgetFilters();

struct WinceGraphFacts {
  int live;                // graphs not yet released
  int made;                // graphs made since the reset
  bool rendered;           // the newest live graph holds a rendered file
  FILTER_STATE state;      // its state
  uint32_t position_ms;    // its media time
  HWND notify_window;      // SetNotifyWindow's window and message
  LONG notify_message;
  int queued_events;       // events GetEvent has still to give
  int filters;             // filters added with AddFilter
  LONG volume;             // the last put_Volume, 1 when none came
  bool media_time_set;     // SetTimeFormat(TIME_FORMAT_MEDIA_TIME) was called
};
// The newest live graph's facts (live 0 and the rest zero when none lives).
WinceGraphFacts WinceMediaGraph();

struct WinceVideoWindowFacts {
  HWND owner, drain;
  LONG style, left, top, width, height, visible;
};
WinceVideoWindowFacts WinceMediaVideoWindow();
// The newest graph's video window moves, as the user or the renderer might move it.
void WinceMediaVideoWindowMove(LONG left, LONG top, LONG width, LONG height);

}  // namespace wce
