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
bool NotBefore(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

// The moment from which a change of the folder can no longer get the stamp it has: the end of
// the stamp's granule. A file system keeps its stamps to its own granularity (FAT to two
// seconds, ext4 with small inodes to one, exFAT to ten milliseconds), seen in the zeros that
// end the stamp: without a sub-second part it is taken as two seconds; a stamp with one runs
// on the coarse clock's tick, and the next tick is beyond it.
timespec GranuleEnd(const timespec& stamp) {
  timespec end = stamp;
  if (stamp.tv_nsec == 0) {
    end.tv_sec += 2;
    return end;
  }
  long granule = 1;
  while (granule < 100000000L && stamp.tv_nsec % (granule * 10) == 0) granule *= 10;
  end.tv_nsec += granule;
  if (end.tv_nsec >= 1000000000L) end.tv_sec += 1, end.tv_nsec -= 1000000000L;
  return end;
}

// The folded names one folder held when it was last read: a name given in another case than
// its entry's, or not there at all, is looked for here before the folder is read again, so a
// start that asks for many absent names reads a large folder once. It answers only while the
// folder's change times are those it was read at, and only when it was read after the
// granule of those times had passed (a change within the granule would leave the stamps as
// they were).
struct FolderIndex {
  std::mutex lock;
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};
  std::vector<uint64_t> hashes;  // sorted
  bool valid = false;
};
FolderIndex folder_index;

// Lock held: whether the index is the folder's as it stands.
bool IndexCurrent(const struct stat& st) {
  return folder_index.valid && folder_index.dev == st.st_dev && folder_index.ino == st.st_ino &&
         SameTime(folder_index.mtime, st.st_mtim) && SameTime(folder_index.ctime, st.st_ctim);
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
  return NotBefore(read_at, GranuleEnd(st.st_mtim)) && NotBefore(read_at, GranuleEnd(st.st_ctim));
}

void FolderIndexKeep(const struct stat& st, std::vector<uint64_t> hashes) {
  std::sort(hashes.begin(), hashes.end());
  std::lock_guard<std::mutex> hold(folder_index.lock);
  folder_index.dev = st.st_dev;
  folder_index.ino = st.st_ino;
  folder_index.mtime = st.st_mtim;
  folder_index.ctime = st.st_ctim;
  folder_index.hashes = std::move(hashes);
  folder_index.valid = true;
}

bool FolderIndexSaysAbsent(const struct stat& st, const std::u16string& name) {
  std::lock_guard<std::mutex> hold(folder_index.lock);
  return IndexCurrent(st) &&
         !std::binary_search(folder_index.hashes.begin(), folder_index.hashes.end(), FoldedHash(name));
}

}  // namespace wce
