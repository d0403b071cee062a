// The Windows CE API subset that loader_wince calls, as this machine gives it: real names,
// types, values and record layouts, documented Win32 behaviour, over POSIX. The one header
// the Windows CE host includes; everything lives in namespace wce, so no name reaches the
// machine's own C library (wcslen, mbstowcs, fopen and FILE exist there too).
#pragma once

#include <stddef.h>
#include <stdint.h>

// The C library's values (every C library has these).
#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif
#ifndef EOF
#define EOF (-1)
#endif

namespace wce {

// ---- Types ---------------------------------------------------------------------------------
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int32_t BOOL;
typedef unsigned int UINT;
typedef int32_t HRESULT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uintptr_t DWORD_PTR;
typedef DWORD COLORREF;
typedef void* HANDLE;
typedef void* LPVOID;
struct HWND__; typedef HWND__* HWND;
struct HINSTANCE__; typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HICON__; typedef HICON__* HICON;
typedef HICON HCURSOR;
struct HBRUSH__; typedef HBRUSH__* HBRUSH;
struct HMENU__; typedef HMENU__* HMENU;

enum : BOOL { FALSE = 0, TRUE = 1 };
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(intptr_t{-1});
enum : DWORD { INFINITE = 0xFFFFFFFFu, MAX_PATH = 260 };

// ---- Errors (GetLastError values) ----------------------------------------------------------
enum : DWORD {
  ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2, ERROR_PATH_NOT_FOUND = 3,
  ERROR_TOO_MANY_OPEN_FILES = 4, ERROR_ACCESS_DENIED = 5, ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8, ERROR_WRITE_PROTECT = 19,
  ERROR_NOT_SAME_DEVICE = 17, ERROR_NO_MORE_FILES = 18, ERROR_GEN_FAILURE = 31,
  ERROR_SHARING_VIOLATION = 32, ERROR_HANDLE_EOF = 38, ERROR_FILE_EXISTS = 80,
  ERROR_CANNOT_MAKE = 82,
  ERROR_INVALID_PARAMETER = 87, ERROR_DISK_FULL = 112, ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_INVALID_NAME = 123, ERROR_NEGATIVE_SEEK = 131, ERROR_DIR_NOT_EMPTY = 145,
  ERROR_ALREADY_EXISTS = 183, ERROR_FILENAME_EXCED_RANGE = 206, ERROR_DIRECTORY = 267,
  ERROR_NOT_OWNER = 288, ERROR_INVALID_ADDRESS = 487, ERROR_CLASS_ALREADY_EXISTS = 1410,
  ERROR_CLASS_DOES_NOT_EXIST = 1411, ERROR_CLASS_HAS_WINDOWS = 1412,
  ERROR_INVALID_WINDOW_HANDLE = 1400, ERROR_TIMEOUT = 1460,
};
DWORD GetLastError();
void SetLastError(DWORD error);

// ---- 16-bit text (the system code page is Latin-1: units above U+00FF narrow to '?') -----
size_t wcslen(const WCHAR* s);
WCHAR* wcscpy(WCHAR* to, const WCHAR* from);
int wcscmp(const WCHAR* a, const WCHAR* b);
// Latin-1 bytes to units; a null destination (typed: the C library has a wchar_t form) counts.
// Stops after n units (then unterminated).
size_t mbstowcs(WCHAR* to, const char* from, size_t n);
// Units to Latin-1 bytes, '?' beyond U+00FF; a null destination counts; at most n bytes.
size_t wcstombs(char* to, const WCHAR* from, size_t n);
// The code page conversions, over the system code page (CP_ACP, CP_OEMCP) only. A length of
// -1 takes the text up to its terminator, which is then converted and counted too; a
// destination size of 0 asks for the size needed. Too small a destination:
// ERROR_INSUFFICIENT_BUFFER (what fitted is written); another code page, a source length of 0
// or below -1, a null source or a null destination with a size: ERROR_INVALID_PARAMETER. Both
// answer 0 on failure. A unit without a byte becomes default_char ('?' when null), and
// *used_default (when given) says whether that happened.
enum : UINT { CP_ACP = 0, CP_OEMCP = 1 };
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR text, int units, char* to, int bytes,
                        const char* default_char, BOOL* used_default);
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* text, int bytes, LPWSTR to, int units);
enum : HRESULT {
  S_OK = 0,
  STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007Au),
  STRSAFE_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80070057u),
};
// Copies within cch units, always terminated; a cut copy answers INSUFFICIENT_BUFFER.
HRESULT StringCchCopyW(WCHAR* to, size_t cch, const WCHAR* from);

