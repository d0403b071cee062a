// The shared code's functions that a host layer may call (the up-calls of host.h), with the
// values they take. A host includes this and the role headers, never a header of the shared
// code; each function is defined by the module that owns it.
#pragma once

#include <stdint.h>

#include "n7q_abi.h"
#include "name_hash.h"

// ---- Start-up ----
// The whole loader run after the host's own entry set-up; its result is the exit status.
int LoaderEntry();
// 1 when the last LoaderEntry ended without any application having run: its start-up failed.
int LoaderStartFailed();

// ---- Errors ----
// Error levels: 0 an outcome the caller expects, 1 and 2 rejected or failed requests.
enum ErrorLevel : int32_t { kErrorLevelExpected = 0, kErrorLevelRejected = 1, kErrorLevelFailed = 2 };

// kErr<name>: each module's error device, from the module list (kErrDevice is the device
// core's). A module that reports no errors has kNoErrorDevice here; one that reports under an
// extension id has that id.
enum : uint32_t { kNoErrorDevice = 0xFFFFFFFFu };
enum ErrorDevice : uint32_t {
#define N7Q_NO_DEVICE kNoErrorDevice
#define N7Q_EXTENSION_DEVICE(id) NameHash(#id)
#define N7Q_DEVICE_CORE(bit, block, device) kErrDevice = device,
#define N7Q_MODULE(name, bit, block, device, ...) kErr##name = device,
#include "module_list.def"
#undef N7Q_MODULE
#undef N7Q_DEVICE_CORE
#undef N7Q_EXTENSION_DEVICE
#undef N7Q_NO_DEVICE
  kErrorDeviceCount = 26,  // devices at or above this number are extension ids
};

// Stores {code, level} for device in the calling thread's error triple; result always 0.
int SetError(uint32_t device, int32_t code, int32_t level);

// ---- Reports ----
// Formats a fatal report and offers it to the application, the dialog or the console
// prompt; the answer is an ErrorChoice.
int ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The platform's breakpoint when the debug-break setting is on.
void DebugBreakIfAttached();
// Shows a report and returns the user's ErrorChoice (choiceSet an ErrorChoiceSet).
typedef int (*DebugMessageHook)(const char* text, int choiceSet);
// Installs the reporter's message hook (NULL: the host's console prompt answers).
void DebugSetMessageHook(DebugMessageHook hook);
// The on-screen error dialog as a message hook; the host installs it once it has a display.
int ErrorDialogHook(const char* text, int choiceSet);

// ---- Configuration ----
// Settings of the main section; fallback when the key is missing or not a number.
int ConfigGetIntDefault(const char* key, int32_t fallback);
int ConfigGetBoolDefault(const char* key, int32_t fallback);
// The text of a main-section setting into out (256 bytes); 0 found, 1 missing.
int ConfigGetString(const char* key, char* out);
// An integer setting of another section; fallback when the key is missing or not a number.
int ConfigGetSectionIntDefault(const char* section, const char* key, int32_t fallback);

// ---- Device ----
// Pause (0), unpause (1) or exit (2) for the device core, after the host's own part
// (HostDeviceNotify); value is the events' data word.
void DeviceNotify(int kind, int value);
// The device core's run state.
enum DeviceRunStateValue { kRunPaused = 3, kRunQuitting = 4, kRunRunning = 5 };
int DeviceRunStateGet();
// The language number of a locale text ("de_DE" ...), 0 for one the device does not know.
int LanguageFromLocale(const char* locale);
// A volume key went down: 1 up, 0 down.
void VolumeKeyPressed(int up);
// The window was closed, the power key was pressed: the application is asked to quit.
N7Q_APPCALL void n7qDeviceRequestQuit();
// 1 once a quit was requested (0 while the device core is not started).
N7Q_APPCALL int n7qDeviceQuitRequested();
// Wakes a yield that waits for an event (a tap, a key) and every waiting thread.
void DeviceEventWake();
// Ends the yield in progress on the calling thread.
N7Q_APPCALL void n7qDeviceUnYield();
// 1 while the yield interrupt (the yield-break flag) of the calling thread is set.
int DeviceYieldBreakIsSet();
// Posts Device event with value as its data word.
void DeviceEventPost(int event, int value);
// Sets the calling thread's dispatch point (while set, events the thread posts are
// dispatched at once) and returns the previous value; 0 for a thread without a record.
int ThreadDispatchPointExchange(int value);

// ---- Paths ----
// The last component of path into out (4096 bytes), cut at its first "." without
// keep_extension; returns out.
char* PathBaseName(const char* path, char* out, int keep_extension);

