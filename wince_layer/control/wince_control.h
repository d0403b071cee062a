// What stands in for the device around the layer: the sandbox folder that is "\", the clock,
// the time zone, the executable's name, the screen, the shell's state, captured debug output,
// the call log and failure injection, and the reset between tests. Seen by the layer's tests
// and by the program's start, never by the host's roles.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "wince_api.h"

namespace wce {

// Back to a fresh device: closes every handle, window, class, timer, region and listing,
// empties the queues, the log, the rules and the capture; the clock runs again from its start,
// zone 0, no sandbox. Then the default device is built (WinceDeviceProfileDefault): the
// program's start builds the same one. Threads the layer started must have ended.
void WinceReset();

// "\" is this host folder (no trailing '/'); without one every path is refused.
void WinceSetRoot(const char* host_folder);
// Whether the device's file system tells the layer of changes in a folder (on by default):
// without, the names of a folder read whole are trusted only while its change stamps stand.
void WinceFolderWatches(bool on);
void WinceSetModulePath(LPCWSTR ce_path);  // what GetModuleFileNameW answers
// The programs started on the device of this host folder share its named mutexes and its
// top-level windows (found, asked, shown and brought to the front across programs); false
// when the device cannot be joined, and this program then has them to itself. WinceReset
// leaves the device; a process that ends leaves it however it ends. The table lies in the
// user's runtime folder (XDG_RUNTIME_DIR) when that is the user's own, else in the temporary
// folder (TMPDIR, else /tmp); a folder or file there that is not the user's own, or a link,
// is never used.
bool WinceDeviceShare(const char* host_folder);
// Why the last WinceDeviceShare could not join safely (a folder or file of another user's, a
// link), naming it; "" when it joined or failed for another cause.
const char* WinceDeviceShareNote();
void WinceSetScreen(int width, int height);

// The clock. Running, it follows the machine's monotonic clock; held, it moves only when
// WinceClockAdvance drives it. Every tick count, time and wait of the layer reads it.
void WinceClockHold();
void WinceClockRun();
// Moves time forward; returns once every timed waiter has looked at the new time.
void WinceClockAdvance(uint32_t milliseconds);
// A glitch of the performance counter (and tick count) by delta us; system time stays.
void WinceClockStepCounter(int64_t delta_us);
// Threads now inside a timed wait of the layer (SendMessageTimeout, waits, GetMessageW).
int WinceClockWaiters();
// How often the thread's waits in the layer were woken so far (a message wakes only the
// thread it is for; a changed object every waiter); -1 for a thread the layer does not know.
int WinceThreadWakes(DWORD thread_id);
// Time zone: local time = UTC - bias (a zone of +2 h has bias -120).
void WinceSetZone(int32_t bias_minutes);

// Shell state as SHFullScreen left it.
struct WinceShellState { BOOL taskbar_shown, sip_button_shown, start_icon_shown; };
WinceShellState WinceShell();
// The override a menu bar holds for a key (SHCMBM_OVERRIDEKEY's lParam), 0 when none.
DWORD WinceMenuBarKeyOverride(HWND menu_bar, UINT key);
// The phone application's window ("PhoneWindow"), which the Talk key's release brings to the
// front unless the window in front overrides that key's default; null until then. The
// release of End (VK_TEND) or back (VK_ESCAPE) in it brings back the window it came in front of.
HWND WincePhoneWindow();
// The phone's window is the one in front and has the keys (the screen shows the phone).
BOOL WincePhoneInFront();

// Debug output captured since the reset (UTF-16, each text as it came), and its length.
size_t WinceDebugCaptured(WCHAR* to, size_t capacity);
void WinceDebugClear();
// From now on each text OutputDebugStringW takes is also written to fd as UTF-8, as an
// attached debugger's output window shows it; -1 (as after a reset) writes none.
void WinceDebugEcho(int fd);
// From now on an exception no one handles (a memory fault, an illegal instruction) ends the
// process as the device's kernel ends it: one line on the debug output's echo naming the
// exception, the faulting address and, when that lies in the reserve of the faulting
// thread's stack (the reservation its stack pointer is in), that it does; the process status
// is the exception code's low byte (0xC00000FD stack overflow: 253). WinceDeviceStart does
// this for the program.
void WinceExceptionsCatch();

// The call log: every API call in order, its name and its first numeric arguments. Only the
// last calls are kept (kWinceCallLogDefaultLimit after a reset), so a long run cannot grow
// it without bound; indexes count from the oldest kept call.
struct WinceCall {
  const char* name;
  uint32_t args[4];
  int count;  // arguments recorded
};
int WinceCallCount();
WinceCall WinceCallAt(int index);  // name null past the end
// Calls of that name in the log.
int WinceCallsOf(const char* name);
// Whether calls are logged from now on (as after a reset) or not: a long run without anyone
// to read the log keeps it from growing. Failure rules apply either way.
void WinceCallLogKeep(bool keep);
enum : size_t { kWinceCallLogDefaultLimit = size_t{1} << 20 };
// Keeps only the last limit calls from now on (the older ones already kept go at once).
void WinceCallLogLimit(size_t limit);
// Calls dropped from the kept log since the reset.
uint64_t WinceCallsDropped();
// Writes the kept calls to the file, one a line: the name, then its arguments in hex; a first
// line "# <n> earlier calls dropped" when some were. False when it cannot be written.
bool WinceCallLogSave(const char* path);
// From now on also writes every call to the file as it comes, in that form, a whole line at a
// time (null: stops and closes the file). A reset leaves the stream as it is. False when it
// cannot be opened, or when the stream it ends lost a write (a full disk).
bool WinceCallLogStream(const char* path);
// The nth call (1 = the next one) of name from now fails with error, as the system would.
void WinceFailCall(const char* name, int nth, DWORD error);

// What a test runs as the layer takes some of its calls, on the caller's thread and outside
// the layer's locks; a null member (all of them after a reset) runs nothing.
struct WinceHooks {
  // GetSystemTime, before it reads the clock.
  void (*systemTimeRead)();
  // DialogBoxIndirectParamW, before anything else (a failing one too).
  void (*dialogOpening)(HWND parent);
  // LoadLibraryW, once it has answered: the name asked for and the module (null: it failed).
  void (*libraryLoaded)(LPCWSTR name, HMODULE module);
  // FreeLibrary, before anything else.
  void (*libraryFreeing)(HMODULE module);
};
extern WinceHooks wince_hooks;

}  // namespace wce

