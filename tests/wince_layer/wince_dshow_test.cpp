// The scripted filter graph on the layer's clock, the filter mapper with its filters and pins,
// the video window's record, and the Imaging factory.

#include <gtest/gtest.h>
#include <sched.h>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// The value is WM_APP + 1, from the range Windows leaves to applications, so Notices() can filter
// on this one number and leave paint or system messages in the queue.
constexpr UINT kNotice = 0x8001;
// This id and the decoder's differ in the first field alone, so a lookup that ignored that field
// would hand out the wrong filter in the mapper test.
constexpr CLSID kSourceClass{0xabcdef01, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CLSID kDecoderClass{0xabcdef02, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kMp3{0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The caller owns the returned reference and must Drop it. A failed query is recorded and the test
// runs on, since a fatal ASSERT cannot be used in a function that returns a value.
template <typename I> I* Query(IGraphBuilder* graph, REFIID iid) {
  I* out = nullptr;
  EXPECT_EQ(graph->lpVtbl->QueryInterface(graph, iid, reinterpret_cast<void**>(&out)), S_OK);
  return out;
}
// The pointer comes by value, so the caller's variable still holds the old address afterwards.
// Whoever drops a fixture member before TearDown must also null it, or TearDown would release it a
// second time.
template <typename I> void Drop(I* p) {
  if (p != nullptr) p->lpVtbl->Release(p);
}

// Owns the window and the graph's interfaces. Members that stay null are skipped at the end, so a
// test may fill all of them through Open, some by hand, or none.
class WinceGraphTest : public WinceTest {
 protected:
  void SetUp() override {
    WinceTest::SetUp();
    // From here the tests count on time moving through WinceClockAdvance, which is what lets them
    // tell 499 ms from 500 ms exactly.
    WinceClockHold();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    WNDCLASSW c{};
    c.lpfnWndProc = DefWindowProcW;
    c.lpszClassName = u"graph_test";
    RegisterClassW(&c);
    window_ = CreateWindowExW(0, u"graph_test", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Each file holds just the mark of its format: "ID3" opens an MP3's tag, and "ftyp" stands at
    // offset 4 of an MP4, behind the four bytes of a box size, which dots fill here.
    WriteHostFile("song.mp3", "ID3");
    WriteHostFile("clip.mp4", "....ftyp");
  }
  // Every test of this fixture is also a leak check. The interfaces go first, then both live
  // counts must be zero, so a forgotten Release or CoTaskMemFree in a test body shows up here
  // rather than in the test's own checks.
  void TearDown() override {
    Drop(seeking_);
    Drop(events_);
    Drop(control_);
    Drop(graph_);
    EXPECT_EQ(WinceComLiveObjects(), 0);
    EXPECT_EQ(WinceComLiveTaskMemory(), 0);
    CoUninitialize();
    WinceTest::TearDown();
  }
  // A graph with the file rendered and its notify window set.
  void Open(LPCWSTR file, const WinceMediaScript& script) {
    // The script is set before RenderFile so that the graph is rendered under it.
    WinceMediaScriptFile(file, script);
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph_)), S_OK);
    // Accepts any success code, because a script may ask for one other than S_OK, such as
    // VFW_S_PARTIAL_RENDER.
    ASSERT_TRUE(SUCCEEDED(graph_->lpVtbl->RenderFile(graph_, file, nullptr)));
    control_ = Query<IMediaControl>(graph_, IID_IMediaControl);
    events_ = Query<IMediaEventEx>(graph_, IID_IMediaEventEx);
    seeking_ = Query<IMediaSeeking>(graph_, IID_IMediaSeeking);
    // The 77 comes back as the lParam of each notice, where Notices() checks it.
    ASSERT_EQ(events_->lpVtbl->SetNotifyWindow(events_, reinterpret_cast<OAHWND>(window_), kNotice, 77), S_OK);
  }
  // Removes the waiting notices and returns how many there were, so each call counts from the one
  // before. The graph's own event queue is untouched: a notice taken here still leaves its event
  // for NextEvent().
  int Notices() {
    int n = 0;
    MSG m;
    while (PeekMessageW(&m, window_, kNotice, kNotice, PM_REMOVE)) {
      EXPECT_EQ(m.lParam, 77);
      ++n;
    }
    return n;
  }
  // Folds the result into one number: the event's code, 0 when the queue is empty (E_ABORT, as the
  // timeout is 0 and nothing is waited for), or -1 for another result. EC_COMPLETE is 1, so it
  // cannot be mistaken for the empty answer.
  LONG NextEvent() {
    LONG code;
    LONG_PTR p1, p2;
    HRESULT hr = events_->lpVtbl->GetEvent(events_, &code, &p1, &p2, 0);
    return hr == S_OK ? code : (hr == E_ABORT ? 0 : -1);
  }
  // Starts from -1, which is no filter state, so a GetState that fails to write its answer cannot
  // pass for State_Stopped, which is 0.
  OAFilterState State(HRESULT* hr) {
    OAFilterState s = -1;
    *hr = control_->lpVtbl->GetState(control_, 1, &s);
    return s;
  }

  HWND window_ = nullptr;
  IGraphBuilder* graph_ = nullptr;
  IMediaControl* control_ = nullptr;
  IMediaEventEx* events_ = nullptr;
  IMediaSeeking* seeking_ = nullptr;
};

TEST_F(WinceGraphTest, RenderFileAnswersAsScripted) {
  // The rows reuse one file with a new script each time, once under another letter case. The last
  // row shows that a missing file wins over a script that says S_OK: 0x80070002 is the HRESULT
  // form of ERROR_FILE_NOT_FOUND.
  struct Row {
    const char16_t* file;
    bool scripted;
    HRESULT render, expected;
    // A partial render still counts as rendered; a refusal does not.
    bool rendered;
  } rows[] = {
      {u"\\song.mp3", true, S_OK, S_OK, true},
      {u"\\SONG.MP3", true, VFW_S_PARTIAL_RENDER, VFW_S_PARTIAL_RENDER, true},
      {u"\\song.mp3", true, VFW_E_CANNOT_RENDER, VFW_E_CANNOT_RENDER, false},
      {u"\\clip.xyz", false, S_OK, VFW_E_UNSUPPORTED_STREAM, false},  // no media kind
      {u"\\gone.mp3", true, S_OK, static_cast<HRESULT>(0x80070002u), false},
  };
  WriteHostFile("clip.xyz", "....");
  for (const Row& r : rows) {
    WinceMediaScript script;
    script.render = r.render;
    if (r.scripted) WinceMediaScriptFile(r.file, script);
    IGraphBuilder* g = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&g)), S_OK);
    // The distance from the start of the array is the row's index, which names the failing row in
    // the output.
    EXPECT_EQ(g->lpVtbl->RenderFile(g, r.file, nullptr), r.expected) << static_cast<int>(&r - rows);
    EXPECT_EQ(WinceMediaGraph().rendered, r.rendered) << static_cast<int>(&r - rows);
    g->lpVtbl->Release(g);
  }
  // Graphs are counted when made, so the three whose render failed are included.
  EXPECT_EQ(WinceMediaGraph().made, 5);
}

