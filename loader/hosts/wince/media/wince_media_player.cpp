// The media player: one filter graph per player, built for a file (with a fallback that finds
// an MP3 source filter through the filter mapper), its states, the end of a play and its
// repeats, graph events, volume, the activity changes, and the temporary files named after
// the executable. Every repeated state query is bounded by WaitForState's 100 polls.

#include <new>

#include "host/host_upcalls.h"
#include "window/wince_activity.h"  // kMediaEventMessage
#include "program/wince_entry.h"
#include "media/wince_media.h"
#include "media/wince_sound.h"

namespace {

using namespace wce;

// The initialisers are positional and follow the field order of MediaHostState: no end callback
// waiting, no current player, not busy, both state words stopped. The whole player code shares
// this one object without a lock, which relies on everything running on the main thread.
MediaHostState host_state{0, 0, 0, nullptr, 0, kMediaStopped, kMediaStopped};

// Milliseconds handed to GetState. SettledState asks with 1 ms, so a graph that never settles
// costs about 100 ms; WaitForState asks with 100 ms, so it can hold the main thread for about 10
// seconds.
enum : LONG { kQueryTimeoutMs = 1, kWaitTimeoutMs = 100 };
enum : int { kWaitPolls = 100 };

const GUID kMp3Subtype{0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// The codecs the filter lookup knows: the media types of a source filter's output.
struct CodecFilter {
  uint32_t codecNumber;
  GUID major, subtype;
};
// Matched against the result of CodecNumberOf. BuildGraph tests for codec 2 itself before it comes
// here, so an entry for another number has no effect until that test is widened too.
const CodecFilter kCodecFilters[] = {{2, MEDIATYPE_Audio, kMp3Subtype}};

// Clearing the slot lets GraphRelease run on a half-built player and run twice: a pointer already
// released is null and is skipped.
template <typename I> void ReleaseInto(I** slot) {
  if (*slot != nullptr) (*slot)->lpVtbl->Release(*slot);
  *slot = nullptr;
}

HWND MainWindow() { return WinceEntryStateGet()->mainWindow; }

// The operations table has no slot that marks a play as failed, so MediaEventsHandle writes the
// word through this pointer.
uint32_t* StateWordOf(MediaPlayer* p) {
  return p->kind == kMediaKindVideo ? &host_state.videoState : &host_state.audioState;
}

// GetState once; false when the call fails.
bool ReadGraphState(MediaPlayer* p, LONG timeout, HRESULT* hr, OAFilterState* state) {
  *state = -1;
  *hr = p->control->lpVtbl->GetState(p->control, timeout, state);
  // The state was set to -1 before the call, so a caller that looks at it after a failed read does
  // not act on an uninitialised value.
  return SUCCEEDED(*hr);
}

// Anything but the three known states, the preset -1 included, becomes failed.
uint32_t WordOfFilterState(OAFilterState s) {
  if (s == State_Stopped) return kMediaStopped;
  if (s == State_Paused) return kMediaPaused;
  if (s == State_Running) return kMediaPlaying;
  return kMediaFailed;
}

// The settled state (a MediaStateWord); between-states answers are asked again, at most
// kWaitPolls times; a failed read, or a graph that never settles, gives failed.
uint32_t SettledState(MediaPlayer* p, bool* read_failed) {
  *read_failed = false;
  // A success code other than these two means the graph is still changing state. VFW_S_CANT_CUE
  // counts as settled: the graph is paused but has no data to cue. The flag separates a failed
  // read from a graph that never settles; both return failed, but PlayerResume reports an error
  // only for the first.
  for (int i = 0; i < kWaitPolls; ++i) {
    HRESULT hr;
    OAFilterState s;
    if (!ReadGraphState(p, kQueryTimeoutMs, &hr, &s)) {
      *read_failed = true;
      return kMediaFailed;
    }
    if (hr == S_OK || hr == VFW_S_CANT_CUE) return WordOfFilterState(s);
  }
  return kMediaFailed;
}

// 0 once the graph is in the wanted state (a MediaStateWord), 1 when it is not.
int WaitForState(MediaPlayer* p, uint32_t wanted) {
  // Without a control interface there is nothing to wait for, and that counts as success. Callers
  // for whom it is an error test the pointer first.
  if (p->control == nullptr) return 0;
  IMediaControl* c = p->control;
  // Stopping is asked for here rather than waited for: one query, a pause if the graph is running,
  // then StopWhenReady. The result 0 can therefore mean that the request was accepted, not that
  // the graph has already stopped.
  if (wanted == kMediaStopped) {
    HRESULT hr;
    OAFilterState s;
    if (ReadGraphState(p, kQueryTimeoutMs, &hr, &s) && s == State_Stopped) return 0;
    if (s == State_Running) c->lpVtbl->Pause(c);
    return SUCCEEDED(c->lpVtbl->StopWhenReady(c)) ? 0 : 1;
  }
  OAFilterState want = wanted == kMediaPaused ? State_Paused : State_Running;
  for (int i = 0; i < kWaitPolls; ++i) {
    HRESULT hr;
    OAFilterState s;
    if (!ReadGraphState(p, kWaitTimeoutMs, &hr, &s)) return 1;
    // A settled answer ends the wait either way; a graph resting in the wrong state will not reach
    // the wanted one by more polling.
    if (hr == S_OK) return s == want ? 0 : 1;
    // A graph that cannot cue is still paused, so this satisfies a wait for paused and fails a
    // wait for playing.
    if (hr == VFW_S_CANT_CUE) return wanted == kMediaPaused ? 0 : 1;
  }
  return 1;
}

// ---- The operations of the table ----------------------------------------------------------
void GraphRelease(MediaPlayer* p) {
  // The queue is emptied before the interface goes, since event parameters can own memory that
  // only FreeEventParams gives back. Timeout 0 makes GetEvent fail at once when the queue is
  // empty, which ends the loop. Clearing the notify window then stops further event messages to
  // the main window.
  if (p->events != nullptr) {
    LONG code;
    LONG_PTR p1, p2;
    while (SUCCEEDED(p->events->lpVtbl->GetEvent(p->events, &code, &p1, &p2, 0))) {
      p->events->lpVtbl->FreeEventParams(p->events, code, p1, p2);
    }
    p->events->lpVtbl->SetNotifyWindow(p->events, 0, 0, 0);
  }
  // The graph is brought to a stop while its control interface still exists; the filters should
  // not be streaming when the last references go.
  if (p->control != nullptr) {
    p->control->lpVtbl->Pause(p->control);
    WaitForState(p, kMediaPaused);
    p->control->lpVtbl->StopWhenReady(p->control);
    WaitForState(p, kMediaStopped);
  }
  // The video window is hidden and detached from its owner before release, so that it neither
  // stays on screen nor goes on sending messages to the application's window.
  if (p->videoWindow != nullptr) {
    p->videoWindow->lpVtbl->put_Visible(p->videoWindow, OAFALSE);
    p->videoWindow->lpVtbl->put_Owner(p->videoWindow, 0);
    p->videoWindow->lpVtbl->put_MessageDrain(p->videoWindow, 0);
    ReleaseInto(&p->videoWindow);
  }
  ReleaseInto(&p->audio);
  ReleaseInto(&p->seeking);
  ReleaseInto(&p->events);
  ReleaseInto(&p->control);
  ReleaseInto(&p->graph);
  // MediaPoll tests this flag and the control pointer, so a released player is left alone until a
  // graph is built again.
  p->graphCreated = 0;
  MediaFocusRestore();
}

// The kinds' own slots, each on its kind's state word.
template <uint32_t MediaHostState::*word> void MarkStopped(MediaPlayer*) { host_state.*word = kMediaStopped; }
// The player argument is unused: the word lives in host_state and so outlasts the player. Passing
// the member as a template argument gives each kind a plain function that fits its table slot.
template <uint32_t MediaHostState::*word> void MarkPlaying(MediaPlayer*) { host_state.*word = kMediaPlaying; }
template <uint32_t MediaHostState::*word> void MarkPaused(MediaPlayer*) { host_state.*word = kMediaPaused; }
template <uint32_t MediaHostState::*word> uint32_t GetStateWord(MediaPlayer*) { return host_state.*word; }

void MediaTempFilesDelete(MediaPlayer* p) {
  WCHAR folder[kMediaTextBytes + 1];
  DWORD n = GetTempPathW(kMediaTextBytes, folder);
  if (n == 0 || n >= kMediaTextBytes) return;
  // Both buffers hold MAX_PATH (260) units. The folder has at most 127 and the base at most 127;
  // with the dot, the star and the terminator the pattern needs at most 257.
  WCHAR pattern[MAX_PATH], path[MAX_PATH];
  size_t at = 0;
  for (DWORD i = 0; i < n; ++i) pattern[at++] = folder[i];
  size_t folder_units = at;
  at += mbstowcs(pattern + at, p->tempBase, kMediaTextBytes);
  pattern[at++] = u'.';
  pattern[at++] = u'*';
  pattern[at] = 0;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    size_t len = wcslen(found.cFileName);
    // The terminator needs a place as well, so a total of 259 fits and 260 is skipped. In a
    // do-while loop, continue goes on to FindNextFileW, so the search still advances.
    if (folder_units + len >= MAX_PATH) continue;
    for (size_t i = 0; i < folder_units; ++i) path[i] = folder[i];
    for (size_t i = 0; i <= len; ++i) path[folder_units + i] = found.cFileName[i];
    // DeleteFileW refuses a read-only file, hence the attributes are reset first.
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path);  // one that stays is skipped
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// The graph is not released here. ReleaseGraph has to run earlier, as MediaPoll and
// MediaEventsHandle do, or the interfaces would be lost with the object.
void MediaPlayerDestroy(MediaPlayer* p) {
  MediaTempFilesDelete(p);
  SoundOutputSetVolume();
  MediaFocusRestore();
}

void DestroyPlayer(MediaPlayer* p) {
  MediaPlayerDestroy(p);
  // The memory must be deleted as the type it was allocated as. The cast holds because the player
  // is the first member of VideoPlayer; kind tells which one it is.
  if (p->kind == kMediaKindVideo) delete reinterpret_cast<VideoPlayer*>(p);
  else delete p;
}

// The kind's state word is left as it was, because ResumePlayer reads it to decide whether the
// graph should run again. A play the user had paused thus stays paused after the return to the
// foreground.
int SuspendPlayer(MediaPlayer* p) {
  if (p->events != nullptr) p->events->lpVtbl->SetNotifyWindow(p->events, 0, 0, 0);
  if (p->control != nullptr) {
    p->control->lpVtbl->Pause(p->control);
    WaitForState(p, kMediaPaused);
  }
  MediaFocusRestore();
  return kMediaOk;
}

int ResumePlayer(MediaPlayer* p) {
  // Undoes the suspension in order: event messages first, then volume, then Run if the state word
  // says playing. A player whose graph was never built has no events interface; it loses its empty
  // graph here and reports kMediaGraphMissing.
  if (p->events == nullptr ||
      FAILED(p->events->lpVtbl->SetNotifyWindow(p->events, reinterpret_cast<OAHWND>(MainWindow()),
                                                kMediaEventMessage, 0))) {
    GraphRelease(p);
    return kMediaGraphMissing;
  }
  ApplyVolume(p);
  if (p->control == nullptr) {
    GraphRelease(p);
    return kMediaGraphMissing;
  }
  if (p->ops->GetStateWord(p) == kMediaPlaying) {
    if (FAILED(p->control->lpVtbl->Run(p->control))) {
      GraphRelease(p);
      return kMediaGraphMissing;
    }
    WaitForState(p, kMediaPlaying);
  }
  MediaFocusRestore();
  return kMediaOk;
}

uint32_t QueryState(MediaPlayer* p) {
  if (p->control == nullptr) return kMediaNotStarted;
  bool unread;
  uint32_t s = SettledState(p, &unread);
  MediaFocusRestore();
  return s;
}

// The argument is ignored and the current player is asked. Paused counts as active, so
// StopAndReleaseCurrent also stops a paused play.
int IsCurrentActive(MediaPlayer*) {
  MediaPlayer* c = host_state.current;
  if (c == nullptr) return 0;
  uint32_t s = c->ops->QueryState(c);
  return s == kMediaPlaying || s == kMediaPaused;
}

int PlayerPause(MediaPlayer* p) {
  int result = kMediaOk;
  if (p->control == nullptr || FAILED(p->control->lpVtbl->Pause(p->control)) || WaitForState(p, kMediaPaused) != 0) {
    result = kMediaPauseFailed;
  }
  MediaFocusRestore();
  return result;
}

// Only a paused graph is started. One that is already playing, stopped or unsettled is left alone
// and still gives kMediaOk; a failed state read gives kMediaResumeFailed.
int PlayerResume(MediaPlayer* p) {
  if (p->control == nullptr) return kMediaResumeFailed;
  bool failed;
  uint32_t s = SettledState(p, &failed);
  int result = kMediaOk;
  if (failed) {
    result = kMediaResumeFailed;
  } else if (s == kMediaPaused) {
    ApplyVolume(p);
    if (FAILED(p->control->lpVtbl->Run(p->control)) || WaitForState(p, kMediaPlaying) != 0) {
      result = kMediaResumeFailed;
    }
  }
  MediaFocusRestore();
  return result;
}

int PlayerStop(MediaPlayer* p) {
  if (p->control == nullptr) return kMediaStopFailed;
  IMediaControl* c = p->control;
  int result = kMediaOk;
  if (FAILED(c->lpVtbl->Pause(c)) || FAILED(c->lpVtbl->StopWhenReady(c)) || WaitForState(p, kMediaStopped) != 0) {
    result = kMediaStopFailed;
  }
  MediaFocusRestore();
  return result;
}

void StopCurrent(MediaPlayer*) {
  if (host_state.current != nullptr) host_state.current->ops->PlayerStop(host_state.current);
}

// Makes only an empty graph; the file is rendered and the other interfaces are fetched at play
// time. COM must already be running on this thread, as the player does not start it. On failure
// the pointer is cleared first so that GraphRelease does not touch it.
int CreateGraph(MediaPlayer* p) {
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&p->graph)))) {
    p->graph = nullptr;
    GraphRelease(p);
    return kMediaGraphMissing;
  }
  p->graphCreated = 1;
  return kMediaOk;
}