// The further facilities' device side, one header each under wce/.
#include "wce/winsock_control.h"
#include "wce/connmgr_control.h"
#include "wce/wave_control.h"
#include "wce/display_control.h"
#include "wce/gl_control.h"
#include "wce/power_control.h"
#include "wce/focus_control.h"
#include "wce/keyboard_control.h"
#include "wce/ime_control.h"
#include "wce/scenario_control.h"
#include "wce/resources_control.h"
#include "wce/dialog_control.h"
#include "wce/sip_control.h"
#include "wce/process_control.h"
#include "wce/device_control.h"
#include "wce/message_box_control.h"
#include "wce/registry_control.h"
#include "wce/sim_control.h"
#include "wce/tapi_control.h"
#include "wce/crypto_control.h"
#include "wce/library_control.h"
#include "wce/com_control.h"
#include "wce/dshow_control.h"
#include "wce/imaging_control.h"
#include "wce/poom_control.h"
#include "wce/paint_control.h"
#include "wce/key_state_control.h"
#include "wce/vibration_control.h"
#include "wce/device_files_control.h"
#include "wce/sensor_control.h"
#include "wce/sync_control.h"
#include "wce/gps_control.h"
#include "wce/device_profile_control.h"
#include "wce/user_files_control.h"
#include "wce/screen_control.h"
#include "wce/touch_control.h"
