// The Windows CE name space over a sandbox folder: "\" is the folder, '\' and '/' separate,
// names fold case (an existing entry is found whatever the letter case; a new one keeps the
// case given), ".." never leaves the folder. Also the errno to Win32 error table and the
// sharing rules every open file (CreateFileW or fopen) obeys.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "wince_api.h"

namespace wce {

// Where a name leads: every host entry is reached from a descriptor of the device's folder,
// one part at a time, and used through the descriptor of the folder that holds it, so that a
// folder swapped for a link while the name is in use never leads out of the device.
struct HostPath {
  std::string host;      // the host path as text, for messages only
  std::u16string last;   // the last name as given (a pattern keeps its wildcards)
  int dir = -1;          // the folder that holds the last name (the folder searched for a pattern)
  std::string entry;     // the last name's entry in dir ("." for "\" itself)
  // What the entry names: a link inside the device leads to another folder and entry, any
  // other entry is itself (file_dir == dir).
  int file_dir = -1;
  std::string file_entry;
  int borrowed = -1;     // the device's folder when dir or file_dir is it: not theirs to close
  bool exists = false;
  bool foreign = false;  // the host has an entry there that no device file system holds
  struct stat st;        // when it exists
  HostPath() = default;
  HostPath(const HostPath&) = delete;
  HostPath& operator=(const HostPath&) = delete;
  ~HostPath();
};
// ERROR_SUCCESS or the error the system gives for that name. A missing last name is no
// error (exists false); a missing folder on the way is ERROR_PATH_NOT_FOUND. The device has
// only files and folders: a FIFO, device, socket or a link to one in the sandbox, and a link
// that leads out of the sandbox or nowhere, is no entry at all (exists false, foreign true),
// and nothing may be made in its place; a folder on the way that is a link out of the sandbox
// is ERROR_PATH_NOT_FOUND. Links inside the sandbox are followed, a bounded number of them.
// Takes the layer lock itself (call it without); the sharing calls below need it held.
DWORD MapPath(LPCWSTR name, HostPath* out, bool wildcard_last = false);
std::u16string FromUtf8(const std::string& s, bool* ok);
// Appends the UTF-16 form of size bytes of UTF-8; false (out holding part of it) when they
// are no UTF-8.
bool AppendUtf16(const char* s, size_t size, std::u16string* out);
std::string ToUtf8(const std::u16string& s);
DWORD ErrorFromErrno(int e);

// The folder index: the folded names of the folders last read whole, from which MapPath
// answers a name given in another case than its entry's, or absent, without reading the
// folder again while the system says the folder stays as it was or tells what changed in it.
// A reading of a whole folder keeps its names there: FolderIndexMayKeep(the folder's
// descriptor and stat, taken before the reading) says whether it may, FolderEntryHash gives
// each name's hash (false for one that is no UTF-8), and FolderIndexKeep keeps them.
bool FolderIndexMayKeep(int folder, const struct stat& st);
bool FolderEntryHash(const char* entry, uint32_t* hash);
void FolderIndexKeep(const struct stat& st, std::vector<uint32_t> hashes);
// Whether the index, being the folder's as it stands (st: its stat now), holds no name that
// folds like name.
bool FolderIndexSaysAbsent(const struct stat& st, const std::u16string& name);
void FolderIndexReset();
// Whether a stat names what the device's file system holds: a file or a folder.
inline bool DeviceEntry(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); }
// open(2) of what a path names that never waits for a FIFO's other end, never follows a link
// put there since, and is refused unless it is a file: the descriptor, or -1 with the error set.
int OpenHostFile(const HostPath& p, int flags, mode_t mode, DWORD* error);

// Sharing: an open conflicts when either side does not share what the other does.
struct OpenFile;
DWORD ShareOpen(const struct stat& st, DWORD access, DWORD share, OpenFile** out);
void ShareClose(OpenFile* open);
bool ShareInUse(const struct stat& st);


}  // namespace wce