// An MP4 file's boxes as far as its picture size: a media box to step over, then the movie
// box holding a track whose header (version 0) states width x height.
std::string Mp4(int width, int height) {
  // MP4 numbers are big-endian. Each cast keeps the low eight bits, so 92 becomes the bytes 00 00
  // 00 5C.
  auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  std::string tkhd(84, '\0');
  // Width and height are the last eight bytes of the 84-byte header body, hence offset 76. Both
  // are 16.16 fixed point, so 320 is stored as 0x01400000.
  tkhd.replace(76, 8, be(uint32_t(width) << 16) + be(uint32_t(height) << 16));
  // A box's size includes its own eight bytes of size and name: the track header is 8 + 84 = 92
  // bytes, and the track around it 8 + 92 = 100.
  std::string trak = be(8 + 8 + 84) + "trak" + be(8 + 84) + "tkhd" + tkhd;
  // The first box is 4 + 8 + 4 = 16 bytes and the media box 8 + 16 = 24. A reader must skip by
  // these sizes to reach the movie box, whose size is 8 + 100 = 108.
  return be(16) + "ftypisom" + be(0) + be(24) + "mdat" + std::string(16, '\x55') + be(8 + uint32_t(trak.size())) +
         "moov" + trak;
}

TEST_F(WinceGraphTest, AFileWithoutAScriptPlaysAsTheDefaultsOfItsKind) {
  // In order: the play time of an audio file, that of a video file, then the picture size used
  // when the file states none. The rows below expect exactly these numbers.
  WinceMediaSetDefaults(WinceMediaDefaults{700, 1500, 176, 144});
  WriteHostFile("wide.mp4", Mp4(320, 180));
  WriteHostFile("plain.3gp", "....ftyp3gp4");
  struct Row {
    const char16_t* file;
    uint32_t plays_ms;
    bool video;
    LONG width, height;
  } rows[] = {
      {u"\\song.mp3", 700, false, 0, 0},
      {u"\\wide.mp4", 1500, true, 320, 180},   // the size its track header states
      {u"\\PLAIN.3GP", 1500, true, 176, 144},  // none stated: the defaults' size
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(&r - rows));
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph_)), S_OK);
    ASSERT_EQ(graph_->lpVtbl->RenderFile(graph_, r.file, nullptr), S_OK);
    control_ = Query<IMediaControl>(graph_, IID_IMediaControl);
    events_ = Query<IMediaEventEx>(graph_, IID_IMediaEventEx);
    IVideoWindow* video = nullptr;
    // Asked directly instead of through Query, because for the audio row the refusal is the
    // expected answer and must not be recorded as a failure.
    EXPECT_EQ(graph_->lpVtbl->QueryInterface(graph_, IID_IVideoWindow, reinterpret_cast<void**>(&video)) == S_OK,
              r.video);
    if (video != nullptr) {
      LONG w = 0, h = 0;
      EXPECT_EQ(video->lpVtbl->get_Width(video, &w), S_OK);
      EXPECT_EQ(video->lpVtbl->get_Height(video, &h), S_OK);
      EXPECT_EQ(w, r.width);
      EXPECT_EQ(h, r.height);
      video->lpVtbl->Release(video);
    }
    ASSERT_EQ(control_->lpVtbl->Run(control_), S_OK);
    // One millisecond short of the end must give no event and the next millisecond must give it,
    // which pins the play time exactly instead of merely bounding it.
    WinceClockAdvance(r.plays_ms - 1);
    EXPECT_EQ(NextEvent(), 0);
    WinceClockAdvance(1);
    EXPECT_EQ(NextEvent(), EC_COMPLETE);
    Drop(events_);
    Drop(control_);
    Drop(graph_);
    // Nulled because an ASSERT that ends the test early still runs TearDown, which would otherwise
    // release these again.
    events_ = nullptr, control_ = nullptr, graph_ = nullptr;
  }
  // A file of no media kind still fails, a missing one as missing.
  WriteHostFile("notes.txt", "text");
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph_)), S_OK);
  // Both failing renders go to the same graph, so the first refusal must not colour the second
  // answer.
  EXPECT_EQ(graph_->lpVtbl->RenderFile(graph_, u"\\notes.txt", nullptr), VFW_E_UNSUPPORTED_STREAM);
  EXPECT_EQ(graph_->lpVtbl->RenderFile(graph_, u"\\gone.mp3", nullptr), static_cast<HRESULT>(0x80070002u));
}