// ---- Handles, threads, synchronisation -----------------------------------------------------
struct SECURITY_ATTRIBUTES;
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
enum : DWORD {
  WAIT_OBJECT_0 = 0, WAIT_ABANDONED = 0x80, WAIT_TIMEOUT = 258, WAIT_FAILED = 0xFFFFFFFFu,
  MAXIMUM_WAIT_OBJECTS = 64, STILL_ACTIVE = 259, CREATE_SUSPENDED = 4,
  EVENT_PULSE = 1, EVENT_RESET = 2, EVENT_SET = 3,
};
BOOL CloseHandle(HANDLE object);
HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, DWORD stack_size,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    DWORD* thread_id);
DWORD ResumeThread(HANDLE thread);
// The thread ends with exit_code at its next wait inside the system (at once when it is the
// caller); its object is signalled once it has ended. Nothing of its own is cleaned up.
BOOL TerminateThread(HANDLE thread, DWORD exit_code);
BOOL GetExitCodeThread(HANDLE thread, DWORD* code);
DWORD GetCurrentThreadId();
HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manual_reset, BOOL initial_state,
                    LPCWSTR name);
BOOL EventModify(HANDLE event, DWORD operation);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL PulseEvent(HANDLE event);
// A name already in use gives that mutex, ERROR_ALREADY_EXISTS, and no ownership.
HANDLE CreateMutexW(SECURITY_ATTRIBUTES* attributes, BOOL initial_owner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// Windows CE waits for any one object: wait_all must be FALSE.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL wait_all,
                             DWORD milliseconds);
void Sleep(DWORD milliseconds);

// ---- Clock and time ------------------------------------------------------------------------
struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
struct FILETIME { DWORD dwLowDateTime, dwHighDateTime; };  // 100 ns since 1601-01-01 UTC
union LARGE_INTEGER { struct { DWORD LowPart; LONG HighPart; } u; int64_t QuadPart; };
union ULARGE_INTEGER { struct { DWORD LowPart; DWORD HighPart; } u; uint64_t QuadPart; };
struct TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes: UTC = local time + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
static_assert(sizeof(SYSTEMTIME) == 16 && sizeof(FILETIME) == 8);
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);
enum : DWORD { TIME_ZONE_ID_UNKNOWN = 0 };
DWORD GetTickCount();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void GetSystemTime(SYSTEMTIME* utc);
void GetLocalTime(SYSTEMTIME* local);
BOOL SetSystemTime(const SYSTEMTIME* utc);
DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* zone);
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* file_time);
BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* time);
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);

// ---- Windows, classes, z-order -------------------------------------------------------------
typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
typedef BOOL (*WNDENUMPROC)(HWND window, LPARAM context);
struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy, cx, y, x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
struct POINT { LONG x, y; };
struct RECT { LONG left, top, right, bottom; };
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
struct WINDOWPOS {  // WM_WINDOWPOSCHANGED's lParam
  HWND hwnd;
  HWND hwndInsertAfter;
  int x, y, cx, cy;
  UINT flags;
};
static_assert(sizeof(WNDCLASSW) == 40 && sizeof(MSG) == 28 && sizeof(WINDOWPOS) == 28);
typedef unsigned short ATOM;
enum : DWORD {
  WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_CLIPCHILDREN = 0x02000000,
  CS_NOCLOSE = 0x0200,
};
enum : int {
  GWL_WNDPROC = -4, GWL_ID = -12, GWL_STYLE = -16, GWL_EXSTYLE = -20, GWL_USERDATA = -21,
  SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWNA = 8,
  SM_CXSCREEN = 0, SM_CYSCREEN = 1,
};
enum : UINT {
  SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOACTIVATE = 0x0010,
};
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(intptr_t{1});
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t{-1});
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t{-2});
ATOM RegisterClassW(const WNDCLASSW* window_class);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, LPVOID create_parameter);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsChild(HWND parent, HWND window);
HWND GetParent(HWND window);
// First top-level window in z-order with that class (and title, unless null); case folds.
HWND FindWindowW(LPCWSTR class_name, LPCWSTR title);
// Top-level windows from the top of the z-order; a FALSE from the callback stops and gives 0.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM context);
// The window's class name as registered, cut to n - 1 units; the units copied, 0 on failure.
int GetClassNameW(HWND window, LPWSTR name, int n);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
// A window of the calling thread whose update region is not empty gets WM_PAINT at once.
BOOL UpdateWindow(HWND window);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height,
                  UINT flags);
// With repaint the whole client area becomes invalid; its WM_PAINT comes through the queue.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND window, RECT* rect);
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);
int GetSystemMetrics(int index);
HMODULE GetModuleHandleW(LPCWSTR module_name);
// Windows CE names the executable "\folder\name.exe"; a cut name fills the buffer (result n).
DWORD GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD n);

