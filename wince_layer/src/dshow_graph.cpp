// The filter graph manager, scripted per file: RenderFile (or Render of a source filter's
// pin) takes the file's script; Run starts media time on the layer's clock; reaching the
// duration queues EC_COMPLETE (an abort time its abort event) and posts the notify message;
// Pause and Stop hold the media time; SetPositions moves it. Every method is logged under
// "Interface::Method" and can be failed by a rule. A file without a script of its own plays
// as the device's defaults make its kind play (by its extension), once defaults are set.

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "com_internal.h"
#include "ce_paths.h"
#include "dshow_internal.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {


namespace {

// Plays media by script, decoding nothing: a graph is a state, a copy of a script and a position
// computed from the layer's clock. Render or RenderFile finds the script and TakeScript copies it
// into the graph; Move starts or freezes media time; GraphDue turns the times reached into queued
// events, which GetEvent hands out. No thread here raises events: they appear when some call runs
// MediaGraphsDue, as Enter and the wait loop of GetEvent do. The graphs and scripts are shared
// under the layer lock, which Enter leaves held on success and Leave gives up, so a method has to
// pair the two.
struct GraphEvent {
  LONG code;
  LONG_PTR param1, param2;
};

// The object has to stay the first member, since GraphOf, GraphFace and GraphDestroy cast between
// ComObject and Graph pointers. The faces are the interfaces handed out for that one object.
struct Graph {
  ComObject object;
  ComFace builder, control, events, seeking, audio, video;
  bool rendered = false;
  WinceMediaScript script;
  FILTER_STATE state = State_Stopped;
  // How many more GetState calls answer "intermediate"; Move sets it again from the script.
  int between_left = 0;
  bool running = false;
  // Clock time from which the running stretch is counted; it has a meaning only while running is
  // true.
  uint64_t run_start_us = 0;
  int64_t base_100ns = 0;  // the media time when it last stopped moving (or started to)
  bool complete_queued = false, abort_queued = false;
  std::deque<GraphEvent> queue;
  HWND notify = nullptr;
  LONG message = 0;
  LONG_PTR instance = 0;
  // Holds one reference per entry, taken in AddFilter and released in GraphDestroy.
  std::vector<IBaseFilter*> filters;
  // PutVolume accepts nothing above 0, so a 1 here shows that no volume has been set.
  LONG volume = 1;
  bool media_time_set = false;
  WinceVideoWindowFacts window{nullptr, nullptr, 0x06000000, 0, 0, 0, 0, OAFALSE};
};

// The path is stored as FromTop returns it, so a lookup must bring its path into the same form
// before comparing.
struct ScriptEntry {
  std::u16string path;
  WinceMediaScript script;
};

// The graph pointers are not owned: GraphCreate adds them and GraphDestroy takes them out. The
// last entry is the newest one, which the WinceMedia calls report on.
struct MediaState {
  std::vector<ScriptEntry> scripts;
  std::vector<Graph*> graphs;
  int made = 0;
  bool defaults_set = false;
  WinceMediaDefaults defaults{};
  WinceMediaScript fallback;  // the default script last looked up
};
MediaState media;

Graph* GraphOf(const void* face) { return reinterpret_cast<Graph*>(ComObjectOf(face)); }

// Milliseconds to 100 ns units, widened before the multiplication: 3000 ms is 30,000,000.
int64_t DurationOf(const Graph* g) { return int64_t{g->script.duration_ms} * 10000; }

// Adds the clock time since the run began to the base, then caps the sum at the duration. With a
// base of 5,000,000 and 200,000 us of running the position is 7,000,000, or 700 ms.
int64_t PositionOf(const Graph* g) {
  int64_t p = g->base_100ns;
  if (g->running) p += static_cast<int64_t>(ClockNowUs() - g->run_start_us) * 10;
  return p < DurationOf(g) ? p : DurationOf(g);
}

// One message is posted for one queued event, with the caller's instance value as its LPARAM.
// Without a notify window the event still waits in the queue.
void Queue(Graph* g, LONG code) {
  g->queue.push_back(GraphEvent{code, 0, 0});
  if (g->notify != nullptr) PostLocked(g->notify, static_cast<UINT>(g->message), 0, g->instance);
}

// Lock held: the events the graph's media time has reached; the clock time of its next one.
uint64_t GraphDue(Graph* g) {
  if (!g->running) return kForever;
  int64_t at = PositionOf(g);
  uint64_t next = kForever;
  // Turns a media time still ahead into the clock time when it is reached. A run begun at clock
  // 1,000,000 us from base 0 reaches media time 30,000,000 at 4,000,000 us.
  auto due_at = [&](int64_t media_100ns) {
    return g->run_start_us + static_cast<uint64_t>((media_100ns - g->base_100ns) / 10);
  };
  int64_t abort_100ns = int64_t{g->script.abort_at_ms} * 10000;
  // The abort goes first, so when both times have passed it is queued ahead of EC_COMPLETE. An
  // event code or time of 0 means the script has no abort. The flag keeps later calls from queuing
  // it again.
  if (g->script.abort_event != 0 && g->script.abort_at_ms != 0 && !g->abort_queued) {
    if (at >= abort_100ns) g->abort_queued = true, Queue(g, g->script.abort_event);
    else next = due_at(abort_100ns);
  }
  // An abort does not prevent completion. Neither event changes the graph's state, which stays
  // running until a method moves it.
  if (g->rendered && !g->complete_queued) {
    if (at >= DurationOf(g)) g->complete_queued = true, Queue(g, EC_COMPLETE);
    else if (due_at(DurationOf(g)) < next) next = due_at(DurationOf(g));
  }
  return next;
}

// Every method's start: logs the call, runs what is due, and takes the lock (held on success).
HRESULT Enter(const char* name, std::initializer_list<uint32_t> args = {}) {
  // On failure the lock is not held and the caller must return at once; after S_OK it has to
  // return through Leave.
  if (HRESULT hr = ComCallFails(name, args)) return hr;
  LayerLock();
  MediaGraphsDue();
  return S_OK;
}
// The argument is computed before the unlock, so an expression passed here still reads the graph
// under the lock.
HRESULT Leave(HRESULT hr) {
  LayerUnlock();
  return hr;
}

void Move(Graph* g, FILTER_STATE to) {
  // The position has to be taken before running and run_start_us change, because PositionOf
  // depends on both. Running an already running graph therefore goes on without a jump, and Stop
  // keeps the position instead of rewinding.
  g->base_100ns = PositionOf(g);
  g->running = to == State_Running;
  if (g->running) g->run_start_us = ClockNowUs();
  g->state = to;
  g->between_left = g->script.between_states;
  // Due times worked out before the move no longer hold, so the layer is told.
  LayerChanged();
}

enum class MediaKind { kOther, kAudio, kVideo };

MediaKind KindOf(const std::u16string& path) {
  static const char* const kAudio[] = {"mp3", "wav", "mid", "midi", "wma", "aac", "amr", "m4a", "qcp", "ogg"};
  static const char* const kVideo[] = {"mp4", "3gp", "3g2", "m4v", "wmv", "asf", "avi", "mpg", "mpeg"};
  // Looking for the backslash too keeps a dot in a folder name from counting: "\My.Music\song"
  // stops at the backslash and has no extension.
  size_t dot = path.find_last_of(u".\\");
  if (dot == std::u16string::npos || path[dot] != '.') return MediaKind::kOther;
  std::string ext;
  for (size_t i = dot + 1; i < path.size(); ++i) {
    char16_t c = path[i];
    // Lowers ASCII letters. Wider characters become '?', because cutting them to a char could
    // produce a letter: U+016D would turn into 'm'.
    ext.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c > 0x7F ? '?' : c));
  }
  for (const char* e : kAudio) if (ext == e) return MediaKind::kAudio;
  for (const char* e : kVideo) if (ext == e) return MediaKind::kVideo;
  return MediaKind::kOther;
}

