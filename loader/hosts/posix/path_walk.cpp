// The walk of a host path below a drive's folder, from the folder's descriptor, and the
// folded-name sets that answer "which entry is this name, letter case aside" without reading
// the folder again.

// 64-bit inode numbers and directory offsets must not make readdir and stat fail on a
// 32-bit program (they do under qemu-user and on large file systems).
#define _FILE_OFFSET_BITS 64

#include "path_walk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "clib/strings.h"

namespace {

enum : uint32_t {
  kLinkLimit = 40,       // links followed in one walk, as the system's own lookup allows
  kDepthLimit = 128,     // folders open at once in one walk
  kPendingSize = 4096,   // the parts still to walk
  kSetSlots = 4,         // folders whose names are kept
  kSetNamesMax = 1u << 20,
  kSetBytesMax = 64u << 20,
};

// ---- The root ----

struct RootState {
  const char* text;  // as set; NULL: none
  int fd;            // open on the folder the text named when first used
  char opened[kPendingSize];  // that text
};
RootState root_state = {nullptr, -1, {0}};

// The root's descriptor and its stat: the folder its text named when first used, opened
// again when that text changes or the folder is removed. -1 when it cannot be opened.
int RootFd(struct stat* st) {
  const char* text = root_state.text[0] ? root_state.text : ".";
  if (root_state.fd >= 0 && StrCompare(root_state.opened, text) == 0 && fstat(root_state.fd, st) == 0 &&
      st->st_nlink > 0)
    return root_state.fd;
  int fd = open(text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || StrLCopy(root_state.opened, text, sizeof root_state.opened) >= sizeof root_state.opened) {
    close(fd);
    return -1;
  }
  if (root_state.fd >= 0) close(root_state.fd);
  root_state.fd = fd;
  return fd;
}

// The length of root's text that hostPath starts with, as whole parts; -1 when it does not.
int32_t BelowRoot(const char* root, const char* hostPath) {
  uint32_t n = StrLen(root);
  if (n == 0) return 0;
  if (StrNCompare(hostPath, root, n) != 0) return -1;
  if (root[n - 1] == '/' || hostPath[n] == 0 || hostPath[n] == '/') return static_cast<int32_t>(n);
  return -1;
}

// ---- Stamps ----

int64_t Nanos(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

int64_t Tick() {
  static int64_t tick = 0;
  if (!tick) {
    struct timespec r;
    tick = clock_getres(CLOCK_REALTIME_COARSE, &r) == 0 && Nanos(r) > 0 ? Nanos(r) : 10000000;
  }
  return tick;
}

// A folder's stamps tell every later change only when they are finer than a second and the
// clock that stamps them has moved past them (a later change in the same tick could carry the
// same stamp), or they are finer than that clock (the system stamps a change after a look at
// the folder with the fine clock).
int StampTrusted(const struct stat& st) {
  if (st.st_mtim.tv_nsec == 0 || st.st_ctim.tv_nsec == 0) return 0;
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return 0;
  int64_t stamp = Nanos(st.st_ctim) > Nanos(st.st_mtim) ? Nanos(st.st_ctim) : Nanos(st.st_mtim);
  int64_t coarse = Nanos(now);
  return stamp > coarse || coarse - stamp >= Tick();
}

// ---- Folded-name sets ----

uint32_t FoldedHash(const char* name) {
  uint32_t h = 2166136261u;
  for (; *name; ++name) h = (h ^ static_cast<uint8_t>(CharToLower(*name))) * 16777619u;
  return h;
}

enum : uint32_t { kSlotEmpty = 0, kSlotGone = 0xffffffffu };

// The names of one folder as its stamps last stood. A slot holds 1 + a name's offset in the
// pool; a name whose fold another name shares is marked twin and answered by a folder read
// (which of them comes first is the folder's order).
struct NameSet {
  int used;
  int complete;  // every name is in (a set being filled by a listing is not)
  uint32_t generation;
  dev_t dev;
  ino_t ino;
  struct timespec mtime, ctime;
  uint32_t* slots;
  uint32_t* hashes;
  uint8_t* twin;
  uint32_t capacity;  // slots, a power of two
  uint32_t count;     // slots in use (gone ones too)
  char* pool;
  uint32_t poolUsed, poolSize;
};
NameSet sets[kSetSlots];
uint32_t next_set;
uint32_t set_generation;

void SetDrop(NameSet* s) {
  free(s->slots);
  free(s->hashes);
  free(s->twin);
  free(s->pool);
  MemZero(s, sizeof *s);
}

int SameStamp(const NameSet& s, const struct stat& st) {
  return s.used && s.complete && s.dev == st.st_dev && s.ino == st.st_ino && s.mtime.tv_sec == st.st_mtim.tv_sec &&
         s.mtime.tv_nsec == st.st_mtim.tv_nsec && s.ctime.tv_sec == st.st_ctim.tv_sec &&
         s.ctime.tv_nsec == st.st_ctim.tv_nsec;
}

NameSet* SetOf(const struct stat& st) {
  for (NameSet& s : sets)
    if (s.used && s.dev == st.st_dev && s.ino == st.st_ino) return &s;
  return nullptr;
}

// The slot of the name's fold (or the empty one where it would go).
uint32_t SetFind(const NameSet& s, const char* name, uint32_t hash) {
  uint32_t mask = s.capacity - 1;
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    uint32_t v = s.slots[i];
    if (v == kSlotEmpty) return i;
    if (v != kSlotGone && s.hashes[i] == hash && StrICompare(s.pool + v - 1, name) == 0) return i;
  }
}

int SetGrow(NameSet* s) {
  uint32_t capacity = s->capacity ? s->capacity * 2 : 64;
  uint32_t* slots = static_cast<uint32_t*>(calloc(capacity, sizeof(uint32_t)));
  uint32_t* hashes = static_cast<uint32_t*>(malloc(capacity * sizeof(uint32_t)));
  uint8_t* twin = static_cast<uint8_t*>(calloc(capacity, 1));
  if (!slots || !hashes || !twin) {
    free(slots);
    free(hashes);
    free(twin);
    return 1;
  }
  NameSet old = *s;
  s->slots = slots;
  s->hashes = hashes;
  s->twin = twin;
  s->capacity = capacity;
  s->count = 0;
  for (uint32_t i = 0; i < old.capacity; ++i) {
    if (old.slots[i] == kSlotEmpty || old.slots[i] == kSlotGone) continue;
    uint32_t j = SetFind(*s, old.pool + old.slots[i] - 1, old.hashes[i]);
    s->slots[j] = old.slots[i];
    s->hashes[j] = old.hashes[i];
    s->twin[j] = old.twin[i];
    ++s->count;
  }
  free(old.slots);
  free(old.hashes);
  free(old.twin);
  return 0;
}

// Adds a name; 1 when the set cannot hold it (the set is then to be dropped).
int SetAdd(NameSet* s, const char* name) {
  if ((s->count + 1) * 2 > s->capacity && (s->count >= kSetNamesMax || SetGrow(s))) return 1;
  uint32_t hash = FoldedHash(name);
  uint32_t i = SetFind(*s, name, hash);
  if (s->slots[i] != kSlotEmpty) {
    if (StrCompare(s->pool + s->slots[i] - 1, name) != 0) s->twin[i] = 1;
    return 0;
  }
  uint32_t len = StrLen(name) + 1;
  if (s->poolUsed + len > s->poolSize) {
    uint32_t size = s->poolSize ? s->poolSize * 2 : 4096;
    while (size < s->poolUsed + len) size *= 2;
    if (size > kSetBytesMax) return 1;
    char* pool = static_cast<char*>(realloc(s->pool, size));
    if (!pool) return 1;
    s->pool = pool;
    s->poolSize = size;
  }
  MemCopy(s->pool + s->poolUsed, name, len);
  s->slots[i] = s->poolUsed + 1;
  s->hashes[i] = hash;
  s->twin[i] = 0;
  s->poolUsed += len;
  ++s->count;
  return 0;
}

// Removes a name; 1 when the set can no longer tell its fold (the set is then to be dropped).
int SetRemove(NameSet* s, const char* name) {
  uint32_t i = SetFind(*s, name, FoldedHash(name));
  if (s->slots[i] == kSlotEmpty) return 0;
  if (s->twin[i]) return 1;
  if (StrCompare(s->pool + s->slots[i] - 1, name) == 0) s->slots[i] = kSlotGone;
  return 0;
}

// A fresh, empty set for the folder (another folder's may give way); NULL without memory.
NameSet* SetStart(const struct stat& st) {
  NameSet* s = SetOf(st);
  if (!s) {
    s = &sets[next_set];
    next_set = (next_set + 1) % kSetSlots;
  }
  SetDrop(s);
  s->used = 1;
  s->generation = ++set_generation;
  s->dev = st.st_dev;
  s->ino = st.st_ino;
  s->mtime = st.st_mtim;
  s->ctime = st.st_ctim;
  if (SetGrow(s)) {
    SetDrop(s);
    return nullptr;
  }
  return s;
}

int IsDotName(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// Reads folder dir whole: the first entry equal to name ignoring case into out (1), 0 when
// none. The names are kept as the folder's set when its stamps can be trusted.
int ReadFolderFor(int dir, const struct stat& st, const char* name, char* out) {
  int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return 0;
  }
  NameSet* s = StampTrusted(st) ? SetStart(st) : nullptr;
  int found = 0;
  while (struct dirent* e = readdir(d)) {
    if (IsDotName(e->d_name)) continue;
    if (!found && StrICompare(e->d_name, name) == 0) {
      StrLCopy(out, e->d_name, kWalkNameSize);
      found = 1;
      if (!s) break;
    }
    if (s && SetAdd(s, e->d_name)) {
      SetDrop(s);
      s = nullptr;
      if (found) break;
    }
  }
  if (s) s->complete = 1;
  closedir(d);
  return found;
}

// The entry of folder dir (whose stat is dirSt) named like name: the exact spelling first,
// else the first in the folder's order equal to it ignoring case. 1 with its spelling in out
// and its lstat in entry, else 0.
int MatchEntry(int dir, const struct stat& dirSt, const char* name, char* out, struct stat* entry) {
  NameSet* s = SetOf(dirSt);
  if (s && SameStamp(*s, dirSt)) {
    uint32_t i = SetFind(*s, name, FoldedHash(name));
    if (s->slots[i] == kSlotEmpty) return 0;
    if (!s->twin[i]) {
      StrLCopy(out, s->pool + s->slots[i] - 1, kWalkNameSize);
      return fstatat(dir, out, entry, AT_SYMLINK_NOFOLLOW) == 0;
    }
  }
  if (fstatat(dir, name, entry, AT_SYMLINK_NOFOLLOW) == 0) {
    StrLCopy(out, name, kWalkNameSize);
    return 1;
  }
  return ReadFolderFor(dir, dirSt, name, out) && fstatat(dir, out, entry, AT_SYMLINK_NOFOLLOW) == 0;
}

// ---- The walk ----

struct Walk {
  int fds[kDepthLimit];  // fds[0] the root's (not closed here)
  uint32_t depth;
  char pending[kPendingSize];
  uint32_t at;  // next part in pending
  uint32_t links;
  uint32_t linkEnd;  // pending up to here is what links lead to: a part missing there dangles
};

void WalkClose(Walk* w, uint32_t keep) {
  for (uint32_t i = 1; i <= w->depth; ++i)
    if (i != keep) close(w->fds[i]);
}

// The next part of pending into part; 0 when none is left.
int NextPart(Walk* w, char* part) {
  for (;;) {
    while (w->pending[w->at] == '/') ++w->at;
    if (!w->pending[w->at]) return 0;
    uint32_t n = 0;
    while (w->pending[w->at] && w->pending[w->at] != '/') {
      if (n + 1 < kWalkNameSize) part[n++] = w->pending[w->at];
      ++w->at;
    }
    part[n] = 0;
    if (!(n == 1 && part[0] == '.')) return 1;
  }
}

int MorePending(const Walk& w) {
  for (uint32_t i = w.at; w.pending[i]; ++i)
    if (w.pending[i] != '/' && !(w.pending[i] == '.' && (w.pending[i + 1] == '/' || !w.pending[i + 1]))) return 1;
  return 0;
}

// Puts a link's target in front of what is left; an absolute target counts only when it
// names a place below the root's own text. 0, or EXDEV when it leads out or loops.
int FollowLink(Walk* w, int dir, const char* entry) {
  if (++w->links > kLinkLimit) return EXDEV;
  char target[kPendingSize];
  ssize_t n = readlinkat(dir, entry, target, sizeof target - 1);
  if (n <= 0) return EXDEV;
  target[n] = 0;
  const char* from = target;
  if (target[0] == '/') {
    const char* root = root_state.text;
    int32_t skip = root[0] == '/' ? BelowRoot(root, target) : -1;
    if (skip < 0) return EXDEV;
    from = target + skip;
    WalkClose(w, 0);
    w->depth = 0;
  }
  char joined[kPendingSize];
  uint32_t targetLen = StrLCopy(joined, from, sizeof joined);
  uint32_t len = StrLCat(joined, "/", sizeof joined);
  uint32_t olderTarget = w->linkEnd > w->at ? w->linkEnd - w->at : 0;
  len = StrLCat(joined, w->pending + w->at, sizeof joined);
  if (len >= sizeof joined) return EXDEV;
  StrLCopy(w->pending, joined, sizeof w->pending);
  w->at = 0;
  w->linkEnd = targetLen + 1 + olderTarget;
  return 0;
}

int PlainEnd(const char* hostPath, WalkLast last, WalkEnd* end) {
  end->dir = AT_FDCWD;
  end->leaf = hostPath;
  end->confined = 0;
  end->ownsDir = 0;
  int flags = last == kWalkKeep ? AT_SYMLINK_NOFOLLOW : 0;
  end->exists = fstatat(AT_FDCWD, hostPath[0] ? hostPath : ".", &end->st, flags) == 0;
  return 0;
}

}  // namespace