template <uint32_t MediaHostState::*word>
constexpr MediaPlayerOps KindOps() {
  // The order must match the fields of MediaPlayerOps. Many slots share a signature, so two
  // swapped entries would still compile and call the wrong operation.
  return MediaPlayerOps{
      GraphRelease,    MarkStopped<word>, DestroyPlayer, SuspendPlayer,      ResumePlayer,
      IsCurrentActive, StopCurrent,       GetStateWord<word>, MarkPlaying<word>, MarkPaused<word>,
      PlayerPause,     PlayerResume,      PlayerStop,    QueryState,         CreateGraph,
  };
}
const MediaPlayerOps kAudioOps = KindOps<&MediaHostState::audioState>();
const MediaPlayerOps kVideoOps = KindOps<&MediaHostState::videoState>();

// ---- Building a graph ---------------------------------------------------------------------
// The first registered filter for the codec's output that is a file source, as IBaseFilter.
IBaseFilter* FindSourceFilterByType(const CodecFilter& entry) {
  IFilterMapper* mapper = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC, IID_IFilterMapper,
                              reinterpret_cast<void**>(&mapper)))) {
    return nullptr;
  }
  IEnumRegFilters* list = nullptr;
  IBaseFilter* found = nullptr;
  // Merit 0 lets low-ranked filters in, and no input type is asked for because a source has no
  // input to match. Only the output must have the entry's major type and subtype.
  if (SUCCEEDED(mapper->lpVtbl->EnumMatchingFilters(mapper, &list, 0, FALSE, GUID_NULL, GUID_NULL, FALSE, TRUE,
                                                    entry.major, entry.subtype))) {
    REGFILTER* reg = nullptr;
    ULONG got = 0;
    while (found == nullptr && list->lpVtbl->Next(list, 1, &reg, &got) == S_OK && got == 1) {
      IBaseFilter* filter = nullptr;
      if (SUCCEEDED(CoCreateInstance(reg->Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&filter)))) {
        IFileSourceFilter* source = nullptr;
        // The query is only a test, so its reference is dropped at once. The reference from
        // CoCreateInstance is kept in found and passes to the caller, who must release it.
        if (SUCCEEDED(filter->lpVtbl->QueryInterface(filter, IID_IFileSourceFilter,
                                                     reinterpret_cast<void**>(&source)))) {
          source->lpVtbl->Release(source);
          found = filter;
        } else {
          filter->lpVtbl->Release(filter);
        }
      }
      // The enumerator allocates each record with the COM allocator and the receiver frees it, for
      // the chosen filter as well as the rejected ones.
      CoTaskMemFree(reg);
    }
    list->lpVtbl->Release(list);
  }
  mapper->lpVtbl->Release(mapper);
  return found;
}

