// What the layer's files share: the one lock and the wait every blocking call goes through,
// the per-thread records, the handle table, the call log's entry check and the resets.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "wince_api.h"
#include "wince_control.h"  // WinceCall, made by each call

namespace wce {

// ---- One lock over every object of the layer; a wake for every waiter ---------------------
// Every call of the layer takes the lock, most calls several times, so taking and giving it
// back uncontended is one atomic operation inline (a library mutex costs each message three
// calls through the procedure table under the emulator). The word: 0 free, 1 held, 2 held
// with threads asleep on it (its release wakes one). The set-up (the clock) runs once, before
// the first lock.
extern std::atomic<uint32_t> layer_lock_word;
extern std::atomic<bool> layer_ready;
void LayerStart();
void LayerLockContended();  // sleeps until the word is taken
void LayerUnlockWake();     // wakes one sleeper
inline void LayerLock() {
  if (!layer_ready.load(std::memory_order_acquire)) LayerStart();
  uint32_t free_word = 0;
  if (!layer_lock_word.compare_exchange_strong(free_word, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
    LayerLockContended();
  }
}
inline void LayerUnlock() {
  if (layer_lock_word.exchange(0, std::memory_order_release) == 2) LayerUnlockWake();
}
// Wakes every waiter to look again (an object changed, time moved).
void LayerChanged();
struct ThreadRecord;
// Wakes the one thread whose queue changed (a message for it, a paint due). Lock held.
void LayerWakeThread(ThreadRecord* thread);

// ---- The clock (clock.cpp) -----------------------------------------------------------------
enum : uint64_t { kForever = UINT64_MAX };
// Microseconds since the device started; only moves forward. Takes no lock.
uint64_t ClockNowUs();
// Deadline in clock us for a wait of ms (INFINITE gives kForever). Lock held.
uint64_t ClockDeadline(DWORD milliseconds);
// Lock held: sleeps until a change or the deadline; false once the deadline has passed.
bool LayerWait(uint64_t deadline_us);
DWORD ClockTickCount();  // takes no lock

// ---- Threads (threads.cpp) -----------------------------------------------------------------
struct Window;
struct Object;
struct SentMessage {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  LRESULT result;
  bool done, failed, abandoned, notify;  // notify: nobody waits for it
  ThreadRecord* sender;                  // woken by the answer; null for a notification
  // What another program of the device asked (device_share.h): its DeviceAsk, the program
  // and the number its answer goes back with; 0 for this program's own messages.
  uint32_t device_ask = 0;
  int32_t device_from = 0;
  uint32_t device_id = 0;
};
struct Timer {
  HWND window;
  UINT id;
  uint64_t elapse_us, due_us;
  TIMERPROC callback;
};
// A thread's posted messages in order: taken from the front without moving the rest (the
// front is an index; the storage is reused once the queue runs empty, and compacted when a
// queue that is never read empty has taken many).
struct PostedQueue {
  std::vector<MSG> items;
  size_t head = 0;
  bool empty() const { return head == items.size(); }
  size_t size() const { return items.size() - head; }
  MSG& at(size_t i) { return items[head + i]; }
  MSG& back() { return items.back(); }
  void push_back(const MSG& m) { items.push_back(m); }
  void erase(size_t i) {
    if (i == 0) {
      ++head;
    } else {
      items.erase(items.begin() + static_cast<long>(head + i));
    }
    if (head == items.size()) {
      clear();
    } else if (head >= 256 && head * 2 >= items.size()) {  // a queue never read empty stays small
      items.erase(items.begin(), items.begin() + static_cast<long>(head));
      head = 0;
    }
  }
  void clear() {
    items.clear();
    head = 0;
  }
};
struct ThreadRecord {
  DWORD id;
  bool ended;
  std::deque<SentMessage*> sent;
  PostedQueue posted;
  bool quit;
  int quit_code;
  std::vector<Timer> timers;
  std::vector<Object*> waiting;  // what its wait now counts itself a waiter of
  int paints_due;                // its windows whose WM_PAINT is due
  int wakes;                     // times its waits were woken (WinceThreadWakes)
  int idle_fetches_off_stack;    // fetches that found its queue empty, made on another stack
                                 // than the thread's own or while the program has a stack of
                                 // its own (code of a fibre waiting for input)
  uintptr_t stack_low, stack_high;  // the thread's own stack (0, 0 when unknown)
};
// The calling thread's record, made on its first call. Lock held.
extern __thread ThreadRecord* this_thread_record;  // the record once made (no wrapper to call)
ThreadRecord* ThisThreadMake();
inline ThreadRecord* ThisThread() { return this_thread_record != nullptr ? this_thread_record : ThisThreadMake(); }
ThreadRecord* ThisThreadIfAny();  // null before its first call; lock held
ThreadRecord* ThreadById(DWORD id);  // lock held; null when gone
std::vector<ThreadRecord*>& ThreadRecords();  // lock held
bool ThreadsRunning();  // threads CreateThread started are still running; lock held
// Every wait of the layer passes here (LayerWait): a thread that TerminateThread asked to end
// ends here for good, giving up what its wait holds and the lock. Lock held.
void ThreadEndIfTerminated();

// ---- Handles (handles.cpp) -----------------------------------------------------------------
enum class Kind { Thread, Event, Mutex, File, Find, Process, Device, Gps };
struct Object {
  Kind kind;
  int handles;         // open handles on it
  bool busy;           // still used apart from handles (a running thread)
  std::u16string name; // named events and mutexes
  void* data;          // the kind's record
  void (*free_data)(void* data);
  int waiters = 0;     // threads now waiting on it: it outlives its handles until they leave
};
HANDLE HandleOpen(Object* object);         // lock held; null when the table is full
Object* HandleObject(HANDLE handle, Kind kind);  // lock held; null for another kind
Object* ObjectMake(Kind kind, void* data, void (*free_data)(void*));
Object* ObjectFindNamed(const std::u16string& name);
// Frees the object when no handle and no user holds it. Lock held.
void ObjectRelease(Object* object);
// Closes a handle of that kind; false (ERROR_INVALID_HANDLE) otherwise. Lock held.
bool HandleClose(HANDLE handle, Kind kind);

// ---- Wait objects (sync.cpp) ---------------------------------------------------------------
// WAIT_OBJECT_0 / WAIT_ABANDONED when the object is signalled for this thread (and taken),
// WAIT_TIMEOUT when not. Lock held.
DWORD ObjectTryTake(Object* object, DWORD thread_id);
void MutexesAbandon(DWORD thread_id);  // the thread ended owning them; lock held
void ThreadObjectEnded(Object* object, DWORD code);  // lock held
// An event object without a handle yet, and setting or clearing it (waking its waiters);
// for the objects that wait like events (message queues). Lock held.
Object* EventObjectMake(bool manual_reset, bool initial_state);
void EventObjectSet(Object* event, bool signalled);

// ---- Windows and messages (windows.cpp, messages.cpp) --------------------------------------
// Case-folded comparison (ASCII and Latin-1 letters), as window classes and file names fold.
bool SameFolded(const std::u16string& a, const std::u16string& b);
WCHAR FoldUnit(WCHAR u);
void WindowsOfThreadGone(DWORD thread_id);   // lock held
void QueueThreadGone(ThreadRecord* thread);  // fails what waits on it; lock held
// Delivers a message without waiting for it: at once on the window's thread (lock released
// for the call), queued as a sent message for another thread.
void NotifyWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Calls the window's procedure with the lock released; 0 for a window that is gone.
LRESULT CallProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
DWORD WindowThread(HWND window);  // 0 when no window; lock held
// The system posts to a window's queue (no call is logged); lock held.
void PostFromSystem(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void TimersOfWindowGone(HWND window);  // lock held
// Focus (focus.cpp): it follows the active window, and leaves a window that goes. Lock held.
void FocusFollowActivation(HWND activated);
void FocusWindowGone(HWND window);
HWND GetFocusLocked();
// Posts into the window's thread queue, as input arrives (false when the window is gone).
bool NotifyPost(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// PostMessageW to a window with the lock held (a media graph's notice).
BOOL PostLocked(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Posts the filter graphs' events that are due; the clock time of the next one. Lock held.
uint64_t MediaGraphsDue();

// ---- The executable (module.cpp) -----------------------------------------------------------
HINSTANCE ExecutableInstance();  // what GetModuleHandleW(null) answers

// ---- Stream drivers (device_files.cpp) ------------------------------------------------------
// A name of the device form ("ACS1:"); its open (INVALID_HANDLE_VALUE with the error set when
// no driver has it). Lock not held.
bool DeviceFileName(LPCWSTR name);
HANDLE DeviceFileOpen(LPCWSTR name);

// ---- Call log (calls.cpp) ------------------------------------------------------------------
// Records the call; true when a failure rule says this call fails (its error is then set).
// While no log is kept or streamed and no rule waits (calls_quiet) a call costs one load, inline.
// The entry is made here, where its arguments are known, so that a kept call does no more
// than take its place.
extern std::atomic<bool> calls_quiet;
bool CallFailsRecorded(const WinceCall& entry);
inline bool CallFails(const char* name, std::initializer_list<uint32_t> args = {}) {
  if (calls_quiet.load(std::memory_order_acquire)) return false;
  WinceCall entry{name, {0, 0, 0, 0}, 0};
  for (uint32_t a : args) {
    if (entry.count == 4) break;
    entry.args[entry.count++] = a;
  }
  return CallFailsRecorded(entry);
}
inline uint32_t Arg(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// ---- The device's facts (device.cpp) ---------------------------------------------------------
// SystemParametersInfoW's device texts (SPI_GETPLATFORMTYPE, SPI_GETOEMINFO); FALSE with the
// error set for any other action.
BOOL DeviceParametersInfo(UINT action, UINT param, LPVOID value);

// ---- The executable (module.cpp) ------------------------------------------------------------
std::u16string ModuleExecutablePath();  // "\folder\name.exe"; takes the lock

// ---- The device profile (device_profile.cpp) --------------------------------------------------
struct WinceDeviceProfile;
// Every module back to its empty state (reset.cpp); then the device is built from a profile.
void LayerResetModules();
void DeviceProfileApply(const WinceDeviceProfile& profile);

// ---- Resets, in reset.cpp's order ------------------------------------------------------------
void WindowsReset();
void MessagesReset();
void HandlesReset();
void MemoryReset();
void StreamsReset();
void DebugReset();
void CallsReset();
void ClockReset();
void ShellReset();
void ModuleReset();
void FilesReset();
void WinsockReset();
void ConnMgrReset();
void WaveReset();
void DisplayReset();
void GlDoublesReset();
void PowerReset();
void FocusReset();
void HotKeysReset();
void ImeReset();
void ResourcesReset();
void DialogsReset();
void SipReset();
void ProcessesReset();
void DeviceReset();
void MessageBoxReset();
void RegistryReset();
void SimReset();
void TapiReset();
void CryptReset();
void LibraryReset();
void ComReset();  // with the media and imaging classes
void PaintReset();
void KeyStateReset();
void VibrationReset();
void DeviceFilesReset();
void SensorsReset();
void GpsReset();

// ---- Faults (memory.cpp, exceptions.cpp) ----------------------------------------------------
// What a memory fault's address is: the reservation holding it (both 0: none), that page's
// protection (0: reserved, never committed), whether sp lies in the same reservation (it is
// the faulting thread's stack), and whether it was a guard page (which has its base access
// from now on).
struct MemoryFault {
  uintptr_t reserve_base, reserve_end;
  DWORD page_protect;
  bool stack;
  bool guard;
};
MemoryFault MemoryFaultAt(uintptr_t address, uintptr_t sp);
// A stack pointer that has left every reservation, below a stack's reservation by at most
// within bytes (a frame larger than the room below the stack jumped it): that reservation,
// as the stack; nothing (reserve_base 0) otherwise. Read without the layer's lock.
MemoryFault MemoryStackAbove(uintptr_t sp, uintptr_t within);
// Whether the program holds a stack it reserved for itself (an application stack, where the
// program's own code runs); under the layer's lock.
bool MemoryStackReserved();
// The calling thread's own stack for the kernel's exception path, which runs there whatever
// the thread's stack pointer was, and a note of where its stack and the reserve below it lie;
// a thread the layer starts gets one at its start and gives it back at its end.
enum : size_t { kThreadStackReserve = 65536 };
void ExceptionStackGive();
void ExceptionStackTake();

// ---- Debug output's echo (debug_echo.cpp) ---------------------------------------------------
void DebugEchoWrite(const WCHAR* text, size_t length);  // to the echo's descriptor, if any
void TextEchoWrite(int fd, const WCHAR* text, size_t length);  // as UTF-8; nothing for fd -1
void DebugEchoReset();
int DebugEchoFd();  // the echo's descriptor (-1: none), read without a lock
// The system's own debug output (a notice of the layer's, not the program's call: not logged).
void SystemDebugOutput(const std::u16string& text);

}  // namespace wce
