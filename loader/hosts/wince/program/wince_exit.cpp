// The exit status a deployment tool reads: with the marker "n7q_deploy_flag.txt" in the data
// folder, "exited.txt" there holds the exit code's digits. Written through the system's file
// calls in the data folder itself (where the File module's relative names land), so that it
// works whether or not the File module still runs.
#include "host/host_platform.h"
#include "window/wince_activity.h"
#include "wince_api.h"

namespace {

enum : uint32_t { kFolderBytes = 128, kPathUnits = 192 };

// folder + '\' + name as a system path; false when it does not fit.
bool PathIn(const char* folder, const char* name, wce::WCHAR* out) {
  uint32_t n = 0;
  for (const char* p = folder; *p; ++p) {
    if (n + 1 >= kPathUnits) return false;
    out[n++] = static_cast<unsigned char>(*p);
  }
  if (n + 1 >= kPathUnits) return false;
  out[n++] = u'\\';
  for (const char* p = name; *p; ++p) {
    if (n + 1 >= kPathUnits) return false;
    out[n++] = static_cast<unsigned char>(*p);
  }
  out[n] = 0;
  return true;
}

}  // namespace

void WriteExitStatus(int code) {
  char folder[kFolderBytes];
  if (HostPlatformCurrentFolder(folder, sizeof(folder)) != 0) return;
  wce::WCHAR marker[kPathUnits], status[kPathUnits];
  if (!PathIn(folder, "n7q_deploy_flag.txt", marker) || !PathIn(folder, "exited.txt", status)) return;
  if (wce::GetFileAttributesW(marker) == wce::INVALID_FILE_ATTRIBUTES) return;
  wce::HANDLE file = wce::CreateFileW(status, wce::GENERIC_WRITE, 0, nullptr, wce::CREATE_ALWAYS,
                                      wce::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == wce::INVALID_HANDLE_VALUE) return;
  char digits[12];
  int n = 0;
  unsigned value = code < 0 ? 0u - static_cast<unsigned>(code) : static_cast<unsigned>(code);
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  if (code < 0) digits[n++] = '-';
  char text[12];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  wce::DWORD written = 0;
  wce::WriteFile(file, text, static_cast<wce::DWORD>(n), &written, nullptr);
  wce::CloseHandle(file);
}