// Loads the file into the source filter directly, adds the filter to the graph and lets the graph
// complete the chain from its output pin. After a failure the filter may remain in the graph;
// BuildGraph then throws that graph away.
bool RenderByCodecFilter(MediaPlayer* p, const WCHAR* name) {
  const CodecFilter* entry = nullptr;
  for (const CodecFilter& e : kCodecFilters) {
    if (e.codecNumber == p->codecNumber) entry = &e;
  }
  if (entry == nullptr) return false;
  IBaseFilter* filter = FindSourceFilterByType(*entry);
  if (filter == nullptr) return false;
  bool rendered = false;
  IFileSourceFilter* source = nullptr;
  IEnumPins* pins = nullptr;
  if (SUCCEEDED(filter->lpVtbl->QueryInterface(filter, IID_IFileSourceFilter, reinterpret_cast<void**>(&source))) &&
      SUCCEEDED(source->lpVtbl->Load(source, name, nullptr)) &&
      SUCCEEDED(p->graph->lpVtbl->AddFilter(p->graph, filter, nullptr)) &&
      SUCCEEDED(filter->lpVtbl->EnumPins(filter, &pins))) {
    IPin* pin = nullptr;
    ULONG got = 0;
    while (!rendered && pins->lpVtbl->Next(pins, 1, &pin, &got) == S_OK && got == 1) {
      PIN_DIRECTION direction;
      // Only the first output pin is tried, whether or not it renders. It is released before the
      // break, which skips the release at the end of the loop.
      if (SUCCEEDED(pin->lpVtbl->QueryDirection(pin, &direction)) && direction == PINDIR_OUTPUT) {
        rendered = SUCCEEDED(p->graph->lpVtbl->Render(p->graph, pin));
        pin->lpVtbl->Release(pin);
        break;
      }
      pin->lpVtbl->Release(pin);
    }
  }
  ReleaseInto(&pins);
  ReleaseInto(&source);
  // This drops the local reference only; a graph that accepted the filter holds its own.
  filter->lpVtbl->Release(filter);
  return rendered;
}

