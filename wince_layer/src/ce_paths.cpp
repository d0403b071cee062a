// Mapping Windows CE names onto the sandbox folder, the errno table and the sharing rules.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "ce_paths.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

struct FilesState {
  std::string root;       // the host folder that is "\"; empty: none
  std::string root_real;  // the same without links, as an absolute link inside names it
  int root_fd = -1;       // the folder itself, from which every name is walked
  std::vector<OpenFile*> opens;
};
FilesState files;

// Links followed in one walk: more is a loop, which leads nowhere.
constexpr int kMaxLinks = 40;

bool BadUnit(WCHAR u, bool wildcard) {
  if (u < 0x20) return true;
  for (char c : {'<', '>', ':', '"', '|'}) {
    if (u == static_cast<WCHAR>(c)) return true;
  }
  return !wildcard && (u == '*' || u == '?');
}

bool AllAscii(const std::u16string& name) {
  for (char16_t u : name) {
    if (u >= 0x80) return false;
  }
  return true;
}

// Whether the entry, which has no byte of 0x80 or above, folds like the ASCII name: ASCII
// units fold only to ASCII ones, one for one.
bool AsciiEntryFolds(const char* entry, const std::u16string& name) {
  size_t i = 0;
  for (; entry[i] != 0; ++i) {
    if (i == name.size() || static_cast<unsigned char>(entry[i]) >= 0x80) return false;
    if (FoldUnit(static_cast<WCHAR>(entry[i])) != FoldUnit(name[i])) return false;
  }
  return i == name.size();
}

// The first entry of the folder that folds like name, read from the folder; the folder's
// names are indexed on the way when the index may keep them.
std::string ReadFolderFor(int folder, const struct stat& st, const std::u16string& name, bool ascii) {
  bool index = FolderIndexMayKeep(folder, st);
  std::vector<uint32_t> hashes;
  int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (d == nullptr) {
    if (fd >= 0) close(fd);
    return std::string();
  }
  std::string folded;
  while (dirent* e = readdir(d)) {
    uint32_t hash;
    if (index && FolderEntryHash(e->d_name, &hash)) hashes.push_back(hash);
    if (!folded.empty()) continue;
    bool ok = true;
    if (ascii ? AsciiEntryFolds(e->d_name, name) : SameFolded(FromUtf8(e->d_name, &ok), name) && ok) {
      folded = e->d_name;
      if (!index) break;
    }
  }
  closedir(d);
  if (index) FolderIndexKeep(st, std::move(hashes));
  return folded;
}