// ---- Messages --------------------------------------------------------------------------------
enum : UINT {
  WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
  WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008,
  WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_SHOWWINDOW = 0x0018,
  WM_SETTINGCHANGE = 0x001A, WM_WINDOWPOSCHANGED = 0x0047, WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_TIMER = 0x0113, WM_USER = 0x0400,
  WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
  MK_LBUTTON = 0x0001,
  WA_INACTIVE = 0, WA_ACTIVE = 1,
  PM_NOREMOVE = 0, PM_REMOVE = 1,
  SMTO_NORMAL = 0, SMTO_BLOCK = 1, SMTO_ABORTIFHUNG = 2,
};
typedef void (*TIMERPROC)(HWND window, UINT message, UINT id, DWORD time);
// WM_PAINT: validates the window. WM_CLOSE: destroys it.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Same thread: the procedure runs at once. Another thread's window: the message runs inside
// that thread's GetMessageW, PeekMessageW or own sending, and the sender waits for it.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// As SendMessageW, waiting at most timeout ms of the clock: 0 and ERROR_TIMEOUT then.
LRESULT SendMessageTimeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                           UINT flags, UINT timeout, DWORD_PTR* result);
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);
// Order: sent messages (run inside), posted ones in order, WM_QUIT, then due WM_TIMER.
// 0 on WM_QUIT, -1 on a bad window filter.
BOOL GetMessageW(MSG* msg, HWND window, UINT first, UINT last);
BOOL PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
// Without a window the id is chosen and WM_TIMER goes to the thread with that id.
UINT SetTimer(HWND window, UINT id, UINT elapse, TIMERPROC callback);
BOOL KillTimer(HWND window, UINT id);

// ---- Shell: menu bar and full screen -------------------------------------------------------
struct SHMENUBARINFO {
  DWORD cbSize;
  HWND hwndParent;
  DWORD dwFlags;
  UINT nToolBarId;
  HINSTANCE hInstRes;
  int nBmpId;
  int cBmpImages;
  HWND hwndMB;
  COLORREF clrBk;
};
static_assert(sizeof(SHMENUBARINFO) == 36, "the shell reads a 36-byte menu bar record");
enum : UINT { SHCMBM_OVERRIDEKEY = 0x0593 };
enum : DWORD {
  SHMBOF_NODEFAULT = 0x1, SHMBOF_NOTIFY = 0x2,
  SHFS_SHOWTASKBAR = 0x01, SHFS_HIDETASKBAR = 0x02, SHFS_SHOWSIPBUTTON = 0x04,
  SHFS_HIDESIPBUTTON = 0x08, SHFS_SHOWSTARTICON = 0x10, SHFS_HIDESTARTICON = 0x20,
};
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
HWND SHFindMenuBar(HWND window);
BOOL SHFullScreen(HWND window, DWORD state);

// ---- Memory ----------------------------------------------------------------------------------
enum : DWORD {
  MEM_COMMIT = 0x1000, MEM_RESERVE = 0x2000, MEM_DECOMMIT = 0x4000, MEM_RELEASE = 0x8000,
  MEM_FREE = 0x10000, MEM_PRIVATE = 0x20000,
  PAGE_NOACCESS = 0x01, PAGE_READONLY = 0x02, PAGE_READWRITE = 0x04, PAGE_EXECUTE = 0x10,
  PAGE_EXECUTE_READ = 0x20, PAGE_EXECUTE_READWRITE = 0x40,
  // A modifier: the first access to such a page faults once, then the page has its base access.
  PAGE_GUARD = 0x100,
};
struct MEMORY_BASIC_INFORMATION {
  LPVOID BaseAddress;
  LPVOID AllocationBase;
  DWORD AllocationProtect;
  DWORD RegionSize;
  DWORD State;
  DWORD Protect;
  DWORD Type;
};
static_assert(sizeof(MEMORY_BASIC_INFORMATION) == 28);
LPVOID VirtualAlloc(LPVOID address, DWORD size, DWORD type, DWORD protect);
BOOL VirtualFree(LPVOID address, DWORD size, DWORD type);
DWORD VirtualQuery(const void* address, MEMORY_BASIC_INFORMATION* info, DWORD length);
BOOL VirtualProtect(LPVOID address, DWORD size, DWORD protect, DWORD* old_protect);
// Exception codes: an exception no handler takes ends the process with its code.
enum : DWORD {
  STATUS_GUARD_PAGE_VIOLATION = 0x80000001, EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002,
  EXCEPTION_ACCESS_VIOLATION = 0xC0000005, EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D,
  EXCEPTION_STACK_OVERFLOW = 0xC00000FD,
};

// ---- Processes and the instruction cache ----------------------------------------------------
// The current process's pseudo handle, as Windows CE gives it; it needs no CloseHandle.
HANDLE GetCurrentProcess();
// Makes written code visible to instruction fetch: [base, base + size), or with a null base
// the whole cache (every executable mapping of the process). Only the current process can be
// named: another handle fails with ERROR_INVALID_HANDLE.
BOOL FlushInstructionCache(HANDLE process, const void* base, DWORD size);

