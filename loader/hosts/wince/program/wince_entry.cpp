// The process entry: the executable's name, and the rule that only one copy of it runs.
#include "program/wince_entry.h"

#include "host/host_upcalls.h"
#include "program/wince_text.h"

namespace {

WinceEntryState entry_state;

enum : uint32_t {
  kModulePathUnits = 256,
  kFindTimeoutMs = 200,
  kClassNameUnits = 32,
};

// The executable's name without folder and extension: only a '.' after the last '\' starts
// the extension, so a dotted folder keeps a name without one whole.
void BaseNameFromPath(const wce::WCHAR* path, wce::WCHAR* out) {
  int length = static_cast<int>(wce::wcslen(path));
  int start = 0, end = length;
  for (int i = 0; i < length; ++i) {
    if (path[i] == '\\') start = i + 1, end = length;
    if (path[i] == '.') end = i;
  }
  int n = end - start;
  if (n > static_cast<int>(kBaseNameUnits) - 1) n = kBaseNameUnits - 1;
  for (int i = 0; i < n; ++i) out[i] = path[start + i];
  out[n] = 0;
}

}  // namespace

WinceEntryState* WinceEntryStateGet() { return &entry_state; }

namespace {
constexpr WinceLoaderHandOver kLoaderHandOver = {
#define WINCE_HAND_OVER_FILLING(name) name,
    WINCE_LOADER_HAND_OVER(WINCE_HAND_OVER_FILLING)
#undef WINCE_HAND_OVER_FILLING
};
}  // namespace

WinceLoaderHandOver wince_loader_hand_over = kLoaderHandOver;

void WinceLoaderHandOverReset() { wince_loader_hand_over = kLoaderHandOver; }

uint32_t InstanceIdentityOf(const wce::WCHAR* baseName) {
  char bytes[kBaseNameUnits * 3];
  if (Utf16ToUtf8(baseName, -1, bytes, sizeof(bytes)) < 0) bytes[0] = 0;
  uint32_t h = 5381;
  for (const char* c = bytes; *c; ++c) h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
  return h != 0 ? h : 1;
}

wce::BOOL FindRunningInstance(wce::HWND window, wce::LPARAM context) {
  // Only our own main windows are asked: no other program hears the private message.
  wce::WCHAR className[kClassNameUnits];
  if (wce::GetClassNameW(window, className, kClassNameUnits) == 0 ||
      wce::wcscmp(className, kMainWindowClass) != 0) {
    return wce::TRUE;
  }
  wce::DWORD_PTR answer = 0;
  if (wce::SendMessageTimeout(window, kInstanceMessage, 0, 0, wce::SMTO_NORMAL, kFindTimeoutMs, &answer) &&
      answer == entry_state.instanceIdentity) {
    *reinterpret_cast<wce::HWND*>(context) = window;
    return wce::FALSE;
  }
  return wce::TRUE;
}

int WinMain(wce::HINSTANCE instance, wce::HINSTANCE, wce::LPWSTR, int) {
  entry_state.instance = instance;
  wce::WCHAR path[kModulePathUnits] = {};
  wce::GetModuleFileNameW(nullptr, path, kModulePathUnits);
  BaseNameFromPath(path, entry_state.baseName);
  entry_state.instanceIdentity = InstanceIdentityOf(entry_state.baseName);

  static const wce::WCHAR kPrefix[] = u"n7q_";
  wce::WCHAR mutexName[4 + kBaseNameUnits];
  wce::wcscpy(mutexName, kPrefix);
  wce::wcscpy(mutexName + 4, entry_state.baseName);
  entry_state.instanceMutex = wce::CreateMutexW(nullptr, wce::TRUE, mutexName);
  wce::DWORD error = wce::GetLastError();
  if (error == wce::ERROR_ALREADY_EXISTS || error == wce::ERROR_ACCESS_DENIED) {
    wce::HWND found = nullptr;
    wce::EnumWindows(FindRunningInstance, reinterpret_cast<wce::LPARAM>(&found));
    if (found) {
      wce::ShowWindow(found, wce::SW_SHOW);
      wce::SetForegroundWindow(found);
      // Whoever started this copy learns why it ends at once.
      wce::OutputDebugStringW(u"loader_wince: the program already runs on this device and was brought to the front\n");
      return -1;
    }
    // No window answered: this copy runs beside the other.
  }
  // The loader's exit code (the last application's) is not the process status, but a life in
  // which no application could start must not read as a success to whoever started the program.
  wince_loader_hand_over.LoaderEntry();
  return wince_loader_hand_over.LoaderStartFailed() ? 1 : 0;
}