// ---- Input services ----
// keyId a KeyId 1-210; down 1 / 0.
void KeyEvent(int keyId, int down);
// Releases every key that is down; with sendEvents the key-up events are raised.
void KeyboardReset(int sendEvents);
// A key down carried this 16-bit character.
void KeyboardQueueChar(uint16_t character);
// The KeyId a setting's key name gives (case-sensitive), 0 for NULL or an unknown name.
int KeyNameParse(const char* name);
// The key's display name into buffer (at most 11 bytes with the NUL, written only when
// terminate is set); 1 with nothing written for an abstract key bound to no real key.
int KeyDisplayName(char* buffer, int keyId, int terminate);
// Device surface coordinates; onlyIfMoved -1 sends an event only when the position changed.
void PointerMotion(int x, int y, int onlyIfMoved);
// button 0-4; x and y -1 when the host has no position.
void PointerButton(int button, int down, int x, int y);
// A raw accelerometer sample in device orientation.
void AccelerometerFeed(int x, int y, int z);
// The same sample with hostTurns more quarter turns, the host's own (its panel turned against
// the surface).
void AccelerometerFeedTurned(int x, int y, int z, int hostTurns);
// The scale in percent the module uses unless AccelScaleFactor says otherwise (set by the
// host's init, whose source delivers samples in other units).
void AccelerometerSetScale(int percent);
// The real key the keyboard binds abstract key 200-210 to, 0 when none.
int KeyboardAbsToReal(int abstractKey);
// 1 while the Keyboard, Vibra or Accelerometer module runs.
int KeyboardStarted();
int VibraStarted();
int AccelerometerStarted();
// A key's KeyState byte: live (as the key events left it) or of the last update (what the
// application reads now); 0 for an id outside 0-210.
int KeyboardLiveState(int keyId);
int KeyboardLastState(int keyId);
// 1 when typed characters are queued (KeyboardCharDisabledAtStart, n7qKeyboardSetInt 4); set
// before the host's keyboard init runs, so that init can read it before the module is started.
int KeyboardCharInputOn();
// A Keyboard property (KeyboardProperty numbers; the module reports (Keyboard, 5, 1) and 0
// while it is off).
N7Q_APPCALL int n7qKeyboardGetInt(int property);
// A Device property (property 1 the device class).
N7Q_APPCALL int n7qDeviceGetInt(int property);
// The Timer module's millisecond clock.
N7Q_APPCALL int64_t n7qTimerGetMs();

// ---- Sound ----
// While no audio thread runs: drains the Sound module's commands and, when channels play,
// mixes the time since the last catch-up (at most 100 ms, nothing under 20 ms) so that they
// and their callbacks keep time. On the application's thread.
void SoundCatchUp(int64_t now);

// ---- Sound recording (the n7qSoundRecord extension) ----
// The format to ask the device for at a start: stereo 0 / 1 and the rate in Hz.
void SoundRecordRequested(int* stereo, int* frequency);
// What the device granted: kept as the extension's stereo byte and frequency.
void SoundRecordGranted(int stereo, int frequency);
// One captured block, on the host's reader thread: count samples at rate Hz (the third word
// is not read); applyVolume 1 scales them by the extension's volume. The application's
// callback runs inside.
void SoundRecordDeliver(const int16_t* samples, int count, int unused, int rate, int applyVolume);

// ---- Callbacks ----
// Delivers (device, event) without data or owner to the registered callbacks at once, on the
// calling thread (a synchronous media event of a host player).
void CallbackSendEvent(int32_t device, int32_t event);

// ---- Audio module ----
// The volume the host's player applies (volume x scale / 100; 256 is unity).
int AudioEffectiveVolume();
// A host that reads its own audio settings at start-up: whether compressed audio plays at all
// (SupportsAudio) and the volume its player starts with.
void AudioHostSettingsSet(int supportsAudio, int appliedVolume);
// SupportsAudio as the host set it (0 until it did).
int AudioSupportsAudio();

// Stops the vibration motor; 0.
N7Q_APPCALL int n7qVibraStop();
// ---- Video module ----
// Stops the video playing (nothing when none plays).
N7Q_APPCALL void n7qVideoStop();
// The host's video playback ended: the Video module raises its stopped event.
void VideoPostStopped();
// The volume the host's player applies to a movie (as AudioEffectiveVolume).
int VideoEffectiveVolume();