TEST_F(WinceGraphTest, PassingTheDurationQueuesCompleteAndPostsTheNotice) {
  WinceMediaScript script;
  script.duration_ms = 500;
  Open(u"\\song.mp3", script);
  ASSERT_EQ(control_->lpVtbl->Run(control_), S_OK);
  WinceClockAdvance(499);
  EXPECT_EQ(Notices(), 0);
  EXPECT_EQ(NextEvent(), 0) << "nothing yet: E_ABORT";
  WinceClockAdvance(1);
  EXPECT_EQ(Notices(), 1);
  // The event is still there after its notice was removed: the message merely announces it, and
  // GetEvent is what takes it.
  EXPECT_EQ(NextEvent(), EC_COMPLETE);
  EXPECT_EQ(NextEvent(), 0);
  WinceClockAdvance(1000);
  EXPECT_EQ(Notices(), 0) << "completion comes once per play";
  LONGLONG at = -1;
  ASSERT_EQ(seeking_->lpVtbl->GetCurrentPosition(seeking_, &at), S_OK);
  // Media time is in units of 100 ns, so 1 ms is 10000 of them and the 500 ms play ends at
  // 5000000. The extra 1000 ms of clock add nothing.
  EXPECT_EQ(at, 500 * 10000) << "media time stops at the end";
  EXPECT_EQ(WinceMediaGraph().state, State_Running) << "the graph does not stop itself";
}