int AcquireInterfaces(MediaPlayer* p) {
  IGraphBuilder* g = p->graph;
  if (FAILED(g->lpVtbl->QueryInterface(g, IID_IMediaControl, reinterpret_cast<void**>(&p->control))) ||
      FAILED(g->lpVtbl->QueryInterface(g, IID_IMediaEventEx, reinterpret_cast<void**>(&p->events))) ||
      FAILED(g->lpVtbl->QueryInterface(g, IID_IMediaSeeking, reinterpret_cast<void**>(&p->seeking)))) {
    GraphRelease(p);
    return kMediaGraphMissing;
  }
  // Media time counts units of 100 nanoseconds, which the division in QueryPositionMs relies on.
  if (p->seeking->lpVtbl->IsFormatSupported(p->seeking, &TIME_FORMAT_MEDIA_TIME) == S_OK) {
    p->seeking->lpVtbl->SetTimeFormat(p->seeking, &TIME_FORMAT_MEDIA_TIME);
  }
  // A failure here or above releases the whole graph and makes no new one, so another play of this
  // player stops at BuildGraph's null check.
  if (FAILED(g->lpVtbl->QueryInterface(g, IID_IBasicAudio, reinterpret_cast<void**>(&p->audio))) ||
      FAILED(p->events->lpVtbl->SetNotifyWindow(p->events, reinterpret_cast<OAHWND>(MainWindow()),
                                                kMediaEventMessage, 0))) {
    GraphRelease(p);
    return kMediaGraphMissing;
  }
  return kMediaOk;
}