// Lock held.
WinceMediaScript DefaultScriptLocked(const std::u16string& path) {
  WinceMediaScript script;
  switch (KindOf(path)) {
    case MediaKind::kAudio: script.duration_ms = media.defaults.audio_ms; break;
    case MediaKind::kVideo: script.duration_ms = media.defaults.video_ms, script.video = true; break;
    // Both results fail, so the file is refused whether it comes by RenderFile or through a pin.
    case MediaKind::kOther: script.render = script.pin_render = VFW_E_UNSUPPORTED_STREAM; break;
  }
  return script;
}

// A path as the file system takes it: from the top when it does not start there (the
// device has no current folder), runs of backslashes as one.
std::u16string FromTop(const std::u16string& path) {
  // Starting with the backslash lets the loop drop any that lead the path. A name such as
  // "song.mp3" becomes "\song.mp3", and a path that already starts at the top keeps a single one.
  std::u16string out(1, u'\\');
  for (char16_t c : path) {
    if (c != u'\\' || out.back() != u'\\') out.push_back(c);
  }
  return out;
}

// Lock held: the file's own script, else the default for its kind when defaults are set.
const WinceMediaScript* ScriptFor(const std::u16string& path) {
  std::u16string wanted = FromTop(path);
  for (const ScriptEntry& e : media.scripts) {
    if (SameFolded(e.path, wanted)) return &e.script;
  }
  // Null means that nothing is known about the file; Render and RenderFile each turn it into an
  // error code of their own.
  if (!media.defaults_set) return nullptr;
  // The pointer returned leads to shared storage that the next lookup overwrites, so a caller must
  // copy the script before it gives up the lock.
  media.fallback = DefaultScriptLocked(path);
  return &media.fallback;
}

// The bytes 00 00 01 40 give 320. Widening the first three before shifting keeps the top byte out
// of the sign bit of an int.
uint32_t BigEndian(const unsigned char* b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

}  // namespace