void WalkSetRoot(const char* root) { root_state.text = root; }
const char* WalkRoot() { return root_state.text; }

int WalkPath(const char* hostPath, WalkLast last, WalkEnd* end) {
  if (!root_state.text) return PlainEnd(hostPath, last, end);
  int32_t skip = BelowRoot(root_state.text, hostPath);
  if (skip < 0) return EXDEV;
  Walk* w = static_cast<Walk*>(malloc(sizeof(Walk)));
  if (!w) return ENOMEM;
  struct stat dirSt;
  w->fds[0] = RootFd(&dirSt);
  if (w->fds[0] < 0) {
    free(w);
    return ENOENT;
  }
  w->depth = 0;
  w->links = 0;
  w->at = 0;
  w->linkEnd = 0;
  if (StrLCopy(w->pending, hostPath + skip, sizeof w->pending) >= sizeof w->pending) {
    free(w);
    return ENAMETOOLONG;
  }
  end->confined = 1;
  char part[kWalkNameSize];
  int rc = 0;
  // dirSt holds the stat of the folder walked from, or dirKnown is 0.
  int dirKnown = 1;
  for (;;) {
    int dir = w->fds[w->depth];
    if (!dirKnown && fstat(dir, &dirSt) != 0) {
      rc = errno;
      break;
    }
    dirKnown = 1;
    if (!NextPart(w, part)) {
      // The path names the folder itself (the root or where a link led).
      if (w->depth == 0) {
        end->dir = dir;
        end->ownsDir = 0;
        StrLCopy(end->name, ".", sizeof end->name);
      } else {
        end->dir = w->fds[w->depth];
        end->ownsDir = 1;
        StrLCopy(end->name, ".", sizeof end->name);
      }
      end->leaf = end->name;
      end->exists = 1;
      end->st = dirSt;
      end->dirSt = dirSt;
      WalkClose(w, w->depth);
      break;
    }
    if (part[0] == '.' && part[1] == '.' && part[2] == 0) {
      // Only a link's target steps up, and never above the root.
      if (w->depth == 0) {
        rc = EXDEV;
        break;
      }
      close(w->fds[w->depth--]);
      dirKnown = 0;
      continue;
    }
    int inLink = w->at <= w->linkEnd;
    int isLast = !MorePending(*w);
    char name[kWalkNameSize];
    struct stat st;
    int found = MatchEntry(dir, dirSt, part, name, &st);
    if (found && S_ISLNK(st.st_mode) && !(isLast && last == kWalkKeep)) {
      rc = FollowLink(w, dir, name);
      if (rc) break;
      // An absolute target starts again from the root.
      dirKnown = 0;
      continue;
    }
    if (!found && inLink) {
      rc = EXDEV;
      break;
    }
    if (isLast) {
      end->dir = dir;
      end->ownsDir = w->depth != 0;
      StrLCopy(end->name, found ? name : part, sizeof end->name);
      end->leaf = end->name;
      end->exists = found;
      if (found) end->st = st;
      end->dirSt = dirSt;
      WalkClose(w, w->depth);
      break;
    }
    if (!found || !S_ISDIR(st.st_mode)) {
      rc = ENOENT;
      break;
    }
    if (w->depth + 1 >= kDepthLimit) {
      rc = ENAMETOOLONG;
      break;
    }
    int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // Swapped for a link or a file since it was looked at: look again, as a link counts.
      if ((errno == ELOOP || errno == ENOTDIR) && ++w->links <= kLinkLimit) {
        w->at -= StrLen(part);
        continue;
      }
      rc = errno == ENOTDIR || errno == ELOOP ? EXDEV : errno;
      break;
    }
    w->fds[++w->depth] = fd;
    dirKnown = 0;
  }
  if (rc) WalkClose(w, 0);
  free(w);
  return rc;
}