int BuildGraph(MediaPlayer* p) {
  if (p->fileName[0] == 0) return kMediaCannotRender;
  if (p->graph == nullptr) return kMediaGraphMissing;
  WCHAR name[kMediaTextBytes + 1];
  size_t n = mbstowcs(name, p->fileName, kMediaTextBytes);
  name[n] = 0;
  bool rendered = false;
  // For codec 2, filterLookup picks the route: above 0 goes straight to the lookup, -1 tries
  // RenderFile first and the lookup after a failure, 0 uses RenderFile alone. Other codecs use
  // RenderFile whatever the value.
  if (!(p->codecNumber == 2 && p->filterLookup > 0)) {
    HRESULT hr = p->graph->lpVtbl->RenderFile(p->graph, name, nullptr);
    rendered = SUCCEEDED(hr);
    // A partial render means some stream was left out, so volume control is treated as missing and
    // ApplyVolume returns kMediaNoVolumeControl.
    p->noVolumeControl = !rendered || hr == VFW_S_PARTIAL_RENDER;
  }
  if (!rendered && p->codecNumber == 2 && p->filterLookup != 0 && RenderByCodecFilter(p, name)) {
    p->noVolumeControl = 0;
    // Remembered for this player: with -1, the first play fails in RenderFile and succeeds here,
    // and the next build skips RenderFile.
    p->filterLookup = 1;
    rendered = true;
  }
  if (!rendered) {
    // A failed render can leave filters behind, so the graph is replaced by an empty one and the
    // player can be tried again.
    GraphRelease(p);
    CreateGraph(p);
    return kMediaCannotRender;
  }
  return AcquireInterfaces(p);
}