// Boxes are walked by their sizes: into the containers of tracks, over everything else. Sizes
// are the file's word: sums are taken in 64 bits, and a box that reaches past what a file
// position can say ends the walk.
bool MovieSizeRead(::FILE* f, LONG* width, LONG* height) {
  bool found = false;
  // Positions stay within LONG_MAX because fseek takes a long. The limit of 4096 boxes in the loop
  // bounds the work on a file made of tiny ones.
  int64_t at = 0, end = LONG_MAX;
  for (int boxes = 0; !found && boxes < 4096 && at < end; ++boxes) {
    unsigned char head[8];
    if (::fseek(f, static_cast<long>(at), SEEK_SET) != 0 || ::fread(head, 1, 8, f) != 8) break;
    int64_t size = BigEndian(head);
    int64_t header = 8;
    // The high half of the long size must be zero, and the header grows to 16 bytes.
    if (size == 1) {  // a 64-bit size follows; boxes this large are skipped only if they fit
      unsigned char large[8];
      if (::fread(large, 1, 8, f) != 8 || BigEndian(large) != 0) break;
      size = BigEndian(large + 4);
      header = 16;
    }
    // Refusing a size below the header also refuses 0, which would otherwise keep the walk on the
    // same box. The upper test subtracts instead of adding, so it cannot overflow.
    if (size < header || size > LONG_MAX - at) break;
    if (memcmp(head + 4, "moov", 4) == 0 || memcmp(head + 4, "trak", 4) == 0) {
      end = at + size < end ? at + size : end;
      // Steps over the header alone, so the next box read is the container's first child.
      at += header;
      continue;
    }
    if (memcmp(head + 4, "tkhd", 4) == 0) {
      unsigned char body[92];
      size_t got = ::fread(body, 1, sizeof body, f);
      size_t offset = got > 0 && body[0] == 1 ? 88 : 76;  // version 1 has 64-bit times
      if (got >= offset + 8) {
        // The whole pixels are the upper 16 bits of the fixed-point value: 0x01400000 gives 320.
        LONG w = static_cast<LONG>(BigEndian(body + offset) >> 16), h = static_cast<LONG>(BigEndian(body + offset + 4) >> 16);
        // A pair with a zero in it leaves the caller's values untouched.
        if (w > 0 && h > 0) *width = w, *height = h, found = true;
      }
    }
    // Counted from the start of the box; since the loop seeks each time, the bytes read from the
    // body do not matter.
    at += size;
  }
  return found;
}

