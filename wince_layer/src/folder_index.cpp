// The folder index (see ce_paths.h): the folded names of the folder last read whole, kept
// while the folder stays as it was, so that a start asking for many absent names reads a
// large folder once.

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "ce_paths.h"
#include "layer_internal.h"

namespace wce {
namespace {

// A hash of a name's folded units (FNV-1a).
constexpr uint64_t kHashStart = 14695981039346656037ull;
inline uint64_t HashUnit(uint64_t h, char16_t u) { return (h ^ FoldUnit(u)) * 1099511628211ull; }

uint64_t FoldedHash(const std::u16string& name) {
  uint64_t h = kHashStart;
  for (char16_t u : name) h = HashUnit(h, u);
  return h;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// The folded names one folder held when it was last read: a name given in another case than
// its entry's, or not there at all, is looked for here before the folder is read again, so a
// start that asks for many absent names reads a large folder once. It answers only while the
// folder's change times are those it was read at, and only when it was read a clock tick
// after the folder last changed (the file system stamps changes with a coarse clock: a change
// in the same tick as the last would leave the stamps as they were).
struct FolderIndex {
  std::mutex lock;
  std::string folder;
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};
  std::vector<uint64_t> hashes;  // sorted
  bool valid = false;
};
FolderIndex folder_index;

// Lock held: whether the index is the folder's as it stands.
bool IndexCurrent(const std::string& folder, const struct stat& st) {
  return folder_index.valid && folder_index.folder == folder && folder_index.dev == st.st_dev &&
         folder_index.ino == st.st_ino && SameTime(folder_index.mtime, st.st_mtim) &&
         SameTime(folder_index.ctime, st.st_ctim);
}

}  // namespace

bool FolderEntryHash(const char* entry, uint64_t* hash) {
  uint64_t h = kHashStart;
  for (const char* c = entry; *c != 0; ++c) {
    if (static_cast<unsigned char>(*c) >= 0x80) {
      bool ok;
      std::u16string wide = FromUtf8(entry, &ok);
      *hash = FoldedHash(wide);
      return ok;
    }
    h = HashUnit(h, static_cast<char16_t>(*c));
  }
  *hash = h;
  return true;
}

bool FolderIndexMayKeep(const struct stat& st) {
  timespec read_at{};
  clock_gettime(CLOCK_REALTIME_COARSE, &read_at);
  return Later(read_at, st.st_mtim) && Later(read_at, st.st_ctim);
}

void FolderIndexKeep(const std::string& folder, const struct stat& st, std::vector<uint64_t> hashes) {
  std::sort(hashes.begin(), hashes.end());
  std::lock_guard<std::mutex> hold(folder_index.lock);
  folder_index.folder = folder;
  folder_index.dev = st.st_dev;
  folder_index.ino = st.st_ino;
  folder_index.mtime = st.st_mtim;
  folder_index.ctime = st.st_ctim;
  folder_index.hashes = std::move(hashes);
  folder_index.valid = true;
}

bool FolderIndexSaysAbsent(const std::string& folder, const struct stat& st, const std::u16string& name) {
  std::lock_guard<std::mutex> hold(folder_index.lock);
  return IndexCurrent(folder, st) &&
         !std::binary_search(folder_index.hashes.begin(), folder_index.hashes.end(), FoldedHash(name));
}

}  // namespace wce