// GetMessageW waits for a running graph's end like for a timer: a timed waiter of the clock.
TEST_F(WinceGraphTest, GetMessageWakesForTheGraphsNotice) {
  WinceMediaScript script;
  script.duration_ms = 100;
  Open(u"\\song.mp3", script);
  control_->lpVtbl->Run(control_);
  // Static because a lambda without captures is needed to convert to a thread function, and such a
  // lambda can still reach static variables. It is cleared by hand since it would keep its value
  // if the test ran twice in one process.
  static bool saw_waiter;
  saw_waiter = false;
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
    // The clock moves only after the main thread is seen waiting on it. Advancing earlier could
    // post the notice before GetMessageW blocks, and the test would pass without any timed wait.
    saw_waiter = AwaitWaiters(1, "the player's timed wait");
    WinceClockAdvance(100);
    return 0;
  }, nullptr, 0, nullptr);
  MSG m;
  EXPECT_EQ(GetMessageW(&m, window_, kNotice, kNotice), TRUE);
  EXPECT_EQ(m.message, kNotice);
  // The thread must have ended before its result is read and before the fixture is torn down.
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_TRUE(saw_waiter) << "the wait was timed by the graph's end";
}

TEST_F(WinceGraphTest, PauseHoldsMediaTimeAndSetPositionsRewinds) {
  WinceMediaScript script;
  script.duration_ms = 300;
  Open(u"\\song.mp3", script);
  control_->lpVtbl->Run(control_);
  WinceClockAdvance(100);
  control_->lpVtbl->Pause(control_);
  WinceClockAdvance(1000);
  // The 1000 ms spent paused do not count: 100 ms played before the pause and the 200 ms after it
  // make up the 300 ms duration.
  EXPECT_EQ(WinceMediaGraph().position_ms, 100u);
  EXPECT_EQ(Notices(), 0);
  control_->lpVtbl->Run(control_);
  WinceClockAdvance(200);
  EXPECT_EQ(NextEvent(), EC_COMPLETE);
  control_->lpVtbl->StopWhenReady(control_);
  LONGLONG stop = 0, zero = 0;
  ASSERT_EQ(seeking_->lpVtbl->GetStopPosition(seeking_, &stop), S_OK);
  EXPECT_EQ(stop, 300 * 10000);
  // The position is set to zero and the stop position is written back as it was read, so the
  // second play runs the full 300 ms again.
  ASSERT_EQ(seeking_->lpVtbl->SetPositions(seeking_, &zero, AM_SEEKING_AbsolutePositioning, &stop,
                                            AM_SEEKING_AbsolutePositioning), S_OK);
  EXPECT_EQ(WinceMediaGraph().position_ms, 0u);
  control_->lpVtbl->Run(control_);
  WinceClockAdvance(299);
  EXPECT_EQ(NextEvent(), 0);
  WinceClockAdvance(1);
  EXPECT_EQ(NextEvent(), EC_COMPLETE) << "a rewind arms completion again";
  // Two, because the first play's notice was never removed: the earlier call to Notices() came
  // before that play ended.
  EXPECT_EQ(Notices(), 2);
}