namespace {

// A movie's picture size from its first video track header (an MP4 or 3GP file's "tkhd" box,
// 16.16 fixed point); false when the file does not say it. Reads without the lock.
bool MovieSize(const HostPath& where, LONG* width, LONG* height) {
  DWORD error;
  int fd = OpenHostFile(where, O_RDONLY, 0, &error);
  ::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (f == nullptr) {
    // When fdopen fails the descriptor is still ours to close; when it succeeds, fclose closes it
    // too.
    if (fd >= 0) close(fd);
    return false;
  }
  bool found = MovieSizeRead(f, width, height);
  ::fclose(f);
  return found;
}

// The sizes count only when known is true; otherwise TakeScript falls back to the defaults.
struct Measured {
  bool known = false;
  LONG width = 0, height = 0;
};

// Opens the file, so Render calls it with the lock released. Names that are not of a video kind
// are not opened at all.
Measured Measure(const std::u16string& path) {
  Measured m;
  if (KindOf(path) != MediaKind::kVideo) return m;
  HostPath where;
  if (MapPath(path.c_str(), &where) == ERROR_SUCCESS && where.exists) {
    m.known = MovieSize(where, &m.width, &m.height);
  }
  return m;
}

// Copies the script, so a later change by WinceMediaScriptFile does not reach a graph already
// rendered. Width and height are chosen separately: a script with width 320 and height 0 over a
// 640x480 file gives 320x480.
void TakeScript(Graph* g, const WinceMediaScript& script, const Measured& size) {
  g->rendered = true;
  g->script = script;
  if (script.video) {
    // The renderer's window takes the picture's size: the script's, the file's or the default.
    g->window.width = script.video_width > 0 ? script.video_width
                      : size.known            ? size.width : media.defaults.video_width;
    g->window.height = script.video_height > 0 ? script.video_height
                       : size.known             ? size.height : media.defaults.video_height;
  }
  // A new render begins at the start and lets both events come again.
  g->base_100ns = 0;
  g->complete_queued = g->abort_queued = false;
}

// ---- IGraphBuilder ------------------------------------------------------------------------
HRESULT AddFilter(IGraphBuilder* self, IBaseFilter* filter, LPCWSTR) {
  if (HRESULT hr = Enter("IGraphBuilder::AddFilter", {Arg(filter)})) return hr;
  if (filter == nullptr) return Leave(E_POINTER);
  // The graph keeps the pointer after this call, so it needs a reference of its own.
  filter->lpVtbl->AddRef(filter);
  GraphOf(self)->filters.push_back(filter);
  return Leave(S_OK);
}

HRESULT Render(IGraphBuilder* self, IPin* pin) {
  if (HRESULT hr = Enter("IGraphBuilder::Render", {Arg(pin)})) return hr;
  std::u16string file;
  // The lock is given up while the pin is asked and the file is read. The script is looked up only
  // once the lock is back, since its pointer is good only under it.
  LayerUnlock();
  bool known = PinSourceFile(pin, &file);
  Measured size = known ? Measure(file) : Measured{};
  LayerLock();
  const WinceMediaScript* script = known ? ScriptFor(file) : nullptr;
  if (script == nullptr) return Leave(VFW_E_CANNOT_RENDER);
  HRESULT hr = script->pin_render;
  // A failing script result leaves the graph as it was, with no script taken.
  if (SUCCEEDED(hr)) TakeScript(GraphOf(self), *script, size);
  return Leave(hr);
}

HRESULT RenderFile(IGraphBuilder* self, LPCWSTR file, LPCWSTR) {
  // Does not use Enter, because the path is mapped and the file read before the lock is taken; the
  // lock and the due events follow below.
  if (HRESULT hr = ComCallFails("IGraphBuilder::RenderFile")) return hr;
  if (file == nullptr) return E_POINTER;
  HostPath where;
  DWORD error = MapPath(file, &where);
  Measured size;
  if (error == ERROR_SUCCESS && where.exists && KindOf(file) == MediaKind::kVideo) {
    size.known = MovieSize(where, &size.width, &size.height);
  }
  LayerLock();
  MediaGraphsDue();
  if (error == ERROR_SUCCESS && !where.exists) error = ERROR_FILE_NOT_FOUND;
  // Wraps a Win32 error as an HRESULT: ERROR_FILE_NOT_FOUND, which is 2, becomes 0x80070002.
  if (error != ERROR_SUCCESS) return Leave(static_cast<HRESULT>(0x80070000u | error));
  const WinceMediaScript* script = ScriptFor(file);
  if (script == nullptr) return Leave(VFW_E_UNSUPPORTED_STREAM);
  HRESULT hr = script->render;
  if (SUCCEEDED(hr)) TakeScript(GraphOf(self), *script, size);
  return Leave(hr);
}

const IGraphBuilderVtbl kBuilderVtbl = {
    WCE_FACE_IUNKNOWN(IGraphBuilder),
    .AddFilter = AddFilter,
    WCE_NOT_SERVED(IGraphBuilderVtbl, RemoveFilter),
    WCE_NOT_SERVED(IGraphBuilderVtbl, EnumFilters),
    WCE_NOT_SERVED(IGraphBuilderVtbl, FindFilterByName),
    WCE_NOT_SERVED(IGraphBuilderVtbl, ConnectDirect),
    WCE_NOT_SERVED(IGraphBuilderVtbl, Reconnect),
    WCE_NOT_SERVED(IGraphBuilderVtbl, Disconnect),
    WCE_NOT_SERVED(IGraphBuilderVtbl, SetDefaultSyncSource),
    WCE_NOT_SERVED(IGraphBuilderVtbl, Connect),
    .Render = Render,
    .RenderFile = RenderFile,
    WCE_NOT_SERVED(IGraphBuilderVtbl, AddSourceFilter),
    WCE_NOT_SERVED(IGraphBuilderVtbl, SetLogFile),
    WCE_NOT_SERVED(IGraphBuilderVtbl, Abort),
    WCE_NOT_SERVED(IGraphBuilderVtbl, ShouldOperationContinue),
};

// ---- IMediaControl ------------------------------------------------------------------------
template <FILTER_STATE to>
HRESULT MoveTo(Graph* g, const char* name) {
  // Enter queues what is already due before the move, so an end reached just before a Stop is
  // still reported.
  if (HRESULT hr = Enter(name)) return hr;
  Move(g, to);
  return Leave(S_OK);
}
HRESULT Run(IMediaControl* self) { return MoveTo<State_Running>(GraphOf(self), "IMediaControl::Run"); }
HRESULT Pause(IMediaControl* self) { return MoveTo<State_Paused>(GraphOf(self), "IMediaControl::Pause"); }
HRESULT Stop(IMediaControl* self) { return MoveTo<State_Stopped>(GraphOf(self), "IMediaControl::Stop"); }
// Stops at once, just as Stop does; the name given to the log is the difference.
HRESULT StopWhenReady(IMediaControl* self) {
  return MoveTo<State_Stopped>(GraphOf(self), "IMediaControl::StopWhenReady");
}

// The timeout is passed to the log but does not make the call wait. The state is written even when
// the answer is intermediate: with between_states at 2, two calls say so and the third gives the
// settled result.
HRESULT GetState(IMediaControl* self, LONG timeout, OAFilterState* state) {
  if (HRESULT hr = Enter("IMediaControl::GetState", {static_cast<uint32_t>(timeout)})) return hr;
  if (state == nullptr) return Leave(E_POINTER);
  Graph* g = GraphOf(self);
  *state = g->state;
  if (g->between_left > 0) {
    --g->between_left;
    return Leave(VFW_S_STATE_INTERMEDIATE);
  }
  // A script that cannot cue shows it in the paused state alone; running and stopped graphs answer
  // S_OK.
  return Leave(g->state == State_Paused && g->script.cant_cue ? HRESULT{VFW_S_CANT_CUE} : S_OK);
}

const IMediaControlVtbl kControlVtbl = {
    WCE_FACE_IDISPATCH(IMediaControl),
    .Run = Run,
    .Pause = Pause,
    .Stop = Stop,
    .GetState = GetState,
    WCE_NOT_SERVED(IMediaControlVtbl, RenderFile),
    WCE_NOT_SERVED(IMediaControlVtbl, AddSourceFilter),
    WCE_NOT_SERVED(IMediaControlVtbl, get_FilterCollection),
    WCE_NOT_SERVED(IMediaControlVtbl, get_RegFilterCollection),
    .StopWhenReady = StopWhenReady,
};

// ---- IMediaEventEx ------------------------------------------------------------------------
HRESULT GetEvent(IMediaEventEx* self, LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout) {
  if (HRESULT hr = Enter("IMediaEventEx::GetEvent", {static_cast<uint32_t>(timeout)})) return hr;
  // Checked before waiting, so a call with a bad pointer takes no event off the queue.
  if (code == nullptr || param1 == nullptr || param2 == nullptr) return Leave(E_POINTER);
  Graph* g = GraphOf(self);
  // A timeout of -1 becomes 0xFFFFFFFF, the value of INFINITE.
  uint64_t deadline = ClockDeadline(static_cast<DWORD>(timeout));
  for (;;) {
    // Running what is due comes first and the queue is tested before the deadline, so a timeout of
    // 0 still gets an event that is due now. Otherwise the wait lasts until the next due time or
    // the deadline, whichever is earlier, and the loop looks again.
    uint64_t next = MediaGraphsDue();
    if (!g->queue.empty()) break;
    if (ClockNowUs() >= deadline) return Leave(E_ABORT);
    LayerWait(next < deadline ? next : deadline);
  }
  GraphEvent e = g->queue.front();
  g->queue.pop_front();
  *code = e.code, *param1 = e.param1, *param2 = e.param2;
  return Leave(S_OK);
}

// Queue gives events zero parameters, so there is nothing to free.
HRESULT FreeEventParams(IMediaEventEx*, LONG code, LONG_PTR, LONG_PTR) {
  if (HRESULT hr = Enter("IMediaEventEx::FreeEventParams", {static_cast<uint32_t>(code)})) return hr;
  return Leave(S_OK);
}

HRESULT SetNotifyWindow(IMediaEventEx* self, OAHWND window, LONG message, LONG_PTR instance) {
  if (HRESULT hr = Enter("IMediaEventEx::SetNotifyWindow",
                         {static_cast<uint32_t>(window), static_cast<uint32_t>(message),
                          static_cast<uint32_t>(instance)})) return hr;
  // Replaces the earlier target, and a null window ends the posting. Events queued before this
  // call are not posted again.
  Graph* g = GraphOf(self);
  g->notify = reinterpret_cast<HWND>(window);
  g->message = message;
  g->instance = instance;
  return Leave(S_OK);
}

const IMediaEventExVtbl kEventsVtbl = {
    WCE_FACE_IDISPATCH(IMediaEventEx),
    WCE_NOT_SERVED(IMediaEventExVtbl, GetEventHandle),
    .GetEvent = GetEvent,
    WCE_NOT_SERVED(IMediaEventExVtbl, WaitForCompletion),
    WCE_NOT_SERVED(IMediaEventExVtbl, CancelDefaultHandling),
    WCE_NOT_SERVED(IMediaEventExVtbl, RestoreDefaultHandling),
    .FreeEventParams = FreeEventParams,
    .SetNotifyWindow = SetNotifyWindow,
    WCE_NOT_SERVED(IMediaEventExVtbl, SetNotifyFlags),
    WCE_NOT_SERVED(IMediaEventExVtbl, GetNotifyFlags),
};

// ---- IMediaSeeking ------------------------------------------------------------------------
HRESULT IsFormatSupported(IMediaSeeking* self, const GUID* format) {
  if (HRESULT hr = Enter("IMediaSeeking::IsFormatSupported")) return hr;
  if (format == nullptr) return Leave(E_POINTER);
  // Media time is the one format known here, and the script can still turn it off.
  return Leave(*format == TIME_FORMAT_MEDIA_TIME && GraphOf(self)->script.media_time ? HRESULT{S_OK} : S_FALSE);
}

HRESULT SetTimeFormat(IMediaSeeking* self, const GUID* format) {
  if (HRESULT hr = Enter("IMediaSeeking::SetTimeFormat")) return hr;
  if (format == nullptr) return Leave(E_POINTER);
  if (*format != TIME_FORMAT_MEDIA_TIME || !GraphOf(self)->script.media_time) return Leave(E_INVALIDARG);
  GraphOf(self)->media_time_set = true;
  return Leave(S_OK);
}

// The stop position is the duration, as SetPositions does not take a stop value.
HRESULT GetStopPosition(IMediaSeeking* self, LONGLONG* stop) {
  if (HRESULT hr = Enter("IMediaSeeking::GetStopPosition")) return hr;
  if (stop == nullptr) return Leave(E_POINTER);
  *stop = DurationOf(GraphOf(self));
  return Leave(S_OK);
}

HRESULT GetCurrentPosition(IMediaSeeking* self, LONGLONG* current) {
  if (HRESULT hr = Enter("IMediaSeeking::GetCurrentPosition")) return hr;
  if (current == nullptr) return Leave(E_POINTER);
  *current = PositionOf(GraphOf(self));
  return Leave(S_OK);
}

HRESULT SetPositions(IMediaSeeking* self, LONGLONG* current, DWORD current_flags, LONGLONG*, DWORD stop_flags) {
  // The arguments are built before any check, so a null position has to be handled here; it is
  // logged as -1.
  if (HRESULT hr = Enter("IMediaSeeking::SetPositions",
                         {static_cast<uint32_t>(current ? *current : -1), current_flags, stop_flags})) return hr;
  Graph* g = GraphOf(self);
  // The low two bits say how the position is meant. Anything but absolute positioning returns S_OK
  // and moves nothing.
  if ((current_flags & 0x3) == AM_SEEKING_AbsolutePositioning) {
    if (current == nullptr) return Leave(E_POINTER);
    int64_t to = *current < 0 ? 0 : *current;
    g->base_100ns = to < DurationOf(g) ? to : DurationOf(g);
    // Counting begins again from the new base; otherwise the time run before the seek would be
    // added to it.
    g->run_start_us = ClockNowUs();
    // Seeking to the end counts as already completed and queues no EC_COMPLETE; seeking back lets
    // it come again. Events already in the queue stay there.
    g->complete_queued = g->base_100ns >= DurationOf(g);
    // Stays set only if the abort was queued and the new position is not before it. With an abort
    // at 2000 ms, a seek to 1000 ms lets it happen again.
    g->abort_queued = g->base_100ns >= int64_t{g->script.abort_at_ms} * 10000 && g->abort_queued;
    LayerChanged();
  }
  return Leave(S_OK);
}

const IMediaSeekingVtbl kSeekingVtbl = {
    WCE_FACE_IUNKNOWN(IMediaSeeking),
    WCE_NOT_SERVED(IMediaSeekingVtbl, GetCapabilities),
    WCE_NOT_SERVED(IMediaSeekingVtbl, CheckCapabilities),
    .IsFormatSupported = IsFormatSupported,
    WCE_NOT_SERVED(IMediaSeekingVtbl, QueryPreferredFormat),
    WCE_NOT_SERVED(IMediaSeekingVtbl, GetTimeFormat),
    WCE_NOT_SERVED(IMediaSeekingVtbl, IsUsingTimeFormat),
    .SetTimeFormat = SetTimeFormat,
    WCE_NOT_SERVED(IMediaSeekingVtbl, GetDuration),
    .GetStopPosition = GetStopPosition,
    .GetCurrentPosition = GetCurrentPosition,
    WCE_NOT_SERVED(IMediaSeekingVtbl, ConvertTimeFormat),
    .SetPositions = SetPositions,
    WCE_NOT_SERVED(IMediaSeekingVtbl, GetPositions),
    WCE_NOT_SERVED(IMediaSeekingVtbl, GetAvailable),
    WCE_NOT_SERVED(IMediaSeekingVtbl, SetRate),
    WCE_NOT_SERVED(IMediaSeekingVtbl, GetRate),
    WCE_NOT_SERVED(IMediaSeekingVtbl, GetPreroll),
};

// ---- IBasicAudio --------------------------------------------------------------------------
HRESULT PutVolume(IBasicAudio* self, LONG volume) {
  if (HRESULT hr = Enter("IBasicAudio::put_Volume", {static_cast<uint32_t>(volume)})) return hr;
  // DirectShow volumes are hundredths of a decibel, from 0 for full down to -10000 for silence.
  if (volume < -10000 || volume > 0) return Leave(E_INVALIDARG);
  GraphOf(self)->volume = volume;
  return Leave(S_OK);
}

const IBasicAudioVtbl kAudioVtbl = {
    WCE_FACE_IDISPATCH(IBasicAudio),
    .put_Volume = PutVolume,
    WCE_NOT_SERVED(IBasicAudioVtbl, get_Volume),
    WCE_NOT_SERVED(IBasicAudioVtbl, put_Balance),
    WCE_NOT_SERVED(IBasicAudioVtbl, get_Balance),
};

// ---- IVideoWindow -------------------------------------------------------------------------
template <LONG WinceVideoWindowFacts::*field>
HRESULT PutLong(Graph* g, const char* name, LONG value) {
  // The field is a template argument, so the put methods differ in just the member and the logged
  // name. The value is stored unchecked.
  if (HRESULT hr = Enter(name, {static_cast<uint32_t>(value)})) return hr;
  g->window.*field = value;
  return Leave(S_OK);
}
template <LONG WinceVideoWindowFacts::*field>
HRESULT GetLong(Graph* g, const char* name, LONG* value) {
  if (HRESULT hr = Enter(name)) return hr;
  if (value == nullptr) return Leave(E_POINTER);
  *value = g->window.*field;
  return Leave(S_OK);
}
HRESULT PutStyle(IVideoWindow* s, LONG v) {
  return PutLong<&WinceVideoWindowFacts::style>(GraphOf(s), "IVideoWindow::put_WindowStyle", v);
}
HRESULT GetStyle(IVideoWindow* s, LONG* v) {
  return GetLong<&WinceVideoWindowFacts::style>(GraphOf(s), "IVideoWindow::get_WindowStyle", v);
}
HRESULT PutVisible(IVideoWindow* s, LONG v) {
  return PutLong<&WinceVideoWindowFacts::visible>(GraphOf(s), "IVideoWindow::put_Visible", v);
}
HRESULT GetLeft(IVideoWindow* s, LONG* v) {
  return GetLong<&WinceVideoWindowFacts::left>(GraphOf(s), "IVideoWindow::get_Left", v);
}
HRESULT GetTop(IVideoWindow* s, LONG* v) {
  return GetLong<&WinceVideoWindowFacts::top>(GraphOf(s), "IVideoWindow::get_Top", v);
}
HRESULT GetWidth(IVideoWindow* s, LONG* v) {
  return GetLong<&WinceVideoWindowFacts::width>(GraphOf(s), "IVideoWindow::get_Width", v);
}
HRESULT GetHeight(IVideoWindow* s, LONG* v) {
  return GetLong<&WinceVideoWindowFacts::height>(GraphOf(s), "IVideoWindow::get_Height", v);
}
HRESULT PutOwner(IVideoWindow* self, OAHWND owner) {
  if (HRESULT hr = Enter("IVideoWindow::put_Owner", {static_cast<uint32_t>(owner)})) return hr;
  // The owner is recorded for WinceMediaVideoWindow to report; no window is changed here.
  GraphOf(self)->window.owner = reinterpret_cast<HWND>(owner);
  return Leave(S_OK);
}
HRESULT PutDrain(IVideoWindow* self, OAHWND drain) {
  if (HRESULT hr = Enter("IVideoWindow::put_MessageDrain", {static_cast<uint32_t>(drain)})) return hr;
  GraphOf(self)->window.drain = reinterpret_cast<HWND>(drain);
  return Leave(S_OK);
}
HRESULT SetWindowPosition(IVideoWindow* self, LONG left, LONG top, LONG width, LONG height) {
  if (HRESULT hr = Enter("IVideoWindow::SetWindowPosition",
                         {static_cast<uint32_t>(left), static_cast<uint32_t>(top),
                          static_cast<uint32_t>(width), static_cast<uint32_t>(height)})) return hr;
  // Refused before anything is stored, so the four values change together or not at all. A size of
  // 0 is accepted.
  if (width < 0 || height < 0) return Leave(E_INVALIDARG);
  WinceVideoWindowFacts& w = GraphOf(self)->window;
  w.left = left, w.top = top, w.width = width, w.height = height;
  return Leave(S_OK);
}

#define WCE_VW_NOT_SERVED(slot) WCE_NOT_SERVED(IVideoWindowVtbl, slot)
const IVideoWindowVtbl kVideoVtbl = {
    WCE_FACE_IDISPATCH(IVideoWindow),
    WCE_VW_NOT_SERVED(put_Caption), WCE_VW_NOT_SERVED(get_Caption),
    .put_WindowStyle = PutStyle, .get_WindowStyle = GetStyle,
    WCE_VW_NOT_SERVED(put_WindowStyleEx), WCE_VW_NOT_SERVED(get_WindowStyleEx),
    WCE_VW_NOT_SERVED(put_AutoShow), WCE_VW_NOT_SERVED(get_AutoShow),
    WCE_VW_NOT_SERVED(put_WindowState), WCE_VW_NOT_SERVED(get_WindowState),
    WCE_VW_NOT_SERVED(put_BackgroundPalette), WCE_VW_NOT_SERVED(get_BackgroundPalette),
    .put_Visible = PutVisible, WCE_VW_NOT_SERVED(get_Visible),
    WCE_VW_NOT_SERVED(put_Left), .get_Left = GetLeft,
    WCE_VW_NOT_SERVED(put_Width), .get_Width = GetWidth,
    WCE_VW_NOT_SERVED(put_Top), .get_Top = GetTop,
    WCE_VW_NOT_SERVED(put_Height), .get_Height = GetHeight,
    .put_Owner = PutOwner, WCE_VW_NOT_SERVED(get_Owner),
    .put_MessageDrain = PutDrain, WCE_VW_NOT_SERVED(get_MessageDrain),
    WCE_VW_NOT_SERVED(get_BorderColor), WCE_VW_NOT_SERVED(put_BorderColor),
    WCE_VW_NOT_SERVED(get_FullScreenMode), WCE_VW_NOT_SERVED(put_FullScreenMode),
    WCE_VW_NOT_SERVED(SetWindowForeground), WCE_VW_NOT_SERVED(NotifyOwnerMessage),
    .SetWindowPosition = SetWindowPosition,
    WCE_VW_NOT_SERVED(GetWindowPosition), WCE_VW_NOT_SERVED(GetMinIdealImageSize),
    WCE_VW_NOT_SERVED(GetMaxIdealImageSize), WCE_VW_NOT_SERVED(GetRestorePosition),
    WCE_VW_NOT_SERVED(HideCursor), WCE_VW_NOT_SERVED(IsCursorHidden),
};

// ---- The object ---------------------------------------------------------------------------
ComFace* GraphFace(ComObject* object, REFIID iid) {
  Graph* g = reinterpret_cast<Graph*>(object);
  if (iid == IID_IUnknown || iid == IID_IGraphBuilder) return &g->builder;
  if (iid == IID_IMediaControl) return &g->control;
  if (iid == IID_IMediaEventEx) return &g->events;
  if (iid == IID_IMediaSeeking) return &g->seeking;
  if (iid == IID_IBasicAudio) return &g->audio;
  if (iid == IID_IVideoWindow) {
    LayerLock();
    // The video interface exists only after a script with video has been rendered, so asking for
    // it earlier, or on a sound file, finds nothing.
    bool video = g->rendered && g->script.video;
    LayerUnlock();
    return video ? &g->video : nullptr;
  }
  return nullptr;
}

void GraphDestroy(ComObject* object) {
  Graph* g = reinterpret_cast<Graph*>(object);
  LayerLock();
  // Taken off the list under the lock first, so MediaGraphsDue cannot reach a graph that is being
  // freed. After MediaReset the list no longer holds it and the loop finds nothing.
  for (size_t i = 0; i < media.graphs.size(); ++i) {
    if (media.graphs[i] == g) media.graphs.erase(media.graphs.begin() + static_cast<long>(i));
  }
  LayerUnlock();
  // Released after the unlock, since a last release runs the filter's own code.
  for (IBaseFilter* f : g->filters) f->lpVtbl->Release(f);
  delete g;
}

const ComClass kGraphClass = {GraphFace, GraphDestroy};

HRESULT GraphCreate(REFCLSID, REFIID iid, void** out) {
  Graph* g = new Graph;
  // The object and all its faces are set up before the graph joins the list or is queried.
  ComObjectStart(&g->object, &kGraphClass);
  ComFaceStart(&g->builder, &kBuilderVtbl, &g->object);
  ComFaceStart(&g->control, &kControlVtbl, &g->object);
  ComFaceStart(&g->events, &kEventsVtbl, &g->object);
  ComFaceStart(&g->seeking, &kSeekingVtbl, &g->object);
  ComFaceStart(&g->audio, &kAudioVtbl, &g->object);
  ComFaceStart(&g->video, &kVideoVtbl, &g->object);
  LayerLock();
  media.graphs.push_back(g);
  ++media.made;
  LayerUnlock();
  HRESULT hr = ComQuery(&g->object, iid, out);
  // Drops the reference held since creation, leaving the one the query gave the caller. When the
  // interface is not found, this release is what frees the graph.
  ComRelease(&g->object);
  return hr;
}

}  // namespace

