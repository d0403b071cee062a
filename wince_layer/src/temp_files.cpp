// GetTempPathW and SetFileAttributesW over the sandbox.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "ce_paths.h"
#include "layer_internal.h"

namespace wce {

DWORD GetTempPathW(DWORD n, LPWSTR path) {
  static const WCHAR kTemp[] = u"\\Temp\\";
  constexpr DWORD kLength = sizeof(kTemp) / sizeof(kTemp[0]) - 1;
  if (CallFails("GetTempPathW", {n})) return 0;
  // The device has the folder from its start; the sandbox gets it when first asked.
  HostPath where;
  if (MapPath(u"\\Temp", &where) == ERROR_SUCCESS && !where.exists) mkdirat(where.dir, where.entry.c_str(), 0777);
  if (path == nullptr || n <= kLength) return kLength + 1;
  for (DWORD i = 0; i <= kLength; ++i) path[i] = kTemp[i];
  return kLength;
}

BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  if (CallFails("SetFileAttributesW", {attributes})) return FALSE;
  HostPath p;
  DWORD error = MapPath(name, &p);
  if (error == ERROR_SUCCESS && !p.exists) error = ERROR_FILE_NOT_FOUND;
  if (error == ERROR_SUCCESS && S_ISDIR(p.st.st_mode)) error = ERROR_ACCESS_DENIED;
  if (error == ERROR_SUCCESS) {
    mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (p.st.st_mode & ~mode_t{0222}) : (p.st.st_mode | S_IWUSR);
    // Never through a link put there since it was looked at.
    if (fchmodat(p.file_dir, p.file_entry.c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW) != 0) {
      error = errno == EOPNOTSUPP ? DWORD{ERROR_ACCESS_DENIED} : ErrorFromErrno(errno);
    }
  }
  if (error != ERROR_SUCCESS) return SetLastError(error), FALSE;
  return TRUE;
}

}  // namespace wce
