// Host paths below a drive's folder, resolved from the folder's descriptor one part at a time:
// what the walk checked is what the primitive then uses, so no folder swapped for a link can
// lead a path out of the folder. Names are matched ignoring letter case (the exact spelling
// first), through a set of folded names per folder kept while the folder's stamps stand.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

enum : uint32_t { kWalkNameSize = 256 };

// Where a host path leads: the folder that holds its last part, open, and that part's name as
// the folder spells it (the name as asked when there is none).
struct WalkEnd {
  int dir;           // AT_FDCWD for a path taken as given (no root)
  const char* leaf;  // the last part (the whole path when taken as given)
  int confined;      // resolved below a root: the leaf is no link, open it without following
  int ownsDir;
  int exists;  // st is the entry's (its lstat when confined)
  struct stat st;
  struct stat dirSt;  // the folder's, as the walk found it (when confined)
  char name[kWalkNameSize];
};

enum WalkLast : int {
  kWalkFollow,  // a last part that is a link is followed (inside the root)
  kWalkKeep,    // the last part is the entry itself (removing or renaming a link)
};

// The folder that host paths must stay inside (NULL: host paths as given). The text must stay
// valid while it is set.
void WalkSetRoot(const char* root);
const char* WalkRoot();

// 0 with end filled (close it with WalkEndClose), else an errno value: ENOENT for a folder on
// the way that is not there, EXDEV for a path that leads out of the root or through a link
// that dangles or loops (nothing can be made there).
int WalkPath(const char* hostPath, WalkLast last, WalkEnd* end);
void WalkEndClose(WalkEnd* end);

// The entry of folder dir named like name: the exact spelling first, else the first in the
// folder's order equal to it ignoring case (through the folder's set while it stands). 1 with
// its spelling in out (kWalkNameSize bytes), else 0.
int WalkMatch(int dir, const char* name, char* out);

// The folded-name sets: what a change the program makes in a folder does to the folder's set.
// Call WalkChangeBegin with the walk that found the entry, right before the change, and
// WalkChangeEnd after it (done: it took place).
struct WalkChange {
  int dir;
  int known;  // the set stood when the walk looked at the folder
};
void WalkChangeBegin(const WalkEnd& end, WalkChange* change);
enum WalkChangeKind : int { kWalkAdded, kWalkRemoved };
void WalkChangeEnd(const WalkChange& change, int done, WalkChangeKind kind, const char* name);

// A listing of folder dir (taken over), which hostPath names: its names in the folder's order,
// links that lead out of the root or nowhere left out.
void* WalkListOpen(int dir, const char* hostPath);
// 0 = a name was written (at most size bytes with the terminator), 1 = no more.
int WalkListNext(void* listing, char* name, uint32_t size);
int WalkListClose(void* listing);