TEST_F(WinceGraphTest, GetStateAnswersBetweenStatesAsOftenAsScripted) {
  WinceMediaScript script;
  // After each change of state the first two GetState calls answer "intermediate" and the third
  // settles. The state reported meanwhile is already the new one, and Pause starts the count
  // afresh.
  script.between_states = 2;
  script.cant_cue = true;
  Open(u"\\song.mp3", script);
  HRESULT hr;
  control_->lpVtbl->Run(control_);
  EXPECT_EQ(State(&hr), State_Running);
  EXPECT_EQ(hr, VFW_S_STATE_INTERMEDIATE);
  State(&hr);
  EXPECT_EQ(hr, VFW_S_STATE_INTERMEDIATE);
  EXPECT_EQ(State(&hr), State_Running);
  EXPECT_EQ(hr, S_OK);
  control_->lpVtbl->Pause(control_);
  State(&hr);
  State(&hr);
  EXPECT_EQ(State(&hr), State_Paused);
  EXPECT_EQ(hr, VFW_S_CANT_CUE) << "a paused graph that cannot cue says so once settled";
  // The forced failure replaces even the settled answer of a graph that has nothing left to wait
  // for.
  WinceFailCall("IMediaControl::GetState", 1, static_cast<DWORD>(E_UNEXPECTED));
  State(&hr);
  EXPECT_EQ(hr, E_UNEXPECTED);
}

TEST_F(WinceGraphTest, AbortsComeAtTheirMediaTime) {
  // The braces give both codes the type LONG, which the initializer list and the comparison with
  // NextEvent() share.
  for (LONG abort : {LONG{EC_USERABORT}, LONG{EC_ERRORABORT}}) {
    WinceMediaScript script;
    script.abort_at_ms = 50;
    script.abort_event = abort;
    Open(u"\\song.mp3", script);
    control_->lpVtbl->Run(control_);
    WinceClockAdvance(49);
    EXPECT_EQ(NextEvent(), 0);
    WinceClockAdvance(1);
    EXPECT_EQ(Notices(), 1);
    EXPECT_EQ(NextEvent(), abort);
    // Open overwrites the members without releasing them, so the first round's graph must be let
    // go here before the second is made.
    Drop(seeking_), Drop(events_), Drop(control_), Drop(graph_);
    seeking_ = nullptr, events_ = nullptr, control_ = nullptr, graph_ = nullptr;
  }
}

TEST_F(WinceGraphTest, VolumeAndTimeFormatAreRecorded) {
  WinceMediaScript script;
  script.media_time = false;
  Open(u"\\song.mp3", script);
  IBasicAudio* audio = Query<IBasicAudio>(graph_, IID_IBasicAudio);
  // Real volumes run from -10000 to 0, so 1 can stand for "never set". For the same reason
  // put_Volume refuses 1 below, and the recorded -2500 stays.
  EXPECT_EQ(WinceMediaGraph().volume, 1) << "no put_Volume yet";
  EXPECT_EQ(audio->lpVtbl->put_Volume(audio, -2500), S_OK);
  EXPECT_EQ(audio->lpVtbl->put_Volume(audio, 1), E_INVALIDARG);
  EXPECT_EQ(WinceMediaGraph().volume, -2500);
  // S_FALSE is a success code, so the test compares exactly; a check with FAILED would take it for
  // a yes.
  EXPECT_EQ(seeking_->lpVtbl->IsFormatSupported(seeking_, &TIME_FORMAT_MEDIA_TIME), S_FALSE);
  EXPECT_FALSE(WinceMediaGraph().media_time_set);
  IVideoWindow* video = nullptr;
  EXPECT_EQ(graph_->lpVtbl->QueryInterface(graph_, IID_IVideoWindow, reinterpret_cast<void**>(&video)),
            E_NOINTERFACE) << "an audio file has no video renderer";
  Drop(audio);
}

TEST_F(WinceGraphTest, TheVideoWindowRecordsWhatItIsTold) {
  WinceMediaScript script;
  script.video = true;
  Open(u"\\clip.mp4", script);
  IVideoWindow* v = Query<IVideoWindow>(graph_, IID_IVideoWindow);
  ASSERT_NE(v, nullptr);
  LONG style = 0;
  ASSERT_EQ(v->lpVtbl->get_WindowStyle(v, &style), S_OK);
  v->lpVtbl->put_Owner(v, reinterpret_cast<OAHWND>(window_));
  // The new bits are added to the style read first, so that those already set survive.
  v->lpVtbl->put_WindowStyle(v, style | 0x50000000);
  v->lpVtbl->SetWindowPosition(v, 20, 30, 200, 160);
  v->lpVtbl->put_MessageDrain(v, reinterpret_cast<OAHWND>(window_));
  v->lpVtbl->put_Visible(v, OATRUE);
  WinceVideoWindowFacts w = WinceMediaVideoWindow();
  EXPECT_EQ(w.owner, window_);
  EXPECT_EQ(w.drain, window_);
  EXPECT_EQ(w.style, style | 0x50000000);
  EXPECT_EQ(w.visible, OATRUE);
  // The window is moved from outside the interface. The getters must then report this place and
  // not the 20, 30, 200, 160 given to SetWindowPosition.
  WinceMediaVideoWindowMove(300, 5, 40, 50);
  LONG left, top, width, height;
  v->lpVtbl->get_Left(v, &left), v->lpVtbl->get_Top(v, &top);
  v->lpVtbl->get_Width(v, &width), v->lpVtbl->get_Height(v, &height);
  EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{300, 5, 40, 50}));
  Drop(v);
}