// Expects the lock held. Queues and posts whatever is due on the listed graphs, and returns the
// earliest clock time still to come, or kForever when there is none.
uint64_t MediaGraphsDue() {
  uint64_t next = kForever;
  for (Graph* g : media.graphs) {
    uint64_t at = GraphDue(g);
    if (at < next) next = at;
  }
  return next;
}

void MediaReset() {
  LayerLock();
  media.scripts.clear();
  media.graphs.clear();  // a graph a test left behind is forgotten, not freed under it
  media.made = 0;
  // Turning the flag off is enough to keep ScriptFor from using the default values left in place.
  media.defaults_set = false;
  LayerUnlock();
  MapperReset();
  ComRegisterClass(CLSID_FilterGraph, GraphCreate);
}

void WinceMediaScriptFile(LPCWSTR path, const WinceMediaScript& script) {
  LayerLock();
  std::u16string p = FromTop(path);
  bool found = false;
  for (ScriptEntry& e : media.scripts) {
    // A path scripted again replaces its entry, so a path has one script at most.
    if (SameFolded(e.path, p)) e.script = script, found = true;
  }
  if (!found) media.scripts.push_back(ScriptEntry{p, script});
  LayerUnlock();
}

void WinceMediaSetDefaults(const WinceMediaDefaults& defaults) {
  LayerLock();
  media.defaults = defaults;
  media.defaults_set = true;
  LayerUnlock();
}

