// File roles of loader_wince, the primitives under the File module's folder driver among them:
// file data goes through the C library's streams, everything else through the Win32 file
// calls with 16-bit paths. Host paths are the system's: backslashes, letter case ignored.
#include "host/host_file.h"

#include <stdlib.h>

#include "clib/strings.h"
#include "host/host_platform.h"
#include "host/host_upcalls.h"
#include "wince_api.h"
#include "files/wince_path.h"

namespace {

// Units the size query's 16-bit path may take with its terminator (see kWidePathUnits).
enum : uint32_t { kWideSizePathUnits = 256 };

// Seconds from 1601-01-01 (FILETIME's start) to 1970-01-01, in milliseconds.
constexpr int64_t kFileTimeEpochMs = 11644473600000LL;

void Report(int32_t code, int32_t level) { SetError(kFileErrorDevice, code, level); }

// A host path that does not fit its units is refused with (File, 11, 2): cut short, it would
// name another file or folder. The streams take the same paths, so the limit holds for them
// too.
int WidePath(const char* path, wce::WCHAR* out, uint32_t units) {
  if (PathToWide(path, out, units)) return 0;
  Report(kFileErrBadPath, kErrorLevelFailed);
  return 1;
}

// 1 (with the same error) for a path the streams, which take it as it is, would not get
// through either.
int Refused(const char* path) {
  wce::WCHAR wide[kWidePathUnits];
  return WidePath(path, wide, kWidePathUnits);
}

// Bytes the caller may use and all bytes of the volume that holds the folder; (File, 6, 1)
// when the system cannot say.
int DiskSpace(const char* hostFolder, uint64_t* available, uint64_t* total) {
  wce::WCHAR wide[kWidePathUnits];
  if (WidePath(hostFolder, wide, kWidePathUnits)) return 1;
  wce::ULARGE_INTEGER forCaller, all, unused;
  if (!wce::GetDiskFreeSpaceExW(wide, &forCaller, &all, &unused)) {
    Report(kFileErrDriverFailed, kErrorLevelRejected);
    return 1;
  }
  *available = forCaller.QuadPart;
  *total = all.QuadPart;
  return 0;
}

// FileOpenMode bits -> fopen mode, the File module's mode texts.
struct ModeText {
  uint32_t bits;
  const char* text;
};
const ModeText kModeTexts[] = {
    {kOpenModeR, "rb"},     {kOpenModeW, "wb"},      {kOpenModeRPlus, "r+b"},
    {kOpenModeWPlus, "w+b"}, {kOpenModeA, "ab"},     {kOpenModeAPlus, "a+b"},
};

// Any other value has no mode text, and the open fails.
const char* FileOpenModeText(uint32_t bits) {
  for (const ModeText& row : kModeTexts)
    if (row.bits == bits) return row.text;
  return "";
}

// A failed call's last error -> the File error an operation gives for it; any other error
// gives (File, 6, 1).
struct LastErrorCode {
  wce::DWORD error;
  int32_t code;
};
const LastErrorCode kRemoveErrors[] = {
    {wce::ERROR_FILE_NOT_FOUND, kFileErrNotFound},
    {wce::ERROR_ACCESS_DENIED, kFileErrAccessDenied},
};
const LastErrorCode kMakeDirErrors[] = {
    {wce::ERROR_CANNOT_MAKE, kFileErrNotFound},
    {wce::ERROR_INVALID_NAME, kFileErrNotFound},
    {wce::ERROR_DIRECTORY, kFileErrNotFound},
    {wce::ERROR_ALREADY_EXISTS, kFileErrExists},
};
const LastErrorCode kTruncateErrors[] = {
    {wce::ERROR_FILE_NOT_FOUND, kFileErrNotFound},
    {wce::ERROR_PATH_NOT_FOUND, kFileErrNotFound},
    {wce::ERROR_ACCESS_DENIED, kFileErrAccessDenied},
    {wce::ERROR_SHARING_VIOLATION, kFileErrAccessDenied},
};
const LastErrorCode kRemoveDirErrors[] = {
    {wce::ERROR_FILE_NOT_FOUND, kFileErrNotFound},
    {wce::ERROR_PATH_NOT_FOUND, kFileErrNotFound},
    {wce::ERROR_SHARING_VIOLATION, kFileErrNotEmpty},
    {wce::ERROR_FILE_EXISTS, kFileErrNotEmpty},
    {wce::ERROR_DIR_NOT_EMPTY, kFileErrNotEmpty},
};

template <int N>
int ReportLastError(const LastErrorCode (&rows)[N]) {
  wce::DWORD error = wce::GetLastError();
  int32_t code = kFileErrDriverFailed;
  for (const LastErrorCode& row : rows)
    if (row.error == error) code = row.code;
  Report(code, kErrorLevelRejected);
  return 1;
}

wce::FILE* StreamOf(HostPoolRecord* record) { return static_cast<wce::FILE*>(record->base); }

// Opened for reading, shared with readers, as the queries of size and time open a file.
wce::HANDLE OpenForQuery(const wce::WCHAR* path) {
  return wce::CreateFileW(path, wce::GENERIC_READ, wce::FILE_SHARE_READ, nullptr,
                          wce::OPEN_EXISTING, wce::FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A folder listing: the search and the entry it found last, which the next call hands out
// (an empty name: the listing is exhausted).
struct Listing {
  wce::HANDLE search;
  wce::WIN32_FIND_DATAW pending;
};
static_assert(sizeof(Listing) == 564, "a listing is the search handle and one find record");

bool IsDotName(const wce::WCHAR* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

int32_t ListingEnd(Listing* listing) {
  listing->pending.cFileName[0] = 0;
  Report(kFileErrNotFound, kErrorLevelExpected);
  return 1;
}

}  // namespace

// ---- The primitives under the folder driver ----

int HostFileOpen(HostPoolRecord* record, const char* hostPath, uint32_t bits) {
  if (Refused(hostPath)) return 1;
  // The File module reports a failed open itself.
  wce::FILE* stream = wce::fopen(hostPath, FileOpenModeText(bits));
  if (!stream) return 1;
  // The File module's shared buffer is the only buffering: a write reaches the system at once.
  wce::setvbuf(stream, nullptr, wce::kStreamUnbuffered, 0);
  record->base = stream;
  return 0;
}

int32_t HostFileRead(void* buffer, int32_t count, HostPoolRecord* record) {
  wce::FILE* stream = StreamOf(record);
  size_t n = wce::fread(buffer, 1, count > 0 ? static_cast<size_t>(count) : 0, stream);
  if (!wce::feof(stream) && wce::ferror(stream)) Report(kFileErrSlotAbsent, kErrorLevelRejected);
  return static_cast<int32_t>(n);
}

int32_t HostFileWrite(const void* data, int32_t count, HostPoolRecord* record) {
  return static_cast<int32_t>(wce::fwrite(data, 1, count > 0 ? static_cast<size_t>(count) : 0, StreamOf(record)));
}

int32_t HostFileSeek(HostPoolRecord* record, int32_t offset, int32_t whence) {
  wce::FILE* stream = StreamOf(record);
  if (!(offset == 0 && whence == SEEK_CUR) && wce::fseek(stream, offset, whence) != 0) {
    if (!wce::feof(stream) && wce::ferror(stream)) Report(kFileErrSlotAbsent, kErrorLevelRejected);
    return -1;
  }
  // Positions beyond 2 GiB do not fit the interface.
  long at = wce::ftell(stream);
  return at < 0 || at > 0x7fffffff ? -1 : static_cast<int32_t>(at);
}

int HostFileClose(HostPoolRecord* record) {
  wce::FILE* stream = StreamOf(record);
  record->base = nullptr;
  return !stream || wce::fclose(stream) != 0;
}

int HostFileFlush(HostPoolRecord* record) {
  wce::FILE* stream = StreamOf(record);
  if (!stream) return 1;
  if (wce::fflush(stream) == EOF) {
    Report(kFileErrDriverFailed, kErrorLevelRejected);
    return 1;
  }
  return 0;
}

int HostFileIsFile(const char* hostPath) {
  if (!hostPath || !hostPath[0] || Refused(hostPath)) return 0;
  wce::FILE* stream = wce::fopen(hostPath, "rb");
  if (!stream) return 0;
  wce::fclose(stream);
  return 1;
}

int HostFileIsDir(const char* hostPath) {
  wce::WCHAR wide[kWidePathUnits];
  if (WidePath(hostPath, wide, kWidePathUnits)) return 0;
  wce::DWORD attributes = wce::GetFileAttributesW(wide);
  return attributes != wce::INVALID_FILE_ATTRIBUTES && (attributes & wce::FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

void* HostFileOpenDir(const char* hostPath) {
  if (!HostFileIsDir(hostPath)) return nullptr;
  // The pattern is the folder joined with "*"; the system takes '\' between them.
  char pattern[kWidePathUnits + 2];
  uint32_t n = StrLCopy(pattern, hostPath, sizeof pattern);
  if (n + 2 >= sizeof pattern) {
    Report(kFileErrBadPath, kErrorLevelFailed);
    return nullptr;
  }
  if (n > 0 && pattern[n - 1] != '\\' && pattern[n - 1] != '/') StrLCat(pattern, "\\", sizeof pattern);
  StrLCat(pattern, "*", sizeof pattern);
  wce::WCHAR wide[kWidePathUnits];
  if (WidePath(pattern, wide, kWidePathUnits)) return nullptr;
  Listing* listing = static_cast<Listing*>(malloc(sizeof(Listing)));
  if (!listing) {
    Report(kFileErrNoMemory, kErrorLevelFailed);
    return nullptr;
  }
  // A failed search leaves an invalid handle: the first next call reports the end.
  listing->search = wce::FindFirstFileW(wide, &listing->pending);
  if (listing->search == wce::INVALID_HANDLE_VALUE) listing->pending.cFileName[0] = 0;
  return listing;
}

int32_t HostFileDirNext(void* dir, char* name, int32_t size) {
  Listing* listing = static_cast<Listing*>(dir);
  if (listing->search == wce::INVALID_HANDLE_VALUE || listing->pending.cFileName[0] == 0)
    return ListingEnd(listing);
  while (IsDotName(listing->pending.cFileName))
    if (!wce::FindNextFileW(listing->search, &listing->pending)) return ListingEnd(listing);
  // The driver's name buffer holds 128 bytes: a longer name is cut there, never past it.
  uint32_t cap = size > 0 && size < kFileNameSize ? static_cast<uint32_t>(size) : static_cast<uint32_t>(kFileNameSize);
  size_t n = wce::wcstombs(name, listing->pending.cFileName, cap - 1);
  name[n] = 0;
  // The entry after it is fetched ahead; none left: the next call reports the end.
  if (!wce::FindNextFileW(listing->search, &listing->pending)) listing->pending.cFileName[0] = 0;
  return 0;
}

int32_t HostFileDirClose(void* dir) {
  Listing* listing = static_cast<Listing*>(dir);
  if (listing->search != wce::INVALID_HANDLE_VALUE) wce::FindClose(listing->search);
  free(listing);
  return 0;
}

int HostFileRemove(const char* hostPath) {
  wce::WCHAR wide[kWidePathUnits];
  if (WidePath(hostPath, wide, kWidePathUnits)) return 1;
  return wce::DeleteFileW(wide) ? 0 : ReportLastError(kRemoveErrors);
}

int HostFileRemoveDir(const char* hostPath) {
  wce::WCHAR wide[kWidePathUnits];
  if (WidePath(hostPath, wide, kWidePathUnits)) return 1;
  return wce::RemoveDirectoryW(wide) ? 0 : ReportLastError(kRemoveDirErrors);
}

int HostFileRename(const char* from, const char* to) {
  wce::WCHAR a[kWidePathUnits], b[kWidePathUnits];
  if (WidePath(from, a, kWidePathUnits) || WidePath(to, b, kWidePathUnits)) return 1;
  if (wce::MoveFileW(a, b)) return 0;
  Report(kFileErrDriverFailed, kErrorLevelRejected);
  return 1;
}

int HostFileTruncate(const char* hostPath, int32_t length) {
  wce::WCHAR wide[kWidePathUnits];
  if (WidePath(hostPath, wide, kWidePathUnits)) return 1;
  // Shared both ways: a file the program holds open is cut as loader_linux cuts it; a file
  // another program keeps to itself, or a read-only one, is refused (1003), not "not found".
  wce::HANDLE file = wce::CreateFileW(wide, wce::GENERIC_READ | wce::GENERIC_WRITE,
                                      wce::FILE_SHARE_READ | wce::FILE_SHARE_WRITE, nullptr,
                                      wce::OPEN_EXISTING, wce::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == wce::INVALID_HANDLE_VALUE) return ReportLastError(kTruncateErrors);
  // A negative length would read as the failure value 0xFFFFFFFF and cut the file at 0.
  int failed = length < 0 ||
               wce::SetFilePointer(file, length, nullptr, wce::FILE_BEGIN) != static_cast<wce::DWORD>(length) ||
               !wce::SetEndOfFile(file);
  if (failed) Report(kFileErrDriverFailed, kErrorLevelFailed);
  wce::CloseHandle(file);
  return failed;
}

int64_t HostFileModTime(const char* hostPath) {
  wce::WCHAR wide[kWidePathUnits];
  if (WidePath(hostPath, wide, kWidePathUnits)) return -1;
  wce::HANDLE file = OpenForQuery(wide);
  wce::BY_HANDLE_FILE_INFORMATION info;
  bool known = file != wce::INVALID_HANDLE_VALUE && wce::GetFileInformationByHandle(file, &info);
  if (file != wce::INVALID_HANDLE_VALUE) wce::CloseHandle(file);
  if (!known) {
    Report(kFileErrDriverFailed, kErrorLevelFailed);
    return -1;
  }
  uint64_t units = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  return static_cast<int64_t>(units / 10000) - kFileTimeEpochMs;
}

// Shared for writing too: a file the program has open for writing (its streams share both
// ways) still answers its size; a file that is not there answers -1.
int64_t HostFileSize(const char* hostPath) {
  wce::WCHAR wide[kWideSizePathUnits];
  if (WidePath(hostPath, wide, kWideSizePathUnits)) return -1;
  wce::HANDLE file = wce::CreateFileW(wide, wce::GENERIC_READ, wce::FILE_SHARE_READ | wce::FILE_SHARE_WRITE, nullptr,
                                      wce::OPEN_EXISTING, wce::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == wce::INVALID_HANDLE_VALUE) return -1;
  wce::DWORD high = 0;
  wce::DWORD low = wce::GetFileSize(file, &high);
  // 0xFFFFFFFF is also a size's low word: only the last error tells a failure.
  bool failed = low == wce::INVALID_FILE_SIZE && wce::GetLastError() != wce::ERROR_SUCCESS;
  wce::CloseHandle(file);
  if (failed) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

int64_t HostFileTotalSpace(const char* hostPath) {
  uint64_t available, total;
  return DiskSpace(hostPath, &available, &total) ? 0 : static_cast<int64_t>(total);
}

// Volume and file index: the same for every path that reaches the file. Asked without
// access, so a file open for writing elsewhere still answers.
int HostFileIdentity(const char* hostPath, FileIdentity* out) {
  wce::WCHAR wide[kWidePathUnits];
  if (!PathToWide(hostPath, wide, kWidePathUnits)) return 1;
  wce::HANDLE file = wce::CreateFileW(wide, 0, wce::FILE_SHARE_READ | wce::FILE_SHARE_WRITE, nullptr,
                                      wce::OPEN_EXISTING, wce::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == wce::INVALID_HANDLE_VALUE) return 1;
  wce::BY_HANDLE_FILE_INFORMATION info;
  bool known = wce::GetFileInformationByHandle(file, &info);
  wce::CloseHandle(file);
  // A file system that keeps no file index cannot tell two files apart.
  if (!known || (info.nFileIndexHigh == 0 && info.nFileIndexLow == 0)) return 1;
  out->device = info.dwVolumeSerialNumber;
  out->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return 0;
}

// ---- File roles ----

// ram:// is the data folder, the executable's own, from every start of the File module on.
int HostFileInit(char* ramFolder, uint32_t size) {
  if (HostPlatformCurrentFolder(ramFolder, size) != 0) ramFolder[0] = 0;
  return 0;
}

int HostFileExtraDrivesDone(int value) { return value; }

// The stream's bytes go to the system; nothing stays in the process.
int HostFileSync(void* driverHandle) {
  HostPoolRecord* record = static_cast<HostPoolRecord*>(driverHandle);
  return record ? HostFileFlush(record) : 1;
}

int HostFileMakeDir(const char* hostPath) {
  wce::WCHAR wide[kWidePathUnits];
  if (WidePath(hostPath, wide, kWidePathUnits)) return 1;
  return wce::CreateDirectoryW(wide, nullptr) ? 0 : ReportLastError(kMakeDirErrors);
}

// The folder itself is asked about: any folder may be another volume's (a storage card's).
uint64_t HostFileFreeSpace(const char* hostFolder) {
  uint64_t available, total;
  return DiskSpace(hostFolder, &available, &total) ? 0 : available;
}