TEST_F(WinceGraphTest, TheMapperFindsSourceFiltersWhosePinsRender) {
  WinceMediaForgetFilters();  // only the test's filters
  WinceMediaRegisterFilter(kDecoderClass, MEDIATYPE_Audio, kMp3, false);
  WinceMediaRegisterFilter(kSourceClass, MEDIATYPE_Audio, kMp3, true);
  // Matches by major type but has another subtype, so it must not turn up in the search for kMp3.
  WinceMediaRegisterFilter(CLSID{7, 7, 7, {}}, MEDIATYPE_Audio, GUID{9, 9, 9, {}}, true);
  WinceMediaScript script;
  // Rendering by file name is scripted to fail while rendering from a pin works, so the graph can
  // end up rendered solely by the path through the source filter.
  script.render = VFW_E_CANNOT_RENDER;
  script.pin_render = S_OK;
  WinceMediaScriptFile(u"\\song.mp3", script);
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph_)), S_OK);
  IFilterMapper* mapper = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                             reinterpret_cast<void**>(&mapper)), S_OK);
  IEnumRegFilters* list = nullptr;
  ASSERT_EQ(mapper->lpVtbl->EnumMatchingFilters(mapper, &list, 0, FALSE, GUID_NULL, GUID_NULL, FALSE, TRUE,
                                                MEDIATYPE_Audio, kMp3), S_OK);
  std::vector<CLSID> found;
  REGFILTER* r = nullptr;
  ULONG got = 0;
  // Entries are fetched one at a time, and each is a block the caller must free. TearDown's count
  // of task memory would expose one left over.
  while (list->lpVtbl->Next(list, 1, &r, &got) == S_OK && got == 1) {
    found.push_back(r->Clsid);
    EXPECT_EQ(r->Name[0], u'L') << "the name lies in the same block";
    CoTaskMemFree(r);
  }
  ASSERT_EQ(found.size(), 2u);
  // The order is that of registration. Being a file source plays no part in the match, which is
  // why the decoder is found too and the code below has to ask each filter.
  EXPECT_TRUE(found[0] == kDecoderClass && found[1] == kSourceClass);
  // The decoder is no file source; the source filter is.
  IBaseFilter* decoder = nullptr;
  ASSERT_EQ(CoCreateInstance(kDecoderClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&decoder)), S_OK);
  IFileSourceFilter* source = nullptr;
  EXPECT_EQ(decoder->lpVtbl->QueryInterface(decoder, IID_IFileSourceFilter, reinterpret_cast<void**>(&source)),
            E_NOINTERFACE);
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(CoCreateInstance(kSourceClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&filter)), S_OK);
  ASSERT_EQ(filter->lpVtbl->QueryInterface(filter, IID_IFileSourceFilter, reinterpret_cast<void**>(&source)), S_OK);
  ASSERT_EQ(source->lpVtbl->Load(source, u"\\song.mp3", nullptr), S_OK);
  ASSERT_EQ(graph_->lpVtbl->AddFilter(graph_, filter, nullptr), S_OK);
  IEnumPins* pins = nullptr;
  ASSERT_EQ(filter->lpVtbl->EnumPins(filter, &pins), S_OK);
  IPin* pin[2] = {nullptr, nullptr};
  // S_OK here means both pins were delivered. The input pin comes first, so the one to render is
  // the second.
  ASSERT_EQ(pins->lpVtbl->Next(pins, 2, pin, &got), S_OK);
  PIN_DIRECTION d0, d1;
  pin[0]->lpVtbl->QueryDirection(pin[0], &d0);
  pin[1]->lpVtbl->QueryDirection(pin[1], &d1);
  EXPECT_EQ(d0, PINDIR_INPUT);
  EXPECT_EQ(d1, PINDIR_OUTPUT);
  EXPECT_EQ(graph_->lpVtbl->Render(graph_, pin[1]), S_OK);
  EXPECT_TRUE(WinceMediaGraph().rendered);
  EXPECT_EQ(WinceMediaGraph().filters, 1);
  for (IPin* p : pin) Drop(p);
  // Everything but the graph is released. The two objects left prove that AddFilter took its own
  // reference, and releasing the graph must then free the filter with it.
  Drop(pins), Drop(source), Drop(filter), Drop(decoder), Drop(list), Drop(mapper);
  EXPECT_EQ(WinceComLiveObjects(), 2) << "the graph, and the filter it holds";
  Drop(graph_);
  graph_ = nullptr;
  EXPECT_EQ(WinceComLiveObjects(), 0);
}