// Answers from the defaults without looking at the file's own script or asking whether defaults
// were set.
WinceMediaScript WinceMediaDefaultScript(LPCWSTR path) {
  LayerLock();
  WinceMediaScript script = DefaultScriptLocked(path);
  LayerUnlock();
  return script;
}

WinceGraphFacts WinceMediaGraph() {
  WinceGraphFacts f{};
  LayerLock();
  // Brings the events up to now before they are counted, which can itself queue events and post
  // messages.
  MediaGraphsDue();
  f.live = static_cast<int>(media.graphs.size());
  f.made = media.made;
  if (!media.graphs.empty()) {
    Graph* g = media.graphs.back();
    f.rendered = g->rendered;
    f.state = g->state;
    // From 100 ns units to milliseconds: 15,000,000 gives 1500.
    f.position_ms = static_cast<uint32_t>(PositionOf(g) / 10000);
    f.notify_window = g->notify;
    f.notify_message = g->message;
    f.queued_events = static_cast<int>(g->queue.size());
    f.filters = static_cast<int>(g->filters.size());
    f.volume = g->volume;
    f.media_time_set = g->media_time_set;
  }
  LayerUnlock();
  return f;
}

WinceVideoWindowFacts WinceMediaVideoWindow() {
  LayerLock();
  WinceVideoWindowFacts w = media.graphs.empty() ? WinceVideoWindowFacts{} : media.graphs.back()->window;
  LayerUnlock();
  return w;
}

// Changes the recorded window from the device's side: it does not go through Enter, so no rule can
// fail it, and the sizes are not checked. Without a live graph it does nothing.
void WinceMediaVideoWindowMove(LONG left, LONG top, LONG width, LONG height) {
  LayerLock();
  if (!media.graphs.empty()) {
    WinceVideoWindowFacts& w = media.graphs.back()->window;
    w.left = left, w.top = top, w.width = width, w.height = height;
  }
  LayerUnlock();
}

}  // namespace wce
