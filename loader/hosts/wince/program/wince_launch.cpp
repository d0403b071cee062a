// The launch host: programs by their path, URLs through the system browser.
#include "program/wince_launch.h"

#include "wince_api.h"
#include "program/wince_entry.h"
#include "display/wince_display.h"

namespace {

enum : uint32_t { kNameUnits = 256, kNameLimit = kNameUnits - 1, kSchemeReach = 5 };
const char kBrowser[] = "\\Windows\\IExplore.exe";

// Narrow text into units; false (nothing usable) when it needs more than 255 characters.
bool Widen(const char* text, wce::WCHAR* out) {
  if (wce::mbstowcs(nullptr, text, 0) > kNameLimit) return false;
  wce::mbstowcs(out, text, kNameUnits);
  out[kNameLimit] = 0;
  return true;
}

// "://" beginning at offset 0 to 5.
bool IsUrl(const char* path) {
  for (uint32_t i = 0; i <= kSchemeReach && path[i]; ++i) {
    if (path[i] == ':' && path[i + 1] == '/' && path[i + 2] == '/') return true;
  }
  return false;
}

}  // namespace

int ProcessStart(const char* program, const char* arguments) {
  wce::WCHAR application[kNameUnits], commandLine[kNameUnits] = {};
  if (!program || !Widen(program, application)) return 0;
  if (arguments && !Widen(arguments, commandLine)) return 0;
  wce::PROCESS_INFORMATION info = {};
  if (!wce::CreateProcessW(application, commandLine, nullptr, nullptr, wce::FALSE, 0, nullptr, nullptr,
                           nullptr, &info)) {
    return 0;
  }
  // The started program runs on its own: nothing here waits for it.
  wce::CloseHandle(info.hThread);
  wce::CloseHandle(info.hProcess);
  return 1;
}

int LaunchPath(const char* path, int exitAfter) {
  if (!path) return 1;
  // What the system cannot take whole is refused before anything changes on the screen.
  // The browser takes its whole command line as the URL, so the URL goes as it is.
  if (wce::mbstowcs(nullptr, path, 0) > kNameLimit) return 1;
  DisplayRestoreOrientation();
  int started = IsUrl(path) ? ProcessStart(kBrowser, path) : ProcessStart(path, nullptr);
  if (!started) {
    DisplaySetFixedOrientation();
    return 1;
  }
  // An application that ends now leaves the screen anyway; the caller ends it.
  if (!exitAfter) wce::ShowWindow(WinceEntryStateGet()->mainWindow, wce::SW_MINIMIZE);
  return 0;
}