TEST_F(WinceGraphTest, ImagesDecodeOnlyFromAJpegStart) {
  // The two files share an extension and differ in their first bytes, so it is the content that
  // decides.
  WriteHostFile("still.jpg", std::string("\xFF\xD8\xFF\xE0", 4));
  WriteHostFile("fake.jpg", "GIF89a");
  IImagingFactory* factory = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                             reinterpret_cast<void**>(&factory)), S_OK);
  // Starts as a value that is not null, so the check after the failed call proves that the failure
  // cleared it.
  IImage* image = reinterpret_cast<IImage*>(1);
  EXPECT_TRUE(FAILED(factory->lpVtbl->CreateImageFromFile(factory, u"\\fake.jpg", &image)));
  EXPECT_EQ(image, nullptr);
  EXPECT_TRUE(FAILED(factory->lpVtbl->CreateImageFromFile(factory, u"\\none.jpg", &image)));
  ASSERT_EQ(factory->lpVtbl->CreateImageFromFile(factory, u"\\still.jpg", &image), S_OK);
  RECT to{1, 2, 30, 40};
  HDC dc = GetDC(window_);
  // Neither a null DC nor an unknown one may add a record: the count below is 1 after three calls.
  EXPECT_EQ(image->lpVtbl->Draw(image, nullptr, &to, nullptr), E_INVALIDARG);
  EXPECT_EQ(image->lpVtbl->Draw(image, reinterpret_cast<HDC>(0x1234), &to, nullptr), E_INVALIDARG) << "no such DC";
  EXPECT_EQ(image->lpVtbl->Draw(image, dc, &to, nullptr), S_OK);
  ASSERT_EQ(WinceImageDrawCount(), 1);
  WinceImageDraw d = WinceImageDrawAt(0);
  EXPECT_EQ(d.dc, dc);
  EXPECT_EQ((std::vector<LONG>{d.destination.left, d.destination.top, d.destination.right, d.destination.bottom}),
            (std::vector<LONG>{1, 2, 30, 40}));
  // No source rectangle was given, so the draw is recorded as covering the whole image.
  EXPECT_TRUE(d.whole);
  EXPECT_EQ(std::u16string(d.file), u"\\still.jpg");
  ReleaseDC(window_, dc);
  Drop(image), Drop(factory);
}

