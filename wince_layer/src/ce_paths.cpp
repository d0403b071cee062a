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
  std::string root;  // the host folder that is "\"; empty: none
  std::vector<OpenFile*> opens;
};
FilesState files;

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

// The first entry of folder that folds like name, read from the folder; the folder's names
// are indexed on the way when the index may keep them.
std::string ReadFolderFor(const std::string& folder, const struct stat& st, const std::u16string& name,
                          bool ascii) {
  bool index = FolderIndexMayKeep(st);
  std::vector<uint64_t> hashes;
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return std::string();
  std::string folded;
  while (dirent* e = readdir(d)) {
    uint64_t hash;
    if (index && FolderEntryHash(e->d_name, &hash)) hashes.push_back(hash);
    if (!folded.empty()) continue;
    bool ok = true;
    if (ascii ? AsciiEntryFolds(e->d_name, name) : SameFolded(FromUtf8(e->d_name, &ok), name) && ok) {
      folded = e->d_name;
      if (!index) break;
    }
  }
  closedir(d);
  if (index) FolderIndexKeep(folder, st, std::move(hashes));
  return folded;
}

// The entry of folder named like name: the exact spelling first, else the first that folds
// alike. Empty when none. The exact spelling is asked of the file system by name; another
// spelling is looked for in the folder index, and the folder is read only when the index
// does not answer or holds a name that folds alike.
std::string EntryNamed(const std::string& folder, const std::u16string& name) {
  std::string exact = ToUtf8(name);
  struct stat st;
  if (lstat((folder + "/" + exact).c_str(), &st) == 0) return exact;
  if (stat(folder.c_str(), &st) != 0 || FolderIndexSaysAbsent(folder, st, name)) return std::string();
  return ReadFolderFor(folder, st, name, AllAscii(name));
}

// Whether a name that is a symbolic link leaves the sandbox folder root once every link is
// followed, or leads nowhere (dangling, looping): either way what it names is no entry of the
// device, and nothing may be made through it. Only links pay for resolving, and the resolved
// names live on the heap: this runs on the application's own small stack.
bool LinkLeadsOut(const std::string& root, const std::string& host) {
  struct stat st;
  if (lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  char* root_real = realpath(root.c_str(), nullptr);
  if (root_real == nullptr) return false;  // no sandbox: nothing is in it
  char* real = realpath(host.c_str(), nullptr);
  bool out = true;
  if (real != nullptr) {
    size_t n = strlen(root_real);
    out = n > 1 && (strncmp(real, root_real, n) != 0 || (real[n] != 0 && real[n] != '/'));
  }
  free(real);
  free(root_real);
  return out;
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

DWORD MapPath(LPCWSTR name, HostPath* out, bool wildcard_last) {
  out->exists = false;
  out->foreign = false;
  out->last.clear();
  if (name == nullptr) return ERROR_INVALID_PARAMETER;
  std::u16string path(name);
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  if (path.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  std::string root;
  LayerLock();
  root = files.root;
  LayerUnlock();
  if (root.empty()) return ERROR_PATH_NOT_FOUND;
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
  out->host = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    for (WCHAR u : parts[i]) {
      if (BadUnit(u, wildcard_last && last)) return ERROR_INVALID_NAME;
    }
    if (last && wildcard_last) {
      out->last = parts[i];
      return ERROR_SUCCESS;
    }
    std::string entry = EntryNamed(out->host, parts[i]);
    if (last) {
      out->last = parts[i];
      out->host += "/" + (entry.empty() ? ToUtf8(parts[i]) : entry);
      break;
    }
    struct stat st;
    std::string folder = out->host + "/" + entry;
    if (entry.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || LinkLeadsOut(root, folder)) {
      return ERROR_PATH_NOT_FOUND;
    }
    out->host = folder;
  }
  if (LinkLeadsOut(root, out->host)) {
    out->foreign = true;
    return ERROR_SUCCESS;
  }
  out->exists = stat(out->host.c_str(), &out->st) == 0;
  if (out->exists && !DeviceEntry(out->st)) out->exists = false, out->foreign = true;
  return ERROR_SUCCESS;
}

bool EntryLeadsOut(const std::string& host) {
  LayerLock();
  std::string root = files.root;
  LayerUnlock();
  return LinkLeadsOut(root, host);
}

int OpenHostFile(const std::string& host, int flags, mode_t mode, DWORD* error) {
  // The name may have been swapped for a FIFO or a device since it was looked at.
  int fd = open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) {
    *error = ErrorFromErrno(errno);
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
  files.root = host_folder != nullptr ? host_folder : "";
  while (files.root.size() > 1 && files.root.back() == '/') files.root.pop_back();
  LayerUnlock();
}

void FilesReset() {
  LayerLock();
  for (OpenFile* o : files.opens) delete o;
  files.opens.clear();
  files.root.clear();
  LayerUnlock();
}

}  // namespace wce