// ---- Construction -------------------------------------------------------------------------
void MediaPlayerConstruct(MediaPlayer* p, const char* path, int repeatCount) {
  *p = MediaPlayer{};
  p->filterLookup = ConfigGetIntDefault("WinMobFindDSFilterByCodec", -1);
  p->noVolumeControl = 1;
  MediaTempName(p->tempBase, "", "MediaBuffer");
  SoundOutputGetVolume();
  if (path != nullptr) {
    size_t i = 0;
    // A longer path is cut to 127 characters. A null or empty one leaves the name empty, which
    // BuildGraph refuses with kMediaCannotRender.
    for (; path[i] != 0 && i < kMediaTextBytes - 1; ++i) p->fileName[i] = path[i];
    p->fileName[i] = 0;
  }
  // A request for 0 plays means endless, stored as -1, the value MediaPoll tests for.
  p->repeatCount = repeatCount == 0 ? -1 : repeatCount;
  // Must come after MediaTempName, because the search pattern is built from tempBase.
  MediaTempFilesDelete(p);
}

uint32_t CodecNumberOf(int audioCodec) {
  static const uint32_t kNumbers[] = {0, 1, 2, 3, 4, 8};  // Audio codecs 1-5 (QCP is 8)
  // Identifier 2 gives 2 and 5 gives 8; 0, 6 or a negative value gives 0, which has no
  // filter-lookup entry.
  return audioCodec >= 1 && audioCodec <= 5 ? kNumbers[audioCodec] : 0;
}

MediaPlayer* Install(MediaPlayer* p, int* status) {
  // The player becomes current even when CreateGraph fails, so callers must look at status and not
  // just the pointer. A previous player is only overwritten here, not deleted; it has to be gone
  // before.
  host_state.current = p;
  *status = p->ops->CreateGraph(p);
  return p;
}

}  // namespace

MediaHostState* MediaHostStateGet() { return &host_state; }

// The graph's windows may take the keyboard focus; the application's window keeps it.
void MediaFocusRestore() {
  // The window can be null before it is created or after it is destroyed. Asking for the focus
  // first avoids needless focus messages, as nearly every operation ends here.
  HWND main = MainWindow();
  if (main != nullptr && GetFocus() != main) SetFocus(main);
}

void MediaTempName(char out[kMediaTextBytes], const char* prefix, const char* suffix) {
  size_t at = 0;
  for (; prefix[at] != 0 && at < kMediaTextBytes - 1; ++at) out[at] = prefix[at];
  size_t suffix_length = 0;
  while (suffix[suffix_length] != 0) ++suffix_length;
  // The suffix has priority over the base name. With an empty prefix and "MediaBuffer" (11
  // characters), 127 - 11 leaves 116 characters for the base; a prefix that uses up the space
  // leaves none.
  size_t room = kMediaTextBytes - 1 - at;
  room = room > suffix_length ? room - suffix_length : 0;
  const WCHAR* base = WinceEntryStateGet()->baseName;
  for (size_t i = 0; i < room && base[i] != 0; ++i) {
    char c;
    wcstombs(&c, base + i, 1);  // Latin-1, '?' beyond it
    out[at++] = c;
  }
  for (size_t i = 0; i < suffix_length && at < kMediaTextBytes - 1; ++i) out[at++] = suffix[i];
  out[at] = 0;
}

MediaPlayer* AudioPlayerGet(const char* path, int repeatCount, int codec, int* status) {
  MediaPlayer* p = new (std::nothrow) MediaPlayer;
  if (p == nullptr) {
    *status = kMediaNoAudio;
    return nullptr;
  }
  MediaPlayerConstruct(p, path, repeatCount);
  // These fields are set after MediaPlayerConstruct because it clears the whole structure, and
  // before Install because that calls through ops.
  p->ops = &kAudioOps;
  p->kind = kMediaKindAudio;
  p->endDevice = kMediaKindAudio;
  p->endEvent = kMediaEventStopped;
  p->codecNumber = CodecNumberOf(codec);
  return Install(p, status);
}