// ---- Debug output ----------------------------------------------------------------------------
void OutputDebugStringW(LPCWSTR text);

// ---- Files (paths in the Windows CE namespace: "\" is the root, names fold case) -----------
enum : DWORD {
  GENERIC_READ = 0x80000000u, GENERIC_WRITE = 0x40000000u,
  FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2,
  CREATE_NEW = 1, CREATE_ALWAYS = 2, OPEN_EXISTING = 3, OPEN_ALWAYS = 4, TRUNCATE_EXISTING = 5,
  FILE_ATTRIBUTE_READONLY = 0x01, FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20, FILE_ATTRIBUTE_NORMAL = 0x80,
  INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu, INVALID_FILE_SIZE = 0xFFFFFFFFu,
  INVALID_SET_FILE_POINTER = 0xFFFFFFFFu,
  FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2,
};
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
};
static_assert(sizeof(WIN32_FIND_DATAW) == 560, "Windows CE's find record is 560 bytes");
struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
  DWORD dwOID;
};
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 56);
struct OVERLAPPED;
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* attributes,
                   DWORD disposition, DWORD flags, HANDLE template_file);
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done,
               OVERLAPPED* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method);
DWORD GetFileSize(HANDLE file, DWORD* size_high);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileTime(HANDLE file, FILETIME* created, FILETIME* accessed, FILETIME* written);
BOOL SetFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed,
                 const FILETIME* written);
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info);
BOOL DeleteFileW(LPCWSTR name);
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
BOOL CreateDirectoryW(LPCWSTR name, SECURITY_ATTRIBUTES* attributes);
BOOL RemoveDirectoryW(LPCWSTR name);
DWORD GetFileAttributesW(LPCWSTR name);
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE search);
BOOL GetDiskFreeSpaceExW(LPCWSTR folder, ULARGE_INTEGER* free_to_caller,
                         ULARGE_INTEGER* total, ULARGE_INTEGER* total_free);

// ---- C library streams over the same namespace (errors go to GetLastError) -----------------
struct FILE;
// The machine's <stdio.h> makes these macros with other values: here they are the CE ones,
// and a file that includes both names them through their values.
#pragma push_macro("_IOFBF")
#pragma push_macro("_IOLBF")
#pragma push_macro("_IONBF")
#undef _IOFBF
#undef _IOLBF
#undef _IONBF
// The same values by names no C library defines, for the layer's own code.
enum : int { kStreamFullyBuffered = 0x0000, kStreamLineBuffered = 0x0040, kStreamUnbuffered = 0x0004 };
enum : int { _IOFBF = kStreamFullyBuffered, _IOLBF = kStreamLineBuffered, _IONBF = kStreamUnbuffered };
#pragma pop_macro("_IOFBF")
#pragma pop_macro("_IOLBF")
#pragma pop_macro("_IONBF")
// Binary modes ("rb", "wb", "ab", "r+b", "w+b", "a+b"); folders are refused.
FILE* fopen(const char* name, const char* mode);
FILE* _wfopen(LPCWSTR name, LPCWSTR mode);
size_t fread(void* buffer, size_t size, size_t count, FILE* stream);
size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream);
int fseek(FILE* stream, long offset, int whence);
long ftell(FILE* stream);
int fflush(FILE* stream);
int fclose(FILE* stream);
int feof(FILE* stream);
int ferror(FILE* stream);
void clearerr(FILE* stream);
int setvbuf(FILE* stream, char* buffer, int mode, size_t size);

}  // namespace wce

// The further facilities, one header each under wce/, in namespace wce like the above.
#include "wce/com.h"
#include "wce/winsock.h"
#include "wce/connmgr.h"
#include "wce/critical_section.h"
#include "wce/thread_priority.h"
#include "wce/wave.h"
#include "wce/display.h"
#include "wce/power.h"
#include "wce/focus.h"
#include "wce/virtual_keys.h"
#include "wce/keyboard.h"
#include "wce/ime.h"
#include "wce/system_parameters.h"
#include "wce/resources.h"
#include "wce/dialog.h"
#include "wce/sip.h"
#include "wce/process.h"
#include "wce/device.h"
#include "wce/message_box.h"
#include "wce/registry.h"
#include "wce/sim.h"
#include "wce/tapi.h"
#include "wce/crypto.h"
#include "wce/library.h"
#include "wce/dshow.h"
#include "wce/imaging.h"
#include "wce/poom.h"
#include "wce/temp_files.h"
#include "wce/paint.h"
#include "wce/key_state.h"
#include "wce/vibration.h"
#include "wce/device_io.h"
#include "wce/gps.h"