// ---- Surface module ----
struct SurfaceDesc;
// The device descriptor in the Surface module's state, which HostSurfaceInit fills.
SurfaceDesc* SurfaceDeviceDesc();
// The present step: fills destination from the device descriptor and blits the application
// surface into it; a non-zero w blits everything outside the rectangle x, y, w, h.
void SurfaceBlitToDevice(SurfaceDesc* destination, int x, int y, int w, int h);
// After a video mode change: the application surface is set up again for the new device.
void SurfaceModeChanged();
// The display rotation 0-3, applied at once when now is set, else at the next present.
void SurfaceSetRotation(int rotation, int now);
// The application surface's and the device's size, 1 when every application pixel is shown
// as two by two device pixels, the rotation the blit turns the application surface by and
// the device's own rotation (0-3 quarter turns each).
int SurfaceAppWidth();
int SurfaceAppHeight();
int SurfaceDeviceWidth();
int SurfaceDeviceHeight();
int SurfaceBlitRotation();
int SurfaceDeviceRotation();
// The device pixels moved (a hardware flip); an application drawing straight into device
// memory follows them.
void SurfaceDevicePixelsSet(void* pixels);
// The application surface set up again: type a PixelType, pitch 0 for the packed one, buffer
// NULL for the module's own, direction 0-4; 0 / 1 (error (Surface, 1, 1)).
N7Q_APPCALL int32_t n7qSurfaceSetup(uint32_t type, int32_t pitch, void* buffer, int32_t direction);
// The application type's value of a colour of 8-bit channels.
N7Q_APPCALL uint32_t n7qSurfaceConvertRGB(uint32_t r, uint32_t g, uint32_t b);
// The application surface's PixelType and SurfaceDirection (0-4) as set up now.
int32_t SurfaceApplicationType();
int32_t SurfaceDirection();
// 1 when every application pixel is shown as two by two device pixels.
int SurfacePixelDoubled();
// The module's configuration step (FixScreenOrientation, DoubleBuffer, SurfacePixelDouble,
// then HostSurfaceConfigure); the host runs it again when it rebuilds its display.
void SurfaceConfigure();
// Records the rotation the host's display found for the device it described, without
// applying it (the set-up that follows uses it).
void SurfaceDeviceRotationStore(int rotation);
// A new device size: width or height 0 keeps the current one, pitch 0 becomes the width
// times the device type's bytes per pixel. now: stored and applied at once (Surface event 1,
// rotation unchanged); else pending until the next present, and the application is woken.
void SurfaceSetDeviceSize(int now, int32_t width, int32_t height, int32_t pitch);

// ---- GL module ----
// The library loader of HostGLInit: GLESVersion's major version first, then the other, each
// with the host's default library names (three per version, NULL for none); 0 / 1.
int GLLoad(const char* const defaults1[3], const char* const defaults2[3]);
// Frees the GL libraries and empties the function table.
void GLLibrariesUnload();
// Destroys the context and terminates the display that the EGL entries remembered.
void GLEglRelease();
// 1 while a GL library is loaded.
int GLLibraryLoaded();
// The GL (0) or EGL (1) version word, detecting the GL version until it has settled.
uint32_t GLVersionQuery(int property);
// 1 while the EGL entries hold an initialised display.
int GLEglDisplayHeld();
// As GLEglRelease, first making nothing current and destroying the remembered window
// surfaces; the libraries stay loaded.
void GLEglReleaseAll();
// The entry point of that name in the loaded GL libraries (first, second, third), NULL when
// none has it.
void* GLLibraryEntry(const char* name);

// ---- Module state ----
// 1 while the Debug module runs (the console prompt then only prints), else 0.
int DebugModuleStarted();
// 1 while the device core runs (a crash then goes to CrashReport), else 0.
int DeviceCoreStarted();

// ---- Memory ----
// The OS allocator behind the loader's own objects; NULL with the out-of-memory flag set
// (and, when show is set, the out-of-memory report) when it fails.
void* n7qMallocOS(uint32_t size, int show);
// Sets the Memory module's out-of-memory flag (a host allocation for the loader failed).
void MemoryOutOfMemoryFlagSet();

// ---- Crash report ----
// Crash kinds handed over by the host's crash handler.
enum CrashType { kCrashMemory = 1, kCrashFloatingPoint = 2, kCrashIllegalInstruction = 3 };

// The handler's first step: claims the crash report for this fault, before any of its static
// buffers is touched; a fault while another is handled (on any thread) ends the process with
// status 1 here.
void CrashClaim();
// Called inside the signal handler: prints the report and writes the crash log with
// async-signal-safe calls only. 0: the loader does not handle the exception (the host then
// lets the fault take its ordinary course); 1: handled, and the host resumes the faulting
// thread, out of the signal context, at CrashReportFinish.
int CrashReport(int crashType, void* codeAddress, void* faultAddress, const char* backtrace);
// The rest of a handled crash outside the signal context: the report shown, then the run
// (or the process) ended. Does not return.
[[noreturn]] void CrashReportFinish();
// The running image's entry address, 0 while none runs (the backtrace's offsets), and the
// end of its code: the backtrace names the frames in between by their image offset.
uintptr_t CrashImageAddress();
uintptr_t CrashImageEnd();