MediaPlayer* VideoPlayerGet(const char* path, int repeatCount, int x, int y, int width, int height, int* status) {
  VideoPlayer* v = new (std::nothrow) VideoPlayer;
  if (v == nullptr) {
    *status = kMediaNoAudio;
    return nullptr;
  }
  MediaPlayerConstruct(&v->player, path, repeatCount);
  v->player.ops = &kVideoOps;
  v->player.kind = kMediaKindVideo;
  v->player.endDevice = kMediaKindVideo;
  v->player.endEvent = kMediaEventStopped;
  v->player.codecNumber = 0;
  // The rectangle fitted to the application surface.
  int surface_width = SurfaceAppWidth(), surface_height = SurfaceAppHeight();
  // On a surface 240 wide, x = 200 with width 100 would end at 300, so the video takes the full
  // width: x = 0, width = 240. A negative x alone becomes 0 and keeps its width. The height is
  // treated the same way.
  if (x < 0) x = 0;
  if (x + width > surface_width) x = 0, width = surface_width;
  if (y < 0) y = 0;
  if (y + height > surface_height) y = 0, height = surface_height;
  v->x = x, v->y = y, v->width = width, v->height = height;
  return Install(&v->player, status);
}

int MediaPlayerPlay(MediaPlayer* p) {
  int result = BuildGraph(p);
  // The video window is placed before Run, so that the first frame appears in its rectangle. The
  // kind's state word is not changed by a play; marking it is left to the caller.
  if (result == kMediaOk && p->kind == kMediaKindVideo) result = VideoWindowSetup(p);
  if (result == kMediaOk && p->control == nullptr) result = kMediaGraphMissing;
  if (result == kMediaOk) {
    ApplyVolume(p);
    if (FAILED(p->control->lpVtbl->Run(p->control)) || WaitForState(p, kMediaPlaying) != 0) result = kMediaNotStarted;
  }
  MediaFocusRestore();
  return result;
}

int64_t QueryPositionMs(MediaPlayer* p) {
  LONGLONG at = 0;
  if (p->seeking == nullptr || FAILED(p->seeking->lpVtbl->GetCurrentPosition(p->seeking, &at))) return 0;
  // From 100-nanosecond units to milliseconds: 25,000,000 becomes 2500.
  return at / 10000;
}

int ApplyVolume(MediaPlayer* p) {
  if (p->noVolumeControl) return kMediaNoVolumeControl;
  if (host_state.current == nullptr) return kMediaNoAudio;
  int v = p->kind == kMediaKindVideo ? VideoEffectiveVolume() : AudioEffectiveVolume();
  if (p->audio == nullptr) return kMediaNoAudio;
  LONG level;
  // put_Volume takes hundredths of a decibel from -10000 (silence) to 0 (full). The 0 to 256 scale
  // is mapped linearly onto that: 128 gives (0.5 - 1) * 10000 = -5000 and 64 gives -7500. The ends
  // are set exactly and values outside are clamped.
  if (v == 0) {
    level = -10000;
  } else if (v == 256) {
    level = 0;
  } else {
    double l = (static_cast<double>(v) / 256.0 - 1.0) * 10000.0;
    level = l <= -10000.0 ? -10000 : (l >= 0.0 ? 0 : static_cast<LONG>(l));
  }
  return FAILED(p->audio->lpVtbl->put_Volume(p->audio, level)) ? kMediaNoAudio : kMediaOk;
}

void DestroyCurrentPlayer() {
  MediaPlayer* p = host_state.current;
  // Cleared before the deletion, so that nothing reached from Destroy finds a player that is going
  // away.
  host_state.current = nullptr;
  if (p != nullptr) p->ops->Destroy(p);
}

void StopAndReleaseCurrent() {
  MediaPlayer* p = host_state.current;
  if (p == nullptr) return;
  if (p->ops->IsCurrentActive(p)) {
    p->ops->StopCurrent(p);
    p->ops->MarkStopped(p);
  }
  p->ops->MarkStopped(p);
  // With its graph gone, the object cannot play until CreateGraph has run on it again.
  p->ops->ReleaseGraph(p);
}

