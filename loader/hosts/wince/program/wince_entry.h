// Program entry, single instance and main window of loader_wince: the host state they own
// and the functions the other Windows CE files (and the tests) use.
#pragma once

#include <stdint.h>

#include "wince_api.h"

enum : uint32_t {
  kInstanceMessage = 0x8F01,  // asks a window for its instance identity
  kBaseNameUnits = 256,
};
// HostActivity: where the application stands towards the user.
enum : int32_t { kActivityNotShown = 0, kActivityForeground = 2, kActivityBackground = 4 };

struct WinceEntryState {
  wce::HINSTANCE instance;
  wce::HWND mainWindow;      // null before CreateMainWindow and after DestroyMainWindow
  wce::HWND menuBar;         // the shell's menu bar of the main window, null when none
  wce::HANDLE instanceMutex;
  wce::WCHAR baseName[kBaseNameUnits];  // the executable's name without folder and extension
  uint32_t instanceIdentity;            // never 0 while the instance runs; 0 after DestroyMainWindow
  int32_t activity;  // kActivity...: not shown at the start and after the device core stops
  uint8_t folderReported;  // the program's folder could not be used, and that was said once
};

WinceEntryState* WinceEntryStateGet();

// ---- What the entry hands over to (wince_entry.cpp) ----
// The loader's whole life and its verdict on it: the shared code's functions of these names
// (host/host_upcalls.h). A life in which an application ran cannot be had without running an
// image, so a test puts its own functions in for the time of the test and then puts these
// back (WinceLoaderHandOverReset). One list makes the table, its filling and a test's recorder.
#define WINCE_LOADER_HAND_OVER(X) \
  X(LoaderEntry)                  \
  X(LoaderStartFailed)

struct WinceLoaderHandOver {
#define WINCE_HAND_OVER_MEMBER(name) int (*name)();
  WINCE_LOADER_HAND_OVER(WINCE_HAND_OVER_MEMBER)
#undef WINCE_HAND_OVER_MEMBER
};
extern WinceLoaderHandOver wince_loader_hand_over;
void WinceLoaderHandOverReset();

// ---- Entry (wince_entry.cpp) ----
// The process entry: -1 when a running instance of the same executable was brought to the
// front instead, else, once the loader's whole life has run, 1 when no application could start
// in it (LoaderStartFailed) and 0 otherwise, whatever code the last application ended with.
int WinMain(wce::HINSTANCE instance, wce::HINSTANCE previous, wce::LPWSTR commandLine, int show);
// EnumWindows callback: context points to the HWND that receives a running instance's main
// window. FALSE (stop) on a match.
wce::BOOL FindRunningInstance(wce::HWND window, wce::LPARAM context);
// djb2 over the name's UTF-8 bytes taken as signed, case kept; 0 gives 1.
uint32_t InstanceIdentityOf(const wce::WCHAR* baseName);

// ---- Main window (wince_window.cpp) ----
extern const wce::WCHAR kMainWindowClass[];
// 0 ok (also when the window exists), 1 when the class or the window is refused.
int CreateMainWindow();
// Always 0: the window goes, the mutex is released, the identity is 0, the class unregistered.
int DestroyMainWindow();
wce::LRESULT MainWndProc(wce::HWND window, wce::UINT message, wce::WPARAM wparam, wce::LPARAM lparam);