// ---- Application lock ----
// Take / give back the lock when it is enabled; no effect otherwise (HostSleepSlice gives it
// up for the sleep).
void AppLockAcquire();
void AppLockRelease();

// ---- Socket module (the socket back end) ----
struct SocketRecord;
struct SocketAddress;
// 1 while the Socket module runs.
int SocketModuleStarted();
// A zeroed record from the module's table (first free one from the rotating start); NULL
// with (Socket, 2, 1) when every record is in use.
SocketRecord* SocketRecordClaim();
// Gives a record back to the table (zeroed).
void SocketRecordRelease(SocketRecord* record);
// One-shot socket events owned by the record's handle: event 1 with result (0 connected,
// 1 failed), events 2 accept, 3 readable, 4 writable without data.
void SocketPostConnectResult(SocketRecord* record, int result);
void SocketPostAccept(SocketRecord* record);
void SocketPostReadable(SocketRecord* record);
void SocketPostWritable(SocketRecord* record);
// 1 when a callback for event waits for the record's socket (or without owner).
int SocketHasCallback(SocketRecord* record, int event);
// Event 0 dispatched at once: the lookup's address, or NULL when it failed.
void SocketLookupDispatch(SocketAddress* result);

// ---- Extensions ----
// The only way extension code (the built-in extensions and a host's own) reaches the
// registry and the shared services. An extension's id is the NameHash of its name; its
// errors are set and read under that id.
// Bits of an extension's flag table (one u32 per entry), as the export slots' flag byte.
enum ExtEntryFlag : uint32_t { kExtFlagFast = 0x10, kExtFlagNoLock = 0x40 };
// An extension's table from one list of X(function, flags) rows in entry order: defines
// <table> (the function addresses), <table>Flags (a flag word per entry) and <table>Bytes.
#define N7Q_EXT_ENTRY_ADDRESS(function, flags) reinterpret_cast<uintptr_t>(&function),
#define N7Q_EXT_ENTRY_FLAGS(function, flags) static_cast<uint32_t>(flags),
#define N7Q_EXT_TABLE(table, ENTRIES)                                 \
  const uintptr_t table[] = {ENTRIES(N7Q_EXT_ENTRY_ADDRESS)};        \
  const uint32_t table##Flags[] = {ENTRIES(N7Q_EXT_ENTRY_FLAGS)};    \
  const uint32_t table##Bytes = sizeof(table);                       \
  static_assert(sizeof(table##Flags) / sizeof(uint32_t) == sizeof(table) / sizeof(uintptr_t))
// Its declaration, for the header of the module the table lives in.
#define N7Q_EXT_TABLE_DECLARE(table) \
  extern const uintptr_t table[];    \
  extern const uint32_t table##Flags[]; \
  extern const uint32_t table##Bytes
typedef int (*ExtInitFn)();  // 1 = failure: the extension is refused for the rest of the run
typedef void (*ExtTerminateFn)();
typedef int (N7Q_APPCALL* ExtCallbackFn)(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4);
// Registers a table of tableBytes bytes (4 per entry, copied) under name (copied), with an
// optional flag table of one u32 per entry (0x10 fast entry allowed, 0x40 no application
// lock); globalsSize zeroed bytes are made at the first lookup. The new record count, 0 when
// the registry is full.
int ExtApiRegister(const char* name, const void* table, uint32_t tableBytes, const uint32_t* flags,
                   ExtInitFn init, ExtTerminateFn terminate, uint32_t globalsSize);
int ExtApiSetError(uint32_t idOrDevice, int32_t code, int32_t level);
// Reads and clears the error code.
int32_t ExtApiGetError(uint32_t idOrDevice);
void* ExtApiGetGlobals(uint32_t id);
int ExtApiIsInitialised(uint32_t id);
int ExtApiRegisterCallback(int32_t device, int32_t limit, int32_t event, ExtCallbackFn callback,
                           uintptr_t userData, uint8_t exclusive);
int ExtApiUnregisterCallback(int32_t device, int32_t limit, int32_t event, ExtCallbackFn callback,
                             uint32_t owner);
// Raises event of the extension id with a copy of bytes bytes of data as its payload, queued
// for the application's thread (no owner, not one-shot); 0 / 1. On the application's thread
// only: a host's own threads hand their events to it first.
int ExtApiPostEvent(uint32_t id, int32_t event, const void* data, int32_t bytes);
