// Starting another program.
#pragma once

namespace wce {

struct STARTUPINFOW;  // Windows CE takes none: the argument must be null
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
static_assert(sizeof(PROCESS_INFORMATION) == 16);
// Windows CE starts application_name (a full path; required) with command_line as its whole
// argument text (null: none); it takes no security attributes, no inheritance, no
// environment, no current folder and no startup information. Both handles in info must be
// closed by the caller.
BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line,
                    SECURITY_ATTRIBUTES* process_attributes,
                    SECURITY_ATTRIBUTES* thread_attributes, BOOL inherit_handles,
                    DWORD creation_flags, LPVOID environment, LPCWSTR current_directory,
                    STARTUPINFOW* startup_info, PROCESS_INFORMATION* info);

}  // namespace wce