// The entry of the folder named like name (*entry, with its lstat in *st): the exact spelling
// first, else the first that folds alike; false when none. The exact spelling is asked of the
// file system by name; another spelling is looked for in the folder index, and the folder is
// read only when the index does not answer or holds a name that folds alike.
bool EntryNamed(int folder, const std::u16string& name, std::string* entry, struct stat* st) {
  *entry = ToUtf8(name);
  if (fstatat(folder, entry->c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  struct stat folder_st;
  if (fstat(folder, &folder_st) != 0 || FolderIndexSaysAbsent(folder_st, name)) return false;
  std::string folded = ReadFolderFor(folder, folder_st, name, AllAscii(name));
  if (folded.empty() || fstatat(folder, folded.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  *entry = folded;
  return true;
}

// A walk through the sandbox: the folders from "\" down to where it stands, each its own
// descriptor, so that ".." steps back up this list (never above "\") and no name on the way
// is looked up again by its text.
enum class Reach { kIn, kOut, kMissing, kNotFolder };
struct Walk {
  std::vector<int> folders;
  int links = 0;
  int root = -1;  // the device's folder, which the walk borrows and never closes
  int Top() const { return folders.back(); }
  void Up() {
    if (folders.back() != root) close(folders.back());
    folders.pop_back();
  }
  // The top folder's descriptor, now the caller's.
  int Take() {
    int fd = folders.back();
    folders.pop_back();
    return fd;
  }
  ~Walk() {
    while (!folders.empty()) Up();
  }
};

Reach FollowLink(Walk* w, const std::string& link, std::string* last);

// Steps into the folder entry (spelt as the host has it) of the walk's top, following a link
// that stays inside.
Reach Enter(Walk* w, const std::string& entry) {
  if (entry == ".") return Reach::kIn;
  if (entry == "..") {
    if (w->folders.size() == 1) return Reach::kOut;
    w->Up();
    return Reach::kIn;
  }
  int fd = openat(w->Top(), entry.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    w->folders.push_back(fd);
    return Reach::kIn;
  }
  if (errno != ENOTDIR && errno != ELOOP) return Reach::kMissing;
  struct stat st;
  if (fstatat(w->Top(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Reach::kMissing;
  if (!S_ISLNK(st.st_mode)) return Reach::kNotFolder;
  std::string last;
  Reach r = FollowLink(w, entry, &last);
  if (r != Reach::kIn) return r;
  return Enter(w, last);
}

// Follows the link of the walk's top: the walk then stands in the folder that holds what the
// link names, *last its entry there ("." for that folder itself). A link that leads out of the
// sandbox, nowhere or round in a loop is kOut.
Reach FollowLink(Walk* w, const std::string& link, std::string* last) {
  if (++w->links > kMaxLinks) return Reach::kOut;
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = readlinkat(w->Top(), link.c_str(), &target[0], target.size());
    if (n < 0) return Reach::kOut;
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  if (target.empty()) return Reach::kOut;
  size_t at = 0;
  if (target[0] == '/') {
    // An absolute link is inside only when it names the sandbox folder's own path.
    std::string root, real;
    LayerLock();
    root = files.root;
    real = files.root_real;
    LayerUnlock();
    size_t skip = 0;
    for (const std::string& r : {root, real}) {
      if (!r.empty() && target.compare(0, r.size(), r) == 0 && (target.size() == r.size() || target[r.size()] == '/')) {
        skip = r.size();
      }
    }
    if (skip == 0) return Reach::kOut;
    while (w->folders.size() > 1) w->Up();
    at = skip;
  }
  std::vector<std::string> parts;
  for (size_t i = at; i <= target.size(); ++i) {
    if (i == target.size() || target[i] == '/') {
      if (i > at) parts.push_back(target.substr(at, i - at));
      at = i + 1;
    }
  }
  if (parts.empty()) parts.push_back(".");
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (Enter(w, parts[i]) != Reach::kIn) return Reach::kOut;
  }
  const std::string& end = parts.back();
  if (end == "." || end == "..") {
    if (Enter(w, end) != Reach::kIn) return Reach::kOut;
    *last = ".";
    return Reach::kIn;
  }
  struct stat st;
  if (fstatat(w->Top(), end.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Reach::kOut;  // dangling
  if (S_ISLNK(st.st_mode)) return FollowLink(w, end, last);
  *last = end;
  return Reach::kIn;
}

struct ErrnoRow {
  int e;
  DWORD error;
};
const ErrnoRow kErrnoRows[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},     {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},      {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},      {EROFS, ERROR_WRITE_PROTECT},
    {EEXIST, ERROR_ALREADY_EXISTS},     {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ENOSPC, ERROR_DISK_FULL},          {EDQUOT, ERROR_DISK_FULL},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE}, {EBUSY, ERROR_SHARING_VIOLATION},
    {EXDEV, ERROR_NOT_SAME_DEVICE},     {EINVAL, ERROR_INVALID_PARAMETER},
    {EBADF, ERROR_INVALID_HANDLE},      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EFBIG, ERROR_DISK_FULL},
};

}  // namespace

struct OpenFile {
  dev_t dev;
  ino_t ino;
  DWORD access, share;
};

std::string ToUtf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Strict UTF-8: the shortest form only, no surrogate halves, nothing above U+10FFFF. The
// second byte's range is what rules out the overlong, surrogate and too-large forms of each
// lead byte; every later byte is a plain continuation.
bool AppendUtf16(const char* s, size_t size, std::u16string* out) {
  for (size_t i = 0; i < size;) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      *out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    int extra = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
    if (extra < 0 || size - i <= static_cast<size_t>(extra)) return false;
    unsigned char low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    unsigned char high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    unsigned char second = static_cast<unsigned char>(s[i + 1]);
    if (second < low || second > high) return false;
    uint32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      unsigned char n = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((n & 0xC0) != 0x80) return false;
      c = (c << 6) | (n & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    if (c >= 0x10000) {
      *out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      *out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      *out += static_cast<char16_t>(c);
    }
  }
  return true;
}

std::u16string FromUtf8(const std::string& s, bool* ok) {
  std::u16string out;
  *ok = AppendUtf16(s.data(), s.size(), &out);
  return out;
}

DWORD ErrorFromErrno(int e) {
  for (const ErrnoRow& row : kErrnoRows) {
    if (row.e == e) return row.error;
  }
  return ERROR_GEN_FAILURE;
}

HostPath::~HostPath() {
  if (file_dir >= 0 && file_dir != dir && file_dir != borrowed) close(file_dir);
  if (dir >= 0 && dir != borrowed) close(dir);
}

DWORD MapPath(LPCWSTR name, HostPath* out, bool wildcard_last) {
  out->exists = false;
  out->foreign = false;
  out->last.clear();
  if (name == nullptr) return ERROR_INVALID_PARAMETER;
  std::u16string path(name);
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  if (path.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  std::vector<std::u16string> parts;
  std::u16string part;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (part == u"..") return ERROR_INVALID_NAME;  // never above "\"
      if (!part.empty() && part != u".") parts.push_back(part);
      part.clear();
    } else {
      part += path[i];
    }
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    for (WCHAR u : parts[i]) {
      if (BadUnit(u, wildcard_last && i + 1 == parts.size())) return ERROR_INVALID_NAME;
    }
  }
  Walk w;
  LayerLock();
  if (files.root_fd < 0 && !files.root.empty()) {
    files.root_fd = open(files.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  // Borrowed: the device's folder stays open while the device runs.
  int root = files.root_fd;
  out->host = files.root;
  LayerUnlock();
  if (root < 0) return ERROR_PATH_NOT_FOUND;
  w.folders.push_back(root);
  w.root = out->borrowed = root;
  std::string entry = ".";
  struct stat st;
  bool named = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    if (last && wildcard_last) {
      out->last = parts[i];
      out->dir = w.Take();
      return ERROR_SUCCESS;
    }
    named = EntryNamed(w.Top(), parts[i], &entry, &st);
    out->host += "/" + entry;
    if (last) {
      out->last = parts[i];
      break;
    }
    if (!named || Enter(&w, entry) != Reach::kIn) return ERROR_PATH_NOT_FOUND;
  }
  if (parts.empty()) named = fstat(w.Top(), &st) == 0;
  out->entry = entry;
  if (named && S_ISLNK(st.st_mode)) {
    // The link itself is removed or renamed; what it names is opened.
    out->dir = fcntl(w.Top(), F_DUPFD_CLOEXEC, 0);
    if (out->dir < 0) return ErrorFromErrno(errno);
    if (FollowLink(&w, entry, &out->file_entry) != Reach::kIn ||
        fstatat(w.Top(), out->file_entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      out->foreign = true;
      return ERROR_SUCCESS;
    }
    out->file_dir = w.Take();
  } else {
    out->dir = out->file_dir = w.Take();
    out->file_entry = entry;
  }
  out->exists = named;
  if (named) out->st = st;
  if (out->exists && !DeviceEntry(out->st)) out->exists = false, out->foreign = true;
  return ERROR_SUCCESS;
}

int OpenHostFile(const HostPath& p, int flags, mode_t mode, DWORD* error) {
  // The entry may have been swapped for a FIFO, a device or a link since it was looked at.
  int fd = p.file_dir < 0 ? -1
                          : openat(p.file_dir, p.file_entry.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, mode);
  if (fd < 0) {
    *error = p.file_dir < 0 || errno == ELOOP ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = ERROR_ACCESS_DENIED;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *error = ERROR_SUCCESS;
  return fd;
}

DWORD ShareOpen(const struct stat& st, DWORD access, DWORD share, OpenFile** out) {
  const DWORD kRead = GENERIC_READ, kWrite = GENERIC_WRITE;
  for (OpenFile* o : files.opens) {
    if (o->dev != st.st_dev || o->ino != st.st_ino) continue;
    bool conflict = ((access & kRead) && !(o->share & FILE_SHARE_READ)) ||
                    ((access & kWrite) && !(o->share & FILE_SHARE_WRITE)) ||
                    ((o->access & kRead) && !(share & FILE_SHARE_READ)) ||
                    ((o->access & kWrite) && !(share & FILE_SHARE_WRITE));
    if (conflict) return ERROR_SHARING_VIOLATION;
  }
  if (out != nullptr) {
    *out = new OpenFile{st.st_dev, st.st_ino, access, share};
    files.opens.push_back(*out);
  }
  return ERROR_SUCCESS;
}

void ShareClose(OpenFile* open) {
  for (size_t i = 0; i < files.opens.size(); ++i) {
    if (files.opens[i] == open) files.opens.erase(files.opens.begin() + static_cast<long>(i));
  }
  delete open;
}

bool ShareInUse(const struct stat& st) {
  for (OpenFile* o : files.opens) {
    if (o->dev == st.st_dev && o->ino == st.st_ino) return true;
  }
  return false;
}

void WinceSetRoot(const char* host_folder) {
  LayerLock();
  if (files.root_fd >= 0) close(files.root_fd);
  files.root = host_folder != nullptr ? host_folder : "";
  while (files.root.size() > 1 && files.root.back() == '/') files.root.pop_back();
  files.root_fd = files.root.empty() ? -1 : open(files.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // The folder's own path without links, against which an absolute link is read; the
  // folder is set by the device's start, never named by the application.
  char* real = files.root.empty() ? nullptr : realpath(files.root.c_str(), nullptr);
  files.root_real = real != nullptr ? real : "";
  free(real);
  LayerUnlock();
}

void FilesReset() {
  LayerLock();
  for (OpenFile* o : files.opens) delete o;
  files.opens.clear();
  files.root.clear();
  files.root_real.clear();
  if (files.root_fd >= 0) close(files.root_fd);
  files.root_fd = -1;
  LayerUnlock();
  FolderIndexReset();
}

}  // namespace wce
