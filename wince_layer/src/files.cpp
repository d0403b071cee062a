// The Win32 file API over the sandbox folder: handles on POSIX descriptors, with the access,
// sharing, disposition and error rules of the system.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "ce_paths.h"
#include "layer_internal.h"

namespace wce {
namespace {

enum : DWORD { ERROR_NOT_SUPPORTED = 50 };
constexpr int64_t kUnixEpochAs100ns = 116444736000000000LL;

struct FileData {
  int fd;
  DWORD access;
  OpenFile* open;
};

// A search reads its folder as it hands the entries out, in the folder's own order (the
// system promises no order, and a device's file system gives its own): nothing is kept per
// entry, however many the folder holds. An entry's facts are read when it is handed out.
struct FindData {
  int folder = -1;             // the host folder searched
  DIR* reading = nullptr;      // the folder being read; null once read to its end
  std::u16string folder_name;  // its name on the device, through which a link in it is followed
  std::u16string pattern;
  std::u16string name;         // the entry at hand
  // A search of every name reads the whole folder: the folder index keeps its names.
  bool index = false;
  struct stat folder_st;
  std::vector<uint32_t> hashes;
  ~FindData() {
    if (reading != nullptr) closedir(reading);
    if (folder >= 0) close(folder);
  }
};

void FreeFile(void* d) {
  FileData* f = static_cast<FileData*>(d);
  close(f->fd);
  ShareClose(f->open);
  delete f;
}
void FreeFind(void* d) { delete static_cast<FindData*>(d); }

FILETIME FileTimeOf(const timespec& t) {
  int64_t v = kUnixEpochAs100ns + static_cast<int64_t>(t.tv_sec) * 10000000 + t.tv_nsec / 100;
  return FILETIME{static_cast<DWORD>(static_cast<uint64_t>(v)), static_cast<DWORD>(static_cast<uint64_t>(v) >> 32)};
}

timespec TimespecOf(const FILETIME& f) {
  int64_t v = static_cast<int64_t>((uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime) - kUnixEpochAs100ns;
  int64_t sec = v >= 0 ? v / 10000000 : (v - 9999999) / 10000000;
  return timespec{static_cast<time_t>(sec), static_cast<long>((v - sec * 10000000) * 100)};
}

DWORD AttributesOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return (st.st_mode & S_IWUSR) != 0 ? DWORD{FILE_ATTRIBUTE_ARCHIVE} : DWORD{FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY};
}

// The folder part of a path must exist: a missing last name is FILE_NOT_FOUND.
DWORD Missing(const HostPath& p) { return p.exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND; }

// The file record of a handle with the access asked for, or null with the error set. Lock held.
FileData* FileOf(HANDLE file, DWORD need) {
  Object* o = HandleObject(file, Kind::File);
  if (o == nullptr) return SetLastError(ERROR_INVALID_HANDLE), nullptr;
  FileData* f = static_cast<FileData*>(o->data);
  if ((f->access & need) != need) return SetLastError(ERROR_ACCESS_DENIED), nullptr;
  return f;
}

// The descriptor of a file handle with that access, or -1 with the error set.
int DescriptorOf(HANDLE file, DWORD need) {
  LayerLock();
  FileData* f = FileOf(file, need);
  int fd = f != nullptr ? f->fd : -1;
  LayerUnlock();
  return fd;
}

bool StatOf(HANDLE file, struct stat* st) {
  int fd = DescriptorOf(file, 0);
  if (fd < 0) return false;
  if (fstat(fd, st) != 0) return SetLastError(ErrorFromErrno(errno)), false;
  return true;
}

// Reads or writes count bytes, retrying short transfers; a read ends early at the end.
BOOL Transfer(HANDLE file, DWORD need, void* buffer, DWORD count, DWORD* done, OVERLAPPED* overlapped) {
  if (done != nullptr) *done = 0;
  if (overlapped != nullptr) return SetLastError(ERROR_NOT_SUPPORTED), FALSE;
  int fd = DescriptorOf(file, need);
  if (fd < 0) return FALSE;
  DWORD total = 0;
  BOOL ok = TRUE;
  while (total < count) {
    char* at = static_cast<char*>(buffer) + total;
    ssize_t n = need == GENERIC_READ ? read(fd, at, count - total) : write(fd, at, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(ErrorFromErrno(errno));
      ok = FALSE;
      break;
    }
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (done != nullptr) *done = total;
  return ok;
}

// Runs op on a handle's descriptor: its error becomes the last error.
BOOL OnDescriptor(HANDLE file, DWORD need, int (*op)(int fd)) {
  int fd = DescriptorOf(file, need);
  if (fd < 0) return FALSE;
  if (op(fd) != 0) return SetLastError(ErrorFromErrno(errno)), FALSE;
  return TRUE;
}

bool Wildcard(const std::u16string& pattern, size_t p, std::u16string_view name, size_t n) {
  for (; p < pattern.size(); ++p, ++n) {
    if (pattern[p] == '*') {
      for (size_t k = n; k <= name.size(); ++k) {
        if (Wildcard(pattern, p + 1, name, k)) return true;
      }
      return false;
    }
    if (n == name.size()) return false;
    if (pattern[p] != '?' && FoldUnit(pattern[p]) != FoldUnit(name[n])) return false;
  }
  return n == name.size();
}

void FillFind(const std::u16string& name, const struct stat& st, WIN32_FIND_DATAW* data) {
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = AttributesOf(st);
  data->ftCreationTime = FileTimeOf(st.st_ctim);
  data->ftLastAccessTime = FileTimeOf(st.st_atim);
  data->ftLastWriteTime = FileTimeOf(st.st_mtim);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  name.copy(data->cFileName, name.size());
}

// The folder's next entry whose name the pattern takes, in f->name (its host name in *entry);
// false at the folder's end, where a search of every name keeps the folder's names.
bool ReadNext(FindData* f, const char** entry) {
  while (f->reading != nullptr) {
    dirent* e = readdir(f->reading);
    if (e == nullptr) {
      closedir(f->reading);
      f->reading = nullptr;
      if (f->index) FolderIndexKeep(f->folder_st, std::move(f->hashes));
      return false;
    }
    uint32_t hash;
    if (f->index && FolderEntryHash(e->d_name, &hash)) f->hashes.push_back(hash);
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;  // the system lists no such entries
    // What the file system's listing says is neither file, folder nor link is no entry.
    if (e->d_type != DT_REG && e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
    f->name.clear();
    if (!AppendUtf16(e->d_name, strlen(e->d_name), &f->name) || f->name.size() >= MAX_PATH ||
        !Wildcard(f->pattern, 0, f->name, 0)) {
      continue;
    }
    *entry = e->d_name;
    return true;
  }
  return false;
}

// Hands out the search's next entry that is still a file or a folder; false when none is
// left. An entry removed since the folder was read is passed over, as if read after its
// removal; a link is followed as its name would be, and one that leads out of the sandbox, or
// nowhere, is no entry. Without the layer lock: following a link maps a path.
bool FindNext(FindData* f, WIN32_FIND_DATAW* data) {
  const char* entry;
  while (ReadNext(f, &entry)) {
    struct stat st;
    if (fstatat(f->folder, entry, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      HostPath p;
      std::u16string name = f->folder_name + u"\\" + f->name;
      if (MapPath(name.c_str(), &p) != ERROR_SUCCESS || !p.exists) continue;
      st = p.st;
    }
    if (DeviceEntry(st)) {
      FillFind(f->name, st, data);
      return true;
    }
  }
  return false;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* attributes,
                   DWORD disposition, DWORD flags, HANDLE template_file) {
  if (CallFails("CreateFileW", {access, share, disposition, flags})) return INVALID_HANDLE_VALUE;
  if (DeviceFileName(name)) return DeviceFileOpen(name);
  if ((access & ~DWORD{GENERIC_READ | GENERIC_WRITE}) != 0 || disposition < CREATE_NEW ||
      disposition > TRUNCATE_EXISTING || (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
    return SetLastError(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  }
  HostPath p;
  DWORD error = MapPath(name, &p);
  if (error == ERROR_SUCCESS && p.exists && S_ISDIR(p.st.st_mode)) error = ERROR_ACCESS_DENIED;
  if (error == ERROR_SUCCESS && p.foreign && disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING) {
    error = ERROR_ACCESS_DENIED;
  }
  if (error == ERROR_SUCCESS && p.exists && disposition == CREATE_NEW) error = ERROR_FILE_EXISTS;
  // A read-only file is never opened for writing, whatever the host user may do.
  if (error == ERROR_SUCCESS && p.exists && (access & GENERIC_WRITE) && (p.st.st_mode & S_IWUSR) == 0) {
    error = ERROR_ACCESS_DENIED;
  }
  if (error == ERROR_SUCCESS && !p.exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
    error = ERROR_FILE_NOT_FOUND;
  }
  if (error != ERROR_SUCCESS) return SetLastError(error), INVALID_HANDLE_VALUE;
  int mode = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) mode |= O_TRUNC;
  if (disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING) mode |= O_CREAT;
  if (disposition == CREATE_NEW) mode |= O_EXCL;
  // Truncating needs write access to the descriptor even when the caller asked for less.
  if ((mode & O_TRUNC) && (mode & O_ACCMODE) == O_RDONLY) mode = (mode & ~O_ACCMODE) | O_RDWR;
  LayerLock();
  if (p.exists) error = ShareOpen(p.st, access, share, nullptr);
  int fd = -1;
  if (error == ERROR_SUCCESS) {
    fd = OpenHostFile(p, mode, (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666, &error);
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  if (error == ERROR_SUCCESS) {
    struct stat st;
    fstat(fd, &st);
    OpenFile* open = nullptr;
    error = ShareOpen(st, access, share, &open);
    if (error == ERROR_SUCCESS) {
      Object* o = ObjectMake(Kind::File, new FileData{fd, access, open}, FreeFile);
      h = HandleOpen(o);
      if (h == nullptr) {
        ObjectRelease(o);
        h = INVALID_HANDLE_VALUE;
        error = ERROR_TOO_MANY_OPEN_FILES;
      }
    } else {
      close(fd);
    }
  }
  LayerUnlock();
  if (error != ERROR_SUCCESS) return SetLastError(error), INVALID_HANDLE_VALUE;
  // Opening what existed with CREATE_ALWAYS or OPEN_ALWAYS says so.
  bool said = p.exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  SetLastError(said ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, OVERLAPPED* overlapped) {
  if (CallFails("ReadFile", {Arg(file), count})) return FALSE;
  return Transfer(file, GENERIC_READ, buffer, count, done, overlapped);
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done, OVERLAPPED* overlapped) {
  if (CallFails("WriteFile", {Arg(file), count})) return FALSE;
  return Transfer(file, GENERIC_WRITE, const_cast<void*>(buffer), count, done, overlapped);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
  if (CallFails("SetFilePointer", {Arg(file), static_cast<uint32_t>(distance), method})) return INVALID_SET_FILE_POINTER;
  if (method > FILE_END) return SetLastError(ERROR_INVALID_PARAMETER), INVALID_SET_FILE_POINTER;
  int fd = DescriptorOf(file, 0);
  if (fd < 0) return INVALID_SET_FILE_POINTER;
  int64_t move = distance_high != nullptr
                     ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) | static_cast<uint32_t>(distance))
                     : distance;
  int64_t base = method == FILE_BEGIN ? 0 : lseek(fd, 0, method == FILE_CURRENT ? SEEK_CUR : SEEK_END);
  if (base + move < 0) return SetLastError(ERROR_NEGATIVE_SEEK), INVALID_SET_FILE_POINTER;
  off_t at = lseek(fd, static_cast<off_t>(base + move), SEEK_SET);
  if (at < 0) return SetLastError(ErrorFromErrno(errno)), INVALID_SET_FILE_POINTER;
  if (distance_high != nullptr) *distance_high = static_cast<LONG>(static_cast<uint64_t>(at) >> 32);
  // A position whose low word is 0xFFFFFFFF is told from a failure by the error.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(at);
}

DWORD GetFileSize(HANDLE file, DWORD* size_high) {
  if (CallFails("GetFileSize", {Arg(file)})) return INVALID_FILE_SIZE;
  struct stat st;
  if (!StatOf(file, &st)) return INVALID_FILE_SIZE;
  if (size_high != nullptr) *size_high = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(st.st_size);
}

BOOL SetEndOfFile(HANDLE file) {
  if (CallFails("SetEndOfFile", {Arg(file)})) return FALSE;
  return OnDescriptor(file, GENERIC_WRITE, [](int fd) { return ftruncate(fd, lseek(fd, 0, SEEK_CUR)); });
}

BOOL FlushFileBuffers(HANDLE file) {
  if (CallFails("FlushFileBuffers", {Arg(file)})) return FALSE;
  return OnDescriptor(file, GENERIC_WRITE, fsync);
}

BOOL GetFileTime(HANDLE file, FILETIME* created, FILETIME* accessed, FILETIME* written) {
  if (CallFails("GetFileTime", {Arg(file)})) return FALSE;
  struct stat st;
  if (!StatOf(file, &st)) return FALSE;
  if (created != nullptr) *created = FileTimeOf(st.st_ctim);
  if (accessed != nullptr) *accessed = FileTimeOf(st.st_atim);
  if (written != nullptr) *written = FileTimeOf(st.st_mtim);
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed,
                 const FILETIME* written) {
  if (CallFails("SetFileTime", {Arg(file)})) return FALSE;
  // The host keeps no creation time to set.
  if (created != nullptr) return SetLastError(ERROR_NOT_SUPPORTED), FALSE;
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (accessed != nullptr) times[0] = TimespecOf(*accessed);
  if (written != nullptr) times[1] = TimespecOf(*written);
  int fd = DescriptorOf(file, GENERIC_WRITE);
  if (fd < 0) return FALSE;
  if (futimens(fd, times) != 0) return SetLastError(ErrorFromErrno(errno)), FALSE;
  return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
  if (CallFails("GetFileInformationByHandle", {Arg(file)})) return FALSE;
  if (info == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  struct stat st;
  if (!StatOf(file, &st)) return FALSE;
  *info = BY_HANDLE_FILE_INFORMATION{};
  info->dwFileAttributes = AttributesOf(st);
  info->ftCreationTime = FileTimeOf(st.st_ctim);
  info->ftLastAccessTime = FileTimeOf(st.st_atim);
  info->ftLastWriteTime = FileTimeOf(st.st_mtim);
  info->dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
  info->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
  info->nFileSizeLow = static_cast<DWORD>(st.st_size);
  info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  info->nFileIndexHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_ino) >> 32);
  info->nFileIndexLow = static_cast<DWORD>(st.st_ino);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR name) {
  if (CallFails("DeleteFileW")) return FALSE;
  HostPath p;
  DWORD error = MapPath(name, &p);
  if (error == ERROR_SUCCESS) error = Missing(p);
  if (error == ERROR_SUCCESS && (S_ISDIR(p.st.st_mode) || (p.st.st_mode & S_IWUSR) == 0)) error = ERROR_ACCESS_DENIED;
  LayerLock();
  if (error == ERROR_SUCCESS && ShareInUse(p.st)) error = ERROR_SHARING_VIOLATION;
  if (error == ERROR_SUCCESS && unlinkat(p.dir, p.entry.c_str(), 0) != 0) error = ErrorFromErrno(errno);
  LayerUnlock();
  if (error != ERROR_SUCCESS) return SetLastError(error), FALSE;
  return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) {
  if (CallFails("MoveFileW")) return FALSE;
  HostPath a, b;
  DWORD error = MapPath(from, &a);
  if (error == ERROR_SUCCESS) error = Missing(a);
  if (error == ERROR_SUCCESS && a.last.empty()) error = ERROR_ACCESS_DENIED;  // "\" itself
  if (error == ERROR_SUCCESS) error = MapPath(to, &b);
  bool same = error == ERROR_SUCCESS && b.exists && a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino;
  if (error == ERROR_SUCCESS && b.exists && !same) error = ERROR_ALREADY_EXISTS;
  if (error == ERROR_SUCCESS && b.foreign) error = ERROR_ACCESS_DENIED;
  // The same entry under another spelling only changes its letter case: name it as given.
  std::string target = same ? ToUtf8(b.last) : b.entry;
  LayerLock();
  if (error == ERROR_SUCCESS && ShareInUse(a.st)) error = ERROR_SHARING_VIOLATION;
  LayerUnlock();
  if (error == ERROR_SUCCESS && renameat(a.dir, a.entry.c_str(), b.dir, target.c_str()) != 0) {
    error = ErrorFromErrno(errno);
  }
  if (error != ERROR_SUCCESS) return SetLastError(error), FALSE;
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR name, SECURITY_ATTRIBUTES* attributes) {
  if (CallFails("CreateDirectoryW")) return FALSE;
  HostPath p;
  DWORD error = MapPath(name, &p);
  if (error == ERROR_SUCCESS && p.exists) error = ERROR_ALREADY_EXISTS;
  if (error == ERROR_SUCCESS && mkdirat(p.dir, p.entry.c_str(), 0777) != 0) error = ErrorFromErrno(errno);
  if (error != ERROR_SUCCESS) return SetLastError(error), FALSE;
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR name) {
  if (CallFails("RemoveDirectoryW")) return FALSE;
  HostPath p;
  DWORD error = MapPath(name, &p);
  if (error == ERROR_SUCCESS) error = Missing(p);
  if (error == ERROR_SUCCESS && !S_ISDIR(p.st.st_mode)) error = ERROR_DIRECTORY;
  if (error == ERROR_SUCCESS && p.last.empty()) error = ERROR_ACCESS_DENIED;  // "\" itself
  if (error == ERROR_SUCCESS && unlinkat(p.dir, p.entry.c_str(), AT_REMOVEDIR) != 0) {
    error = errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno);
  }
  if (error != ERROR_SUCCESS) return SetLastError(error), FALSE;
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR name) {
  if (CallFails("GetFileAttributesW")) return INVALID_FILE_ATTRIBUTES;
  HostPath p;
  DWORD error = MapPath(name, &p);
  if (error == ERROR_SUCCESS) error = Missing(p);
  if (error != ERROR_SUCCESS) return SetLastError(error), INVALID_FILE_ATTRIBUTES;
  return AttributesOf(p.st);
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  if (CallFails("FindFirstFileW")) return INVALID_HANDLE_VALUE;
  if (data == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  HostPath p;
  DWORD error = MapPath(pattern, &p, true);
  if (error == ERROR_SUCCESS && p.last.empty()) error = ERROR_FILE_NOT_FOUND;
  if (error != ERROR_SUCCESS) return SetLastError(error), INVALID_HANDLE_VALUE;
  FindData* found = new FindData;
  found->folder = openat(p.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::u16string given(pattern);
  size_t cut = given.find_last_of(u"\\/");
  found->folder_name = cut == std::u16string::npos ? u"" : given.substr(0, cut);
  found->pattern = p.last;
  found->index = p.last == u"*" && fstat(found->folder, &found->folder_st) == 0 &&
                 FolderIndexMayKeep(found->folder, found->folder_st);
  int reading = found->folder >= 0 ? fcntl(found->folder, F_DUPFD_CLOEXEC, 0) : -1;
  found->reading = reading >= 0 ? fdopendir(reading) : nullptr;
  if (found->reading == nullptr && reading >= 0) close(reading);
  if (!FindNext(found, data)) {
    delete found;
    return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
  }
  LayerLock();
  Object* o = ObjectMake(Kind::Find, found, FreeFind);
  HANDLE h = HandleOpen(o);
  if (h == nullptr) ObjectRelease(o);
  LayerUnlock();
  if (h == nullptr) return SetLastError(ERROR_TOO_MANY_OPEN_FILES), INVALID_HANDLE_VALUE;
  return h;
}

BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data) {
  if (CallFails("FindNextFileW", {Arg(search)})) return FALSE;
  LayerLock();
  Object* o = HandleObject(search, Kind::Find);
  DWORD error = o == nullptr || data == nullptr ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
  // The search outlives a close on another thread until its entry is handed out.
  if (error == ERROR_SUCCESS) ++o->waiters;
  LayerUnlock();
  if (error == ERROR_SUCCESS && !FindNext(static_cast<FindData*>(o->data), data)) error = ERROR_NO_MORE_FILES;
  if (o != nullptr && data != nullptr) {
    LayerLock();
    --o->waiters;
    ObjectRelease(o);
    LayerUnlock();
  }
  if (error != ERROR_SUCCESS) return SetLastError(error), FALSE;
  return TRUE;
}

BOOL FindClose(HANDLE search) {
  if (CallFails("FindClose", {Arg(search)})) return FALSE;
  LayerLock();
  bool ok = HandleClose(search, Kind::Find);
  LayerUnlock();
  if (!ok) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR folder, ULARGE_INTEGER* free_to_caller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* total_free) {
  if (CallFails("GetDiskFreeSpaceExW")) return FALSE;
  HostPath p;
  DWORD error = MapPath(folder != nullptr ? folder : u"\\", &p);
  if (error == ERROR_SUCCESS && !p.exists) error = ERROR_PATH_NOT_FOUND;
  if (error == ERROR_SUCCESS && !S_ISDIR(p.st.st_mode)) error = ERROR_DIRECTORY;
  struct statvfs v;
  int at = error == ERROR_SUCCESS ? openat(p.file_dir, p.file_entry.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (error == ERROR_SUCCESS && (at < 0 || fstatvfs(at, &v) != 0)) error = ErrorFromErrno(errno);
  if (at >= 0) close(at);
  if (error != ERROR_SUCCESS) return SetLastError(error), FALSE;
  if (free_to_caller != nullptr) free_to_caller->QuadPart = uint64_t{v.f_bavail} * v.f_frsize;
  if (total != nullptr) total->QuadPart = uint64_t{v.f_blocks} * v.f_frsize;
  if (total_free != nullptr) total_free->QuadPart = uint64_t{v.f_bfree} * v.f_frsize;
  return TRUE;
}

}  // namespace wce
