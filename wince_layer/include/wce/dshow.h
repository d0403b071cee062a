// DirectShow's filter graph as loader_wince drives it, in the C binding: the graph manager
// (IGraphBuilder, IMediaControl, IMediaEventEx, IMediaSeeking, IBasicAudio, IVideoWindow),
// the filter mapper with its enumerators, filters, pins and the file source. Included from the
// end of wince_api.h, after wce/com.h.
#pragma once

namespace wce {

// Gives C++ code the DirectShow interfaces as plain tables of function pointers, each taking its
// object explicitly as self. An interface's entries are kept in a macro that begins with its
// base's entries, IUnknown's or IDispatch's, and WCE_INTERFACE is then handed the name and that
// list. The entry order is the binary contract with the objects behind the pointers, so entries
// must not be moved, dropped or inserted. The class ids name the objects to create and the
// interface ids the tables to ask them for; a graph is built through IGraphBuilder, while running,
// events, seeking, volume and the video window are reached by further queries on the same graph
// manager. Filters can also be looked up through the mapper, then added to the graph and joined
// pin to pin.
typedef LONG_PTR OAHWND;
// An event handle carried in an integer of pointer size. GetEventHandle writes it, and it has to
// be cast to HANDLE before a wait. The handle stays the graph manager's, so the caller must not
// close it.
typedef LONG_PTR OAEVENT;
// Holds a FILTER_STATE value as the LONG that IMediaControl's GetState writes. IBaseFilter's
// GetState writes a FILTER_STATE itself, so the two pointer types cannot be exchanged without a
// cast.
typedef LONG OAFilterState;
// A time in seconds as a floating-point number, not in the integer units of REFERENCE_TIME; going
// from one to the other takes a factor of 10,000,000.
typedef double REFTIME;
// One second is 10,000,000 units, so the 64 bits are needed: a 32-bit LONG would overflow after
// about 214 seconds. Multiply milliseconds by 10,000 in 64-bit arithmetic, not after a 32-bit
// product has already wrapped.
typedef LONGLONG REFERENCE_TIME;  // 100 ns units
// Incomplete here, which is enough because the methods take it by pointer only. Code that sees
// just this declaration can pass such a pointer on or give null, but cannot create a record or
// read its fields.
struct AM_MEDIA_TYPE;
// Named only in SetSyncSource and GetSyncSource of a filter. A null clock there makes the filter
// work without a reference clock, as fast as its data comes.
struct IReferenceClock;
// Needed ahead of IGraphBuilder, whose EnumFilters hands one out; without the name the method list
// would not compile.
struct IEnumFilters;
// Handed out by a pin's EnumMediaTypes and used by pointer only.
struct IEnumMediaTypes;
// The graph as a filter sees it in JoinFilterGraph. IGraphBuilder begins with this interface's
// methods, but the two are unrelated types to the compiler, so passing one for the other takes a
// cast.
struct IFilterGraph;
// Declared early because the filter mapper's EnumMatchingFilters names it before its own method
// list appears.
struct IEnumRegFilters;
// Declared early for IBaseFilter's EnumPins, which comes before the enumerator's own method list.
struct IEnumPins;
// Used by IGraphBuilder and IEnumPins long before its methods are listed, hence the early name.
struct IPin;
// Used by IGraphBuilder's AddFilter, FindFilterByName and AddSourceFilter before its methods are
// listed.
struct IBaseFilter;

// The class to create for a graph manager. Being inline constexpr, each id in this group is one
// object for the whole program, so its address can be passed without a definition in a source
// file. It differs from the mapper's class id below in a single digit, ebb3 against ebb2, so a
// slip creates the wrong object.
inline constexpr CLSID CLSID_FilterGraph{0xe436ebb3, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// The class to create for a filter mapper; ask it for IID_IFilterMapper, not for one of the
// graph's interfaces.
inline constexpr CLSID CLSID_FilterMapper{0xe436ebb2, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// The interface to ask for when the graph manager is created. Apart from IID_IMediaSeeking, the
// interface ids here share everything but the low byte of the first number (a9 here, b1 for
// IMediaControl), so a mistyped byte can name another real interface whose table does not fit the
// pointer's type.
inline constexpr IID IID_IGraphBuilder{0x56a868a9, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// Queried from the graph manager to run, pause and stop the whole graph; the single filters need
// not be driven by hand.
inline constexpr IID IID_IMediaControl{0x56a868b1, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// The id of the extended interface. Plain IMediaEvent has an id of its own and a table that ends
// before SetNotifyWindow, SetNotifyFlags and GetNotifyFlags, so it must not be used with the type
// declared here.
inline constexpr IID IID_IMediaEventEx{0x56a868c0, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// From another family than its neighbours: every part differs, so it cannot be derived from them
// by changing a byte.
inline constexpr IID IID_IMediaSeeking{0x36b73880, 0xc2c8, 0x11cf, {0x8b, 0x46, 0x00, 0x80, 0x5f, 0x6c, 0xef, 0x60}};
// Volume is set in hundredths of a decibel, from -10000 (silence) to 0 (full), not as a
// percentage: -600 is 6 dB down, about half the amplitude.
inline constexpr IID IID_IBasicAudio{0x56a868b3, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// Queried from the graph manager to place the video in a window of the program. Its yes-or-no
// arguments are LONGs that take OATRUE or OAFALSE.
inline constexpr IID IID_IVideoWindow{0x56a868b4, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// The mapper interface that answers a search with REGFILTER records, that is with class ids and
// names and not with live filters; a filter found has still to be created.
inline constexpr IID IID_IFilterMapper{0x56a868a3, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// The enumerator normally comes straight from EnumMatchingFilters, already typed, so this id
// matters only for a query.
inline constexpr IID IID_IEnumRegFilters{0x56a868a4, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// The interface to ask for when a filter is created from a class id, since AddFilter takes an
// IBaseFilter.
inline constexpr IID IID_IBaseFilter{0x56a86895, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// Normally obtained through a filter's EnumPins. Pins that its Next hands out carry a reference
// each, which the caller releases.
inline constexpr IID IID_IEnumPins{0x56a86892, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// A pin is reached through its filter, by EnumPins or FindPin, and is not created on its own.
inline constexpr IID IID_IPin{0x56a86891, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// Queried from a source filter to give it its file through Load; a filter that does not read files
// refuses the query.
inline constexpr IID IID_IFileSourceFilter{0x56a868a6, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// The time format in which IMediaSeeking's positions and durations are in 100 ns units: 90 seconds
// is 900,000,000. Under another format the same LONGLONGs count something else, so check or set
// the format before doing arithmetic on them.
inline constexpr GUID TIME_FORMAT_MEDIA_TIME{0x7b785574, 0x8c82, 0x11cf, {0xbc, 0x0c, 0x00, 0xaa, 0x00, 0xac, 0x74, 0xf6}};
// A major media type, as EnumMatchingFilters takes it for in_major or out_major to narrow the
// search to filters that handle sound.
inline constexpr GUID MEDIATYPE_Audio{0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The VFW_S_ values are positive and so count as success, while the VFW_E_ values have the top bit
// set and are negative. A test for failure alone therefore lets the first three pass unnoticed;
// compare with them by name where they matter. The casts are needed because a constant such as
// 0x80040216 does not fit a signed 32-bit value and would be refused as a narrowing initialiser.
enum : HRESULT {
  // GetState's timeout ran out while the change of state was still under way. Pause and Run may
  // return before the change is complete, so code that needs the state reached has to look for
  // this value.
  VFW_S_STATE_INTERMEDIATE = 0x00040237,
  // Some of the file's streams play and others do not, for instance the sound without the picture.
  // The graph is usable all the same.
  VFW_S_PARTIAL_RENDER = 0x00040258,
  // GetState's answer for a paused filter or graph that has no data ready while paused, as with a
  // live source. Waiting longer for the pause to complete would not help.
  VFW_S_CANT_CUE = 0x00040268,
  // The object or name asked for is not there, as when FindFilterByName or FindPin has no match.
  VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u),
  // No combination of filters was found that carries the stream to a renderer, the usual result of
  // Render or RenderFile when a decoder is lacking.
  VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u),
  // The file's format is not one that can be played, as opposed to a file that could not be found
  // or opened.
  VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u),
};
// Paused lies between the other two: a stopped graph told to run goes through it, so a reader of
// the state can meet State_Paused after Run. The fixed int type keeps the enum at 32 bits, the
// size of the LONG in OAFilterState.
enum FILTER_STATE : int { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
// What QueryDirection writes. Check it before connecting, because Connect and ConnectDirect take
// the output pin first and the input pin second.
enum PIN_DIRECTION : int { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
// Event codes as GetEvent and WaitForCompletion deliver them in a LONG. After each successful
// GetEvent the code and both parameters go to FreeEventParams, since some events carry allocated
// data. EC_COMPLETE says that playback reached its end, but the graph remains in the running state
// until it is stopped.
enum : LONG { EC_COMPLETE = 0x01, EC_USERABORT = 0x02, EC_ERRORABORT = 0x03 };
// Flags for SetPositions, one set for the current position and one for the stop position.
// NoPositioning leaves that position as it is. To go to 30 seconds and keep the end, pass
// 300,000,000 with AbsolutePositioning as the current position and NoPositioning for the stop.
enum : DWORD { AM_SEEKING_NoPositioning = 0x0, AM_SEEKING_AbsolutePositioning = 0x1 };
// Automation's truth values: true is -1, all bits set, not the 1 of BOOL's TRUE. Pass OATRUE to
// methods such as put_Visible and put_AutoShow, and test a value read back against OAFALSE or
// OATRUE, never against TRUE.
enum : LONG { OATRUE = -1, OAFALSE = 0 };

// One search result of the filter mapper. IEnumRegFilters' Next takes an array of pointers to
// these, so the caller provides room for pointers and the enumerator provides the records;
// reserving an array of records instead would be misread.
struct REGFILTER {
  // The class to create for this filter, after which the object is added to the graph as an
  // IBaseFilter. It identifies the filter, while the name is only a text to show or to compare.
  CLSID Clsid;
  LPWSTR Name;
};
// Incomplete on purpose of use by pointer: QueryFilterInfo fills a record of the caller's, so
// calling it takes the full definition first.
struct FILTER_INFO;
// Filled by QueryPinInfo in the caller's storage, which likewise needs the full definition. A
// pin's direction alone can be had from QueryDirection without it.
struct PIN_INFO;

#define WCE_IGRAPHBUILDER_METHODS(I)                                                             \
  WCE_IUNKNOWN_METHODS(I)                                                                        \
  HRESULT (*AddFilter)(I* self, IBaseFilter* filter, LPCWSTR name);                              \
  HRESULT (*RemoveFilter)(I* self, IBaseFilter* filter);                                         \
  HRESULT (*EnumFilters)(I* self, IEnumFilters** filters);                                       \
  HRESULT (*FindFilterByName)(I* self, LPCWSTR name, IBaseFilter** filter);                      \
  HRESULT (*ConnectDirect)(I* self, IPin* out, IPin* in, const AM_MEDIA_TYPE* type);             \
  HRESULT (*Reconnect)(I* self, IPin* pin);                                                      \
  HRESULT (*Disconnect)(I* self, IPin* pin);                                                     \
  HRESULT (*SetDefaultSyncSource)(I* self);                                                      \
  HRESULT (*Connect)(I* self, IPin* out, IPin* in);                                              \
  HRESULT (*Render)(I* self, IPin* out);                                                         \
  HRESULT (*RenderFile)(I* self, LPCWSTR file, LPCWSTR play_list);                               \
  HRESULT (*AddSourceFilter)(I* self, LPCWSTR file, LPCWSTR name, IBaseFilter** filter);         \
  HRESULT (*SetLogFile)(I* self, DWORD_PTR file);                                                \
  HRESULT (*Abort)(I* self);                                                                     \
  HRESULT (*ShouldOperationContinue)(I* self);
// The name is given twice: once for the interface itself and once, through the method list, as the
// type of self, and the two must agree or the methods would expect another object type. The
// remaining interfaces repeat this pair of list and declaration, with WCE_IDISPATCH_METHODS in
// place of IUnknown's entries where the interface derives from IDispatch.
WCE_INTERFACE(IGraphBuilder, WCE_IGRAPHBUILDER_METHODS(IGraphBuilder))

#define WCE_IMEDIACONTROL_METHODS(I)                                                             \
  WCE_IDISPATCH_METHODS(I)                                                                       \
  HRESULT (*Run)(I* self);                                                                       \
  HRESULT (*Pause)(I* self);                                                                     \
  HRESULT (*Stop)(I* self);                                                                      \
  HRESULT (*GetState)(I* self, LONG timeout_ms, OAFilterState* state);                           \
  HRESULT (*RenderFile)(I* self, BSTR file);                                                     \
  HRESULT (*AddSourceFilter)(I* self, BSTR file, IDispatch** filter);                            \
  HRESULT (*get_FilterCollection)(I* self, IDispatch** collection);                              \
  HRESULT (*get_RegFilterCollection)(I* self, IDispatch** collection);                           \
  HRESULT (*StopWhenReady)(I* self);
WCE_INTERFACE(IMediaControl, WCE_IMEDIACONTROL_METHODS(IMediaControl))

#define WCE_IMEDIAEVENTEX_METHODS(I)                                                             \
  WCE_IDISPATCH_METHODS(I)                                                                       \
  HRESULT (*GetEventHandle)(I* self, OAEVENT* event);                                            \
  HRESULT (*GetEvent)(I* self, LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms); \
  HRESULT (*WaitForCompletion)(I* self, LONG timeout_ms, LONG* code);                            \
  HRESULT (*CancelDefaultHandling)(I* self, LONG code);                                          \
  HRESULT (*RestoreDefaultHandling)(I* self, LONG code);                                         \
  HRESULT (*FreeEventParams)(I* self, LONG code, LONG_PTR param1, LONG_PTR param2);              \
  HRESULT (*SetNotifyWindow)(I* self, OAHWND window, LONG message, LONG_PTR instance);           \
  HRESULT (*SetNotifyFlags)(I* self, LONG flags);                                                \
  HRESULT (*GetNotifyFlags)(I* self, LONG* flags);
WCE_INTERFACE(IMediaEventEx, WCE_IMEDIAEVENTEX_METHODS(IMediaEventEx))

#define WCE_IMEDIASEEKING_METHODS(I)                                                             \
  WCE_IUNKNOWN_METHODS(I)                                                                        \
  HRESULT (*GetCapabilities)(I* self, DWORD* capabilities);                                      \
  HRESULT (*CheckCapabilities)(I* self, DWORD* capabilities);                                    \
  HRESULT (*IsFormatSupported)(I* self, const GUID* format);                                     \
  HRESULT (*QueryPreferredFormat)(I* self, GUID* format);                                        \
  HRESULT (*GetTimeFormat)(I* self, GUID* format);                                               \
  HRESULT (*IsUsingTimeFormat)(I* self, const GUID* format);                                     \
  HRESULT (*SetTimeFormat)(I* self, const GUID* format);                                         \
  HRESULT (*GetDuration)(I* self, LONGLONG* duration);                                           \
  HRESULT (*GetStopPosition)(I* self, LONGLONG* stop);                                           \
  HRESULT (*GetCurrentPosition)(I* self, LONGLONG* current);                                     \
  HRESULT (*ConvertTimeFormat)(I* self, LONGLONG* target, const GUID* target_format,             \
                               LONGLONG source, const GUID* source_format);                      \
  HRESULT (*SetPositions)(I* self, LONGLONG* current, DWORD current_flags, LONGLONG* stop,       \
                          DWORD stop_flags);                                                     \
  HRESULT (*GetPositions)(I* self, LONGLONG* current, LONGLONG* stop);                           \
  HRESULT (*GetAvailable)(I* self, LONGLONG* earliest, LONGLONG* latest);                        \
  HRESULT (*SetRate)(I* self, double rate);                                                      \
  HRESULT (*GetRate)(I* self, double* rate);                                                     \
  HRESULT (*GetPreroll)(I* self, LONGLONG* preroll);
WCE_INTERFACE(IMediaSeeking, WCE_IMEDIASEEKING_METHODS(IMediaSeeking))

#define WCE_IBASICAUDIO_METHODS(I)                 \
  WCE_IDISPATCH_METHODS(I)                         \
  HRESULT (*put_Volume)(I* self, LONG volume);     \
  HRESULT (*get_Volume)(I* self, LONG* volume);    \
  HRESULT (*put_Balance)(I* self, LONG balance);   \
  HRESULT (*get_Balance)(I* self, LONG* balance);
WCE_INTERFACE(IBasicAudio, WCE_IBASICAUDIO_METHODS(IBasicAudio))

#define WCE_IVIDEOWINDOW_METHODS(I)                                                              \
  WCE_IDISPATCH_METHODS(I)                                                                       \
  HRESULT (*put_Caption)(I* self, BSTR caption);                                                 \
  HRESULT (*get_Caption)(I* self, BSTR* caption);                                                \
  HRESULT (*put_WindowStyle)(I* self, LONG style);                                               \
  HRESULT (*get_WindowStyle)(I* self, LONG* style);                                              \
  HRESULT (*put_WindowStyleEx)(I* self, LONG style);                                             \
  HRESULT (*get_WindowStyleEx)(I* self, LONG* style);                                            \
  HRESULT (*put_AutoShow)(I* self, LONG show);                                                   \
  HRESULT (*get_AutoShow)(I* self, LONG* show);                                                  \
  HRESULT (*put_WindowState)(I* self, LONG state);                                               \
  HRESULT (*get_WindowState)(I* self, LONG* state);                                              \
  HRESULT (*put_BackgroundPalette)(I* self, LONG palette);                                       \
  HRESULT (*get_BackgroundPalette)(I* self, LONG* palette);                                      \
  HRESULT (*put_Visible)(I* self, LONG visible);                                                 \
  HRESULT (*get_Visible)(I* self, LONG* visible);                                                \
  HRESULT (*put_Left)(I* self, LONG left);                                                       \
  HRESULT (*get_Left)(I* self, LONG* left);                                                      \
  HRESULT (*put_Width)(I* self, LONG width);                                                     \
  HRESULT (*get_Width)(I* self, LONG* width);                                                    \
  HRESULT (*put_Top)(I* self, LONG top);                                                         \
  HRESULT (*get_Top)(I* self, LONG* top);                                                        \
  HRESULT (*put_Height)(I* self, LONG height);                                                   \
  HRESULT (*get_Height)(I* self, LONG* height);                                                  \
  HRESULT (*put_Owner)(I* self, OAHWND owner);                                                   \
  HRESULT (*get_Owner)(I* self, OAHWND* owner);                                                  \
  HRESULT (*put_MessageDrain)(I* self, OAHWND drain);                                            \
  HRESULT (*get_MessageDrain)(I* self, OAHWND* drain);                                           \
  HRESULT (*get_BorderColor)(I* self, LONG* colour);                                             \
  HRESULT (*put_BorderColor)(I* self, LONG colour);                                              \
  HRESULT (*get_FullScreenMode)(I* self, LONG* mode);                                            \
  HRESULT (*put_FullScreenMode)(I* self, LONG mode);                                             \
  HRESULT (*SetWindowForeground)(I* self, LONG focus);                                           \
  HRESULT (*NotifyOwnerMessage)(I* self, OAHWND window, LONG message, LONG_PTR wparam,           \
                                LONG_PTR lparam);                                                \
  HRESULT (*SetWindowPosition)(I* self, LONG left, LONG top, LONG width, LONG height);           \
  HRESULT (*GetWindowPosition)(I* self, LONG* left, LONG* top, LONG* width, LONG* height);       \
  HRESULT (*GetMinIdealImageSize)(I* self, LONG* width, LONG* height);                           \
  HRESULT (*GetMaxIdealImageSize)(I* self, LONG* width, LONG* height);                           \
  HRESULT (*GetRestorePosition)(I* self, LONG* left, LONG* top, LONG* width, LONG* height);      \
  HRESULT (*HideCursor)(I* self, LONG hide);                                                     \
  HRESULT (*IsCursorHidden)(I* self, LONG* hidden);
WCE_INTERFACE(IVideoWindow, WCE_IVIDEOWINDOW_METHODS(IVideoWindow))

#define WCE_IFILTERMAPPER_METHODS(I)                                                             \
  WCE_IUNKNOWN_METHODS(I)                                                                        \
  HRESULT (*RegisterFilter)(I* self, CLSID clsid, LPCWSTR name, DWORD merit);                    \
  HRESULT (*RegisterFilterInstance)(I* self, CLSID clsid, LPCWSTR name, CLSID* instance);        \
  HRESULT (*RegisterPin)(I* self, CLSID filter, LPCWSTR name, BOOL rendered, BOOL output,        \
                         BOOL zero, BOOL many, CLSID connects_to_filter, LPCWSTR connects_to);   \
  HRESULT (*RegisterPinType)(I* self, CLSID filter, LPCWSTR pin, CLSID major, CLSID sub);        \
  HRESULT (*UnregisterFilter)(I* self, CLSID filter);                                            \
  HRESULT (*UnregisterFilterInstance)(I* self, CLSID instance);                                  \
  HRESULT (*UnregisterPin)(I* self, CLSID filter, LPCWSTR name);                                 \
  HRESULT (*EnumMatchingFilters)(I* self, IEnumRegFilters** filters, DWORD merit,                \
                                 BOOL input_needed, CLSID in_major, CLSID in_sub, BOOL render,   \
                                 BOOL output_needed, CLSID out_major, CLSID out_sub);
WCE_INTERFACE(IFilterMapper, WCE_IFILTERMAPPER_METHODS(IFilterMapper))

#define WCE_IENUMREGFILTERS_METHODS(I)                                                           \
  WCE_IUNKNOWN_METHODS(I)                                                                        \
  HRESULT (*Next)(I* self, ULONG count, REGFILTER** filters, ULONG* fetched);                    \
  HRESULT (*Skip)(I* self, ULONG count);                                                         \
  HRESULT (*Reset)(I* self);                                                                     \
  HRESULT (*Clone)(I* self, IEnumRegFilters** copy);
WCE_INTERFACE(IEnumRegFilters, WCE_IENUMREGFILTERS_METHODS(IEnumRegFilters))

#define WCE_IBASEFILTER_METHODS(I)                                                               \
  WCE_IUNKNOWN_METHODS(I)                                                                        \
  HRESULT (*GetClassID)(I* self, CLSID* clsid);                                                  \
  HRESULT (*Stop)(I* self);                                                                      \
  HRESULT (*Pause)(I* self);                                                                     \
  HRESULT (*Run)(I* self, REFERENCE_TIME start);                                                 \
  HRESULT (*GetState)(I* self, DWORD timeout_ms, FILTER_STATE* state);                           \
  HRESULT (*SetSyncSource)(I* self, IReferenceClock* clock);                                     \
  HRESULT (*GetSyncSource)(I* self, IReferenceClock** clock);                                    \
  HRESULT (*EnumPins)(I* self, IEnumPins** pins);                                                \
  HRESULT (*FindPin)(I* self, LPCWSTR id, IPin** pin);                                           \
  HRESULT (*QueryFilterInfo)(I* self, FILTER_INFO* info);                                        \
  HRESULT (*JoinFilterGraph)(I* self, IFilterGraph* graph, LPCWSTR name);                        \
  HRESULT (*QueryVendorInfo)(I* self, LPWSTR* vendor);
WCE_INTERFACE(IBaseFilter, WCE_IBASEFILTER_METHODS(IBaseFilter))

#define WCE_IENUMPINS_METHODS(I)                                        \
  WCE_IUNKNOWN_METHODS(I)                                               \
  HRESULT (*Next)(I* self, ULONG count, IPin** pins, ULONG* fetched);   \
  HRESULT (*Skip)(I* self, ULONG count);                                \
  HRESULT (*Reset)(I* self);                                            \
  HRESULT (*Clone)(I* self, IEnumPins** copy);
WCE_INTERFACE(IEnumPins, WCE_IENUMPINS_METHODS(IEnumPins))

#define WCE_IPIN_METHODS(I)                                                                      \
  WCE_IUNKNOWN_METHODS(I)                                                                        \
  HRESULT (*Connect)(I* self, IPin* to, const AM_MEDIA_TYPE* type);                              \
  HRESULT (*ReceiveConnection)(I* self, IPin* from, const AM_MEDIA_TYPE* type);                  \
  HRESULT (*Disconnect)(I* self);                                                                \
  HRESULT (*ConnectedTo)(I* self, IPin** to);                                                    \
  HRESULT (*ConnectionMediaType)(I* self, AM_MEDIA_TYPE* type);                                  \
  HRESULT (*QueryPinInfo)(I* self, PIN_INFO* info);                                              \
  HRESULT (*QueryDirection)(I* self, PIN_DIRECTION* direction);                                  \
  HRESULT (*QueryId)(I* self, LPWSTR* id);                                                       \
  HRESULT (*QueryAccept)(I* self, const AM_MEDIA_TYPE* type);                                    \
  HRESULT (*EnumMediaTypes)(I* self, IEnumMediaTypes** types);                                   \
  HRESULT (*QueryInternalConnections)(I* self, IPin** pins, ULONG* count);                       \
  HRESULT (*EndOfStream)(I* self);                                                               \
  HRESULT (*BeginFlush)(I* self);                                                                \
  HRESULT (*EndFlush)(I* self);                                                                  \
  HRESULT (*NewSegment)(I* self, REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
WCE_INTERFACE(IPin, WCE_IPIN_METHODS(IPin))

#define WCE_IFILESOURCEFILTER_METHODS(I)                                \
  WCE_IUNKNOWN_METHODS(I)                                               \
  HRESULT (*Load)(I* self, LPCOLESTR file, const AM_MEDIA_TYPE* type);  \
  HRESULT (*GetCurFile)(I* self, LPOLESTR* file, AM_MEDIA_TYPE* type);
WCE_INTERFACE(IFileSourceFilter, WCE_IFILESOURCEFILTER_METHODS(IFileSourceFilter))

}  // namespace wce
