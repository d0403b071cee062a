// The process launcher: records every start, never runs anything, and hands out process and
// thread handles that only name the record (waits refuse them; CloseHandle takes them).

#include <string>
#include <utility>
#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Answers CreateProcessW and lets the caller steer and inspect it. Each call is added to starts
// before its arguments are checked, and is marked started only once the arguments, the refused
// list and the handles have passed. WinceProcessRefuse makes a program fail with a chosen error;
// WinceProcessCount and WinceProcessAt read the record back. All of it lives in ps under the layer
// lock.
struct ProcessState {
  std::vector<WinceProcessStart> starts;
  std::vector<std::pair<std::u16string, DWORD>> refused;
  DWORD next_id = 0x2000;
};
ProcessState ps;

// Keeps at most MAX_PATH - 1 characters and ends the text in either case; null gives an empty one.
void CopyCut(WCHAR* to, const WCHAR* from) {
  size_t i = 0;
  for (; from != nullptr && from[i] != 0 && i + 1 < MAX_PATH; ++i) to[i] = from[i];
  to[i] = 0;
}

HANDLE NewHandle() {  // lock held
  Object* o = ObjectMake(Kind::Process, nullptr, nullptr);
  HANDLE h = HandleOpen(o);
  if (h == nullptr) ObjectRelease(o);
  return h;
}

}  // namespace

void ProcessesReset() {
  LayerLock();
  ps = ProcessState{};
  LayerUnlock();
}

BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line,
                    SECURITY_ATTRIBUTES* process_attributes,
                    SECURITY_ATTRIBUTES* thread_attributes, BOOL inherit_handles,
                    DWORD creation_flags, LPVOID environment, LPCWSTR current_directory,
                    STARTUPINFOW* startup_info, PROCESS_INFORMATION* info) {
  WinceProcessStart start{};
  CopyCut(start.program, application_name);
  CopyCut(start.command_line, command_line);
  bool fails = CallFails("CreateProcessW", {Arg(application_name), Arg(command_line), inherit_handles ? 1u : 0u, creation_flags});
  LayerLock();
  // An index, not a pointer: the lock is dropped below, and another start may make the vector
  // move.
  size_t recorded = ps.starts.size();
  ps.starts.push_back(start);
  LayerUnlock();
  // Checked after recording, so a call made to fail is still counted.
  if (fails) return FALSE;
  // Windows CE's form: no attributes, inheritance, environment, folder or startup record.
  if (application_name == nullptr || application_name[0] == 0 || process_attributes != nullptr ||
      thread_attributes != nullptr || inherit_handles || environment != nullptr ||
      current_directory != nullptr || startup_info != nullptr) {
    return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  }
  LayerLock();
  DWORD error = ERROR_SUCCESS;
  for (const auto& r : ps.refused) {
    // No break, so the last matching refusal wins; a later one with ERROR_SUCCESS lifts it.
    if (SameFolded(r.first, application_name)) error = r.second;
  }
  HANDLE process = nullptr, thread = nullptr;
  if (error == ERROR_SUCCESS && info != nullptr) {
    process = NewHandle();
    thread = process != nullptr ? NewHandle() : nullptr;
    if (thread == nullptr) {
      // Both handles or neither: the first is closed when the second cannot be had.
      if (process != nullptr) HandleClose(process, Kind::Process);
      error = ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  if (error == ERROR_SUCCESS) {
    ps.starts[recorded].started = TRUE;
    // The first start gets ids 0x2000 and 0x2004, the next 0x2008 and 0x200C.
    if (info != nullptr) *info = PROCESS_INFORMATION{process, thread, ps.next_id, ps.next_id + 4};
    ps.next_id += 8;
  }
  LayerUnlock();
  if (error != ERROR_SUCCESS) return SetLastError(error), FALSE;
  return TRUE;
}

int WinceProcessCount() {
  LayerLock();
  int n = static_cast<int>(ps.starts.size());
  LayerUnlock();
  return n;
}

bool WinceProcessAt(int index, WinceProcessStart* start) {
  LayerLock();
  bool ok = index >= 0 && static_cast<size_t>(index) < ps.starts.size();
  if (ok) *start = ps.starts[static_cast<size_t>(index)];
  LayerUnlock();
  return ok;
}

void WinceProcessRefuse(LPCWSTR program, DWORD error) {
  LayerLock();
  ps.refused.emplace_back(program, error);
  LayerUnlock();
}

}  // namespace wce