int WalkMatch(int dir, const char* name, char* out) {
  struct stat dirSt, entry;
  return fstat(dir, &dirSt) == 0 && MatchEntry(dir, dirSt, name, out, &entry);
}

void WalkEndClose(WalkEnd* end) {
  if (end->ownsDir) close(end->dir);
  end->ownsDir = 0;
}

void WalkChangeBegin(const WalkEnd& end, WalkChange* change) {
  change->dir = end.dir;
  change->known = 0;
  if (!end.confined) return;
  NameSet* s = SetOf(end.dirSt);
  change->known = s && SameStamp(*s, end.dirSt);
}

void WalkChangeEnd(const WalkChange& change, int done, WalkChangeKind kind, const char* name) {
  if (change.dir == AT_FDCWD) return;
  // A change that did not take place leaves the set to the stamps.
  if (!done && change.known) return;
  struct stat st;
  if (fstat(change.dir, &st) != 0) return;
  NameSet* s = SetOf(st);
  if (!s) return;
  if (!change.known || !StampTrusted(st)) {
    SetDrop(s);
    return;
  }
  if (done && (kind == kWalkAdded ? SetAdd(s, name) : SetRemove(s, name))) {
    SetDrop(s);
    return;
  }
  s->mtime = st.st_mtim;
  s->ctime = st.st_ctim;
}