int MediaSendUnlessBusy(uint32_t device, uint32_t event) {
  // An event that arrives during another callback is dropped, not queued; the 0 tells the caller
  // so.
  if (host_state.busy) return 0;
  host_state.busy = 1;
  CallbackSendEvent(static_cast<int32_t>(device), static_cast<int32_t>(event));
  host_state.busy = 0;
  return 1;
}

void MediaEndCallbackDeliver() {
  // While busy, the queued callback stays pending and goes out on a later call, unlike an event
  // refused by MediaSendUnlessBusy.
  if (!host_state.endCallbackPending || host_state.busy) return;
  host_state.busy = 1;
  CallbackSendEvent(static_cast<int32_t>(host_state.endCallbackDevice),
                                   static_cast<int32_t>(host_state.endCallbackEvent));
  host_state.endCallbackPending = 0;
  host_state.busy = 0;
}

void MediaEventsHandle() {
  MediaPlayer* p = host_state.current;
  if (p == nullptr || p->events == nullptr) return;
  LONG code;
  LONG_PTR p1, p2;
  while (p->events != nullptr && SUCCEEDED(p->events->lpVtbl->GetEvent(p->events, &code, &p1, &p2, 0))) {
    if (FAILED(p->events->lpVtbl->FreeEventParams(p->events, code, p1, p2))) continue;
    // A filter graph keeps running after its last sample, so it is stopped here. MediaPoll then
    // finds it stopped and starts the next repeat or ends the play.
    if (code == EC_COMPLETE) {
      if (p->control != nullptr) {
        p->control->lpVtbl->Pause(p->control);
        p->control->lpVtbl->StopWhenReady(p->control);
      }
      WaitForState(p, kMediaStopped);
    } else if (code == EC_USERABORT || code == EC_ERRORABORT) {
      *StateWordOf(p) = code == EC_USERABORT ? kMediaStopped : kMediaFailed;
      // An abort queues no end-of-play callback; only the state word records it. The player is
      // freed by the next call, so the loop must be left before its condition reads p again.
      p->ops->ReleaseGraph(p);
      DestroyCurrentPlayer();
      break;
    }
  }
  MediaFocusRestore();
}

int MediaPlayerExists() { return host_state.current != nullptr; }

int SuspendForBackground() {
  MediaPlayer* p = host_state.current;
  return p == nullptr ? 0 : p->ops->SuspendForBackground(p);
}

int ResumeFromBackground() {
  MediaPlayer* p = host_state.current;
  return p == nullptr ? 0 : p->ops->ResumeFromBackground(p);
}

void ReleaseGraph() {
  if (host_state.current != nullptr) host_state.current->ops->ReleaseGraph(host_state.current);
}

void MediaPoll() {
  MediaPlayer* p = host_state.current;
  if (p == nullptr || !p->graphCreated || p->control == nullptr) return;
  // The end of a play is recognised from the graph's state rather than from an event; a failed or
  // unsettled state is left for a later poll.
  if (p->ops->QueryState(p) != kMediaStopped) return;
  if (p->repeatCount == -1 || p->repeatCount > 1) {
    // A count of 3 goes to 2 and then 1 at the first two ends, each starting another play; the
    // third end finds 1 and finishes, for three plays in all. The endless -1 is not counted down.
    if (p->repeatCount > 1) --p->repeatCount;
    LONGLONG stop = 0, start = 0;
    if (p->seeking != nullptr) {
      // The stop position is read first and written back unchanged, so that only the current
      // position moves, back to 0.
      p->seeking->lpVtbl->GetStopPosition(p->seeking, &stop);
      p->seeking->lpVtbl->SetPositions(p->seeking, &start, AM_SEEKING_AbsolutePositioning, &stop,
                                       AM_SEEKING_AbsolutePositioning);
    }
    ApplyVolume(p);
    p->control->lpVtbl->Run(p->control);
    WaitForState(p, kMediaPlaying);
  } else {
    p->repeatCount = 0;
    p->ops->MarkStopped(p);
    p->ops->PlayerStop(p);
    // Device and event are copied out while the player still exists. The callback is marked
    // pending only after the player is deleted, so when the pump delivers it the finished player
    // is no longer current.
    host_state.endCallbackDevice = p->endDevice;
    host_state.endCallbackEvent = p->endEvent;
    p->ops->ReleaseGraph(p);
    DestroyCurrentPlayer();
    host_state.endCallbackPending = 1;
  }
  MediaFocusRestore();
}