TEST_F(WinceGraphTest, InvalidateRectIsRecordedAndPaintsUntilValidated) {
  RECT r{1, 2, 3, 4};
  EXPECT_TRUE(InvalidateRect(window_, &r, FALSE));
  EXPECT_TRUE(InvalidateRect(window_, nullptr, TRUE));
  // An unknown window must leave no record either, which is why two invalidations are expected
  // after three calls.
  EXPECT_FALSE(InvalidateRect(reinterpret_cast<HWND>(0x999), nullptr, FALSE));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
  ASSERT_EQ(WinceInvalidationCount(), 2);
  WinceInvalidation a = WinceInvalidationAt(0), b = WinceInvalidationAt(1);
  EXPECT_EQ(a.window, window_);
  EXPECT_EQ((std::vector<LONG>{a.rect.left, a.rect.top, a.rect.right, a.rect.bottom}), (std::vector<LONG>{1, 2, 3, 4}));
  EXPECT_FALSE(a.whole);
  EXPECT_TRUE(b.whole);
  EXPECT_EQ(b.erase, TRUE);
  MSG m;
  // WM_PAINT is not a queued message but is produced as long as the window is invalid. PM_REMOVE
  // therefore does not use it up, and a loop that never validates keeps getting it.
  for (int fetch = 0; fetch < 3; ++fetch) {
    ASSERT_TRUE(PeekMessageW(&m, window_, WM_PAINT, WM_PAINT, PM_REMOVE)) << "still invalid at fetch " << fetch;
    EXPECT_EQ(m.hwnd, window_);
  }
  EXPECT_TRUE(ValidateRect(window_, nullptr));
  EXPECT_FALSE(PeekMessageW(&m, window_, WM_PAINT, WM_PAINT, PM_REMOVE)) << "validated";
  InvalidateRect(window_, nullptr, FALSE);
  EXPECT_TRUE(PeekMessageW(&m, window_, WM_PAINT, WM_PAINT, PM_REMOVE)) << "the next invalidation paints again";
}

TEST_F(WinceGraphTest, BeginPaintValidatesTheUpdateRegion) {
  RECT a{5, 5, 10, 10}, b{0, 8, 7, 20};  // b reaches past the 10 x 10 client area
  InvalidateRect(window_, &a, FALSE);
  InvalidateRect(window_, &b, TRUE);
  PAINTSTRUCT paint;
  int objects = WinceGdiObjects();
  HDC dc = BeginPaint(window_, &paint);
  EXPECT_NE(dc, nullptr);
  EXPECT_EQ(paint.hdc, dc);
  EXPECT_EQ(WinceGdiObjects(), objects + 1) << "a window DC";
  // Taking the outermost edges of both rectangles gives 0, 5, 10, 20. The client area then cuts
  // the bottom from 20 to 10.
  EXPECT_EQ((std::vector<LONG>{paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom}),
            (std::vector<LONG>{0, 5, 10, 10})) << "the bounds of both, in the client area";
  // One invalidation that asks for erasing is enough: the first said FALSE and the second TRUE.
  EXPECT_EQ(paint.fErase, TRUE);
  EXPECT_TRUE(EndPaint(window_, &paint));
  EXPECT_EQ(WinceGdiObjects(), objects) << "given back by EndPaint";
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, window_, WM_PAINT, WM_PAINT, PM_REMOVE)) << "validated: no paint waits";
  // Painting a valid window still works and yields an empty rectangle, so EndPaint must still be
  // called to match it.
  BeginPaint(window_, &paint);
  EXPECT_EQ(paint.rcPaint.right, 0) << "nothing left to paint";
  EndPaint(window_, &paint);
  EXPECT_EQ(BeginPaint(reinterpret_cast<HWND>(0x999), &paint), nullptr);
}

TEST_F(WinceGraphTest, TheTempFolderExistsAndReadOnlyFilesResistDeletion) {
  WCHAR path[MAX_PATH];
  // Success and failure count differently: "\Temp\" is 6 units, reported without the terminator
  // when it fits, but 7 with the terminator when the buffer is too small.
  EXPECT_EQ(GetTempPathW(3, path), 7u) << "too small: the units needed";
  ASSERT_EQ(GetTempPathW(MAX_PATH, path), 6u);
  EXPECT_EQ(std::u16string(path), u"\\Temp\\");
  EXPECT_EQ(GetFileAttributesW(u"\\Temp"), DWORD{FILE_ATTRIBUTE_DIRECTORY});
  WriteHostFile("Temp/x.bin", "x");
  ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\x.bin", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(DeleteFileW(u"\\Temp\\x.bin"));
  // Deletion works again as soon as the attribute is gone, so it was the attribute and nothing
  // else that stopped it.
  ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\x.bin", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(u"\\Temp\\x.bin"));
  EXPECT_FALSE(SetFileAttributesW(u"\\Temp\\x.bin", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
}

}  // namespace