// ---- Listings ----

namespace {

struct Listing {
  DIR* d;
  NameSet* set;  // filled as the names come, kept once the listing is whole
  uint32_t generation;  // the set's, while it is still this listing's
  int ended;
  const char* root;
  char folder[kPendingSize];  // the listed folder's host path, for its links
};

// 1 when a link in the listed folder leads to an entry inside the root.
int LinkStaysInside(const Listing& l, const char* name) {
  char path[kPendingSize];
  StrLCopy(path, l.folder, sizeof path);
  if (StrLCat(path, "/", sizeof path) + StrLen(name) >= sizeof path) return 0;
  StrLCat(path, name, sizeof path);
  const char* saved = root_state.text;
  root_state.text = l.root;
  WalkEnd end;
  int rc = WalkPath(path, kWalkFollow, &end);
  root_state.text = saved;
  if (rc) return 0;
  int inside = end.exists;
  WalkEndClose(&end);
  return inside;
}

// The listing's set while no one else took its place.
NameSet* ListingSet(Listing* l) {
  if (l->set && (!l->set->used || l->set->generation != l->generation || l->set->complete)) l->set = nullptr;
  return l->set;
}

}  // namespace

void* WalkListOpen(int dir, const char* hostPath) {
  Listing* l = static_cast<Listing*>(malloc(sizeof(Listing)));
  if (!l) {
    close(dir);
    return nullptr;
  }
  struct stat st;
  l->set = fstat(dir, &st) == 0 && StampTrusted(st) ? SetStart(st) : nullptr;
  l->d = fdopendir(dir);
  if (!l->d) {
    close(dir);
    if (l->set) SetDrop(l->set);
    free(l);
    return nullptr;
  }
  l->generation = l->set ? l->set->generation : 0;
  l->ended = 0;
  l->root = root_state.text;
  StrLCopy(l->folder, hostPath, sizeof l->folder);
  return l;
}

int WalkListNext(void* listing, char* name, uint32_t size) {
  Listing* l = static_cast<Listing*>(listing);
  for (;;) {
    struct dirent* e = readdir(l->d);
    if (!e) {
      if (!l->ended && ListingSet(l)) l->set->complete = 1;
      l->ended = 1;
      return 1;
    }
    if (IsDotName(e->d_name)) continue;
    if (ListingSet(l) && SetAdd(l->set, e->d_name)) {
      SetDrop(l->set);
      l->set = nullptr;
    }
    if (l->root && (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)) {
      struct stat st;
      if (fstatat(dirfd(l->d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(st.st_mode) && !LinkStaysInside(*l, e->d_name)) continue;
    }
    StrLCopy(name, e->d_name, size);
    return 0;
  }
}

int WalkListClose(void* listing) {
  Listing* l = static_cast<Listing*>(listing);
  // A listing left before its end does not know all the names.
  if (!l->ended && ListingSet(l)) SetDrop(l->set);
  int rc = closedir(l->d);
  free(l);
  return rc != 0;
}
