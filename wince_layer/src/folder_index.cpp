// The folder index (see ce_paths.h): the folded names of the folders last read whole, kept
// while the system says each folder stays as it was or tells what changed in it, so that a
// name absent in every letter case costs one lookup, however large the folder.

#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "ce_paths.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// A hash of a name's folded units (FNV-1a, folded to 32 bits: a name that only shares its hash
// costs a reading of the folder, nothing else).
constexpr uint64_t kHashStart = 14695981039346656037ull;
inline uint64_t HashUnit(uint64_t h, char16_t u) { return (h ^ FoldUnit(u)) * 1099511628211ull; }
inline uint32_t Fold32(uint64_t h) { return static_cast<uint32_t>(h ^ (h >> 32)); }

uint32_t FoldedHash(const std::u16string& name) {
  uint64_t h = kHashStart;
  for (char16_t u : name) h = HashUnit(h, u);
  return Fold32(h);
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

// One folder's folded names, one hash per entry, sorted. With a watch, the system reports every
// entry made, removed or renamed in the folder (the program's own and any other process's),
// and the names follow; a change reported while the folder was being read leaves the reading
// unkept. Without one (the system has no watches left), the names answer only while the
// folder's change stamps are those it was read at, and only when it was read past their
// granule (a change within the granule would leave the stamps as they were).
struct Folder {
  dev_t dev;
  ino_t ino;
  int watch;  // -1: none
  timespec mtime, ctime;
  std::vector<uint32_t> hashes;
  bool complete;  // read whole and kept
  bool changed;   // a change was reported while it was read
};

// The folders kept, the latest used last; a few, for the folders a program works in.
constexpr size_t kFolders = 8;
constexpr uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

struct FolderIndex {
  std::mutex lock;
  int notify = -2;  // the watches' descriptor; -2 not yet made, -1 none to be had
  bool watches = true;
  std::vector<Folder> folders;
  alignas(inotify_event) char events[4096];
};
FolderIndex folder_index;

// Lock held.
Folder* Find(dev_t dev, ino_t ino) {
  for (Folder& f : folder_index.folders) {
    if (f.dev == dev && f.ino == ino) return &f;
  }
  return nullptr;
}
Folder* FindWatch(int watch) {
  for (Folder& f : folder_index.folders) {
    if (f.watch == watch) return &f;
  }
  return nullptr;
}
void Drop(Folder* f, bool unwatch) {
  if (unwatch && f->watch >= 0) inotify_rm_watch(folder_index.notify, f->watch);
  folder_index.folders.erase(folder_index.folders.begin() + (f - folder_index.folders.data()));
}

void Apply(const inotify_event& e) {
  if (e.mask & IN_Q_OVERFLOW) {
    // Changes were lost: no folder's names can be trusted.
    while (!folder_index.folders.empty()) Drop(&folder_index.folders.back(), true);
    return;
  }
  Folder* f = FindWatch(e.wd);
  if (f == nullptr) return;
  if (e.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) return Drop(f, (e.mask & IN_IGNORED) == 0);
  if (!f->complete) {
    f->changed = true;
    return;
  }
  uint32_t hash;
  if (e.len == 0 || !FolderEntryHash(e.name, &hash)) return;
  auto at = std::lower_bound(f->hashes.begin(), f->hashes.end(), hash);
  if (e.mask & (IN_CREATE | IN_MOVED_TO)) {
    f->hashes.insert(at, hash);
  } else if (at != f->hashes.end() && *at == hash) {
    f->hashes.erase(at);
  } else {
    Drop(f, true);  // a name removed that was never there: the names are not the folder's
  }
}

// Lock held: applies every change reported since the last call.
void Drain() {
  if (folder_index.notify < 0) return;
  for (;;) {
    ssize_t n = read(folder_index.notify, folder_index.events, sizeof folder_index.events);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const inotify_event* e = reinterpret_cast<const inotify_event*>(folder_index.events + at);
      Apply(*e);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

// Lock held: a watch on the folder the descriptor holds, or -1.
int WatchOf(int folder) {
  if (!folder_index.watches) return -1;
  if (folder_index.notify == -2) folder_index.notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (folder_index.notify < 0) return -1;
  // The descriptor's own folder, whatever its name has come to lead to.
  char path[32];
  snprintf(path, sizeof path, "/proc/self/fd/%d", folder);
  return inotify_add_watch(folder_index.notify, path, kWatchedChanges);
}

}  // namespace

bool FolderEntryHash(const char* entry, uint32_t* hash) {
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
  *hash = Fold32(h);
  return true;
}

bool FolderIndexMayKeep(int folder, const struct stat& st) {
  std::lock_guard<std::mutex> hold(folder_index.lock);
  Drain();
  if (Folder* f = Find(st.st_dev, st.st_ino)) {
    if (f->watch >= 0 && f->complete) return false;  // kept, and told of every change
    Drop(f, true);
  }
  int watch = WatchOf(folder);
  if (watch < 0) {
    timespec read_at{};
    clock_gettime(CLOCK_REALTIME_COARSE, &read_at);
    if (!NotBefore(read_at, GranuleEnd(st.st_mtim)) || !NotBefore(read_at, GranuleEnd(st.st_ctim))) return false;
  } else if (Folder* other = FindWatch(watch)) {
    Drop(other, false);  // the same folder under another identity: read again
  }
  if (folder_index.folders.size() == kFolders) Drop(&folder_index.folders.front(), true);
  folder_index.folders.push_back(Folder{st.st_dev, st.st_ino, watch, st.st_mtim, st.st_ctim, {}, false, false});
  return true;
}

void FolderIndexKeep(const struct stat& st, std::vector<uint32_t> hashes) {
  std::sort(hashes.begin(), hashes.end());
  std::lock_guard<std::mutex> hold(folder_index.lock);
  Drain();
  Folder* f = Find(st.st_dev, st.st_ino);
  if (f == nullptr || f->complete) return;
  if (f->changed) return Drop(f, true);
  hashes.shrink_to_fit();
  f->hashes = std::move(hashes);
  f->complete = true;
}

bool FolderIndexSaysAbsent(const struct stat& st, const std::u16string& name) {
  std::lock_guard<std::mutex> hold(folder_index.lock);
  Drain();
  Folder* f = Find(st.st_dev, st.st_ino);
  if (f == nullptr || !f->complete) return false;
  if (f->watch < 0 && (!SameTime(f->mtime, st.st_mtim) || !SameTime(f->ctime, st.st_ctim))) return false;
  // Used last: kept longest.
  Folder used = std::move(*f);
  Drop(f, false);
  folder_index.folders.push_back(std::move(used));
  const std::vector<uint32_t>& hashes = folder_index.folders.back().hashes;
  return !std::binary_search(hashes.begin(), hashes.end(), FoldedHash(name));
}

void FolderIndexReset() {
  std::lock_guard<std::mutex> hold(folder_index.lock);
  while (!folder_index.folders.empty()) Drop(&folder_index.folders.back(), true);
  folder_index.watches = true;
}

void WinceFolderWatches(bool on) {
  std::lock_guard<std::mutex> hold(folder_index.lock);
  while (!folder_index.folders.empty()) Drop(&folder_index.folders.back(), true);
  folder_index.watches = on;
}

}  // namespace wce
