// Drives, path rules, the driver search with copy-on-write into ram://, and the path operations.
#include "config/config.h"
#include "files/file_internal.h"
#include "host/host_file.h"
#include "host/host_path.h"

namespace {

// Left in the caller's buffer when a path would step out of its drive's folder. The other refusals
// in FileJoinHostPath leave an empty string there.
const char kInvalidPath[] = " <invalid path>";

// Looks for the mark anywhere in the path and does not ask whether a drive of that name exists, so
// an unknown scheme also counts as one.
int HasScheme(const char* path) { return StrFind(path, "://") != nullptr; }

// True when a component of the path is "..": such a path would leave its drive's folder.
int HasParentStep(const char* p) {
  while (*p) {
    const char* end = p;
    while (*end && *end != '/') ++end;
    // Only a component of exactly two dots counts: "a/../b" gives 1, while "a..b" and "..." pass.
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return 1;
    // At the last component p stops on the terminator instead of stepping past it, which ends the
    // outer loop.
    p = *end ? end + 1 : end;
  }
  return 0;
}

// Only the low byte of a driver's answer counts: 0x101 is a yes, 0x100 is a no.
int IsYes(int64_t r) { return (r & 0xff) != 0; }

// True when the path holds a control byte (below 0x20): no host file name holds one, as the
// Windows CE file system has none, so neither program makes or finds such a name.
int HasControlByte(const char* p) {
  // The cast to unsigned matters where char is signed: bytes from 0x80 up, as in UTF-8 names,
  // would otherwise be negative and count as control bytes.
  for (; *p; ++p)
    if (static_cast<uint8_t>(*p) < 0x20) return 1;
  return 0;
}

// Which slot holds the path: a folder test of the parent, of the path, or a file test.
int SlotAnswers(FileDriverSlot* slot, const char* path, const char* parent, uint32_t flags) {
  // The parent test goes first, so kFindParent wins when kFindFolder is given as well.
  if (flags & kFindParent) return IsYes(FileDriverCall<&FileDriver::isDir>(slot, 0, parent));
  if (flags & kFindFolder) return IsYes(FileDriverCall<&FileDriver::isDir>(slot, 0, path));
  return IsYes(FileDriverCall<&FileDriver::isFile>(slot, 0, path));
}

// The first present slot (10 down to 0, raw:// and skip left out) that answers the test.
FileDriverSlot* AnySlotHas(const char* path, int folder, const FileDriverSlot* skip) {
  for (int i = kFileSlotCount - 1; i >= 0; --i) {
    if (i == kDriveRaw || !file_state.slots[i].present || &file_state.slots[i] == skip) continue;
    FileDriverSlot* slot = &file_state.slots[i];
    int32_t r = folder ? FileDriverCall<&FileDriver::isDir>(slot, 0, path)
                       : FileDriverCall<&FileDriver::isFile>(slot, 0, path);
    if (IsYes(r)) return slot;
  }
  return nullptr;
}

// Creates every folder of path on slot, outermost first.
int FileMakeDirs(const char* path, FileDriverSlot* slot) {
  if (IsYes(FileDriverCall<&FileDriver::isDir>(slot, 0, path))) return 0;
  InternalCallScope internal;
  char work[kFileHostPathSize];
  StrLCopy(work, path, sizeof work);
  PathNormalise(work);
  char* start = StrFind(work, "://");
  char* p = start ? start + 3 : work;
  // Without this skip a path such as "/a" would first ask for a folder with an empty name.
  if (*p == '/') ++p;
  for (; *p; ++p) {
    if (*p != '/') continue;
    *p = 0;
    // The result is ignored, as an outer folder may exist already; only the call for the whole
    // path decides what is returned.
    FileDriverCall<&FileDriver::makeDir>(slot, 1, work);
    *p = '/';
  }
  return static_cast<int>(FileDriverCall<&FileDriver::makeDir>(slot, 1, work));
}

// Copies a prefix-less file from the slot that holds it into ram://. A failed copy removes
// the ram:// file again, so that a partial copy never hides the original.
int FileCopyToRam(const char* path, FileDriverSlot* source) {
  InternalCallScope internal;
  char target[kFileHostPathSize];
  StrLCopy(target, kDrivePrefix[kDriveRam], sizeof target);
  StrLCat(target, path, sizeof target);
  uint32_t out = static_cast<uint32_t>(FileOpenEx(target, "wb", 0));
  if (!out) return 1;
  FileHandleRecord* rec = FileRecordOf(out);
  void* in = FileDriverCall<&FileDriver::open>(source, nullptr, path, "rb", kOpenModeR);
  // A source that does not open still runs through to the end, where the new empty target is
  // closed and removed.
  int failed = in == nullptr;
  int64_t copied = 0;
  if (in) {
    // Taken before the first read, to compare with the bytes copied. A negative size means
    // unknown, and the comparison is then left out.
    int64_t size = FileDriverCall<&FileDriver::size>(source, -1, path);
    uint8_t block[256];
    for (;;) {
      int64_t n = FileDriverCall<&FileDriver::read>(source, 0, block, int32_t{sizeof block}, in);
      if (n < 0) { failed = 1; break; }
      if (n > 0) {
        if (!rec->driver->ops.write ||
            FileBufferedWrite(block, static_cast<int32_t>(n), rec) != static_cast<int32_t>(n)) {
          failed = 1;
          break;
        }
        copied += n;
      }
      // A short block, 0 included, is the end of the file. 600 bytes arrive as 256, 256 and 88;
      // 512 bytes need a third read that returns 0.
      if (n < static_cast<int64_t>(sizeof block)) break;
    }
    FileDriverCall<&FileDriver::close>(source, 0, in);
    if (size >= 0 && copied != size) failed = 1;
  }
  // The last block may still sit in the shared buffer: its write-back decides too.
  if (file_state.buffer.owner == rec && FileBufferHandBack()) failed = 1;
  // Fetched while the handle is still open, because the record belongs to the handle that the next
  // call closes. The removal must come after that close.
  FileDriverSlot* ram = rec->driver;
  n7qFileClose(out);
  if (failed) FileDriverCall<&FileDriver::remove>(ram, 1, target);
  return failed;
}

// 1 when an open of the existing file for writing would copy it into a writable ram:// first.
int CopiesToRamOnWrite(const char* path) {
  // Tests the same conditions as the write search in DriverFind but changes nothing. It does not
  // check that the file exists; FilePathQuery does so before it asks.
  char work[kFileHostPathSize];
  if (FilePathCheck(work, path) || HasScheme(work)) return 0;
  FileDriverSlot* ram = &file_state.slots[kDriveRam];
  return ram->present && ram->ops.write;
}

FileDriverSlot* DriverFind(const char* path, uint32_t flags, uint32_t device) {
  if (!path) {
    FileError(kFileErrBadArgument, kErrorLevelFailed);
    return nullptr;
  }
  if (FileDriveIndex(path) == kDriveRaw) {
    FileDriverSlot* raw = &file_state.slots[kDriveRaw];
    if (!raw->present) return nullptr;
    if ((flags & kFindFolder) && !IsYes(FileDriverCall<&FileDriver::isDir>(raw, 0, path))) return nullptr;
    return raw;
  }
  char work[kFileHostPathSize];
  if (FilePathCheck(work, path)) return nullptr;
  char parent[kFileHostPathSize];
  parent[0] = 0;
  if (flags & (kFindParent | kFindWrite)) {
    PathDirName(work, parent);
    uint32_t n = StrLen(parent);
    if (n == 0) StrLCopy(parent, "/", sizeof parent);
    else if (parent[n - 1] == ':') StrLCat(parent, "//", sizeof parent);
  }
  int prefixLess = !HasScheme(work);
  // Whether the parent is a folder on ram:// once the copy-on-write asked (-1: not asked).
  int ramParent = -1;
  if ((flags & kFindWrite) && prefixLess && !(flags & kFindNoCopy)) {
    FileDriverSlot* ram = &file_state.slots[kDriveRam];
    if (ram->present) {
      ramParent = IsYes(FileDriverCall<&FileDriver::isDir>(ram, 0, parent));
      if (!ramParent && AnySlotHas(parent, 1, ram)) {
        FileMakeDirs(parent, ram);
        ramParent = -1;
      }
      if (!IsYes(FileDriverCall<&FileDriver::isFile>(ram, 0, work))) {
        FileDriverSlot* source = AnySlotHas(work, 0, ram);
        if (source) FileCopyToRam(work, source);
      }
    }
  }
  FileDriverSlot* found = nullptr;
  // Goes from the highest slot down and stops at the first answer, so a file in a higher slot
  // hides one of the same name in a lower slot.
  for (int i = kFileSlotCount - 1; i >= 0 && !found; --i) {
    FileDriverSlot* slot = &file_state.slots[i];
    if (i == kDriveRaw || !slot->present) continue;
    if ((flags & kFindBuiltinOnly) && slot->viaGate) continue;
    if ((flags & kFindWrite) && prefixLess && i != kDriveRam) continue;
    int answers = i == kDriveRam && (flags & kFindParent) && ramParent >= 0 ? ramParent
                                                                             : SlotAnswers(slot, work, parent, flags);
    if (answers) found = slot;
  }
  if (!found) {
    if (!(flags & kFindQuiet)) SetError(device, kFileErrNotFound, kErrorLevelRejected);
    return nullptr;
  }
  // The slot that answered may be read-only. The search does not go on to a lower one that can
  // write.
  if ((flags & kFindWrite) && !found->ops.write) {
    if (!(flags & kFindQuiet)) SetError(device, kFileErrAccessDenied, kErrorLevelRejected);
    return nullptr;
  }
  return found;
}

}  // namespace

// Goes by the prefix alone, whether or not the drive has a host folder. The fixed drives are
// compared first, so an extra drive with the same name cannot take their paths.
int FilePrefixIndex(const char* path, uint32_t* prefixLength) {
  if (!path) return -1;
  for (int i = 0; i < kDriveFixedCount; ++i) {
    if (StartsWithNoCase(path, kDrivePrefix[i])) {
      if (prefixLength) *prefixLength = kDrivePrefixLength;
      return i;
    }
  }
  for (int i = 0; i < kDriveExtraCount; ++i) {
    // An extra drive that is not set has an empty name, which would match the start of every path.
    if (file_state.extraName[i][0] && StartsWithNoCase(path, file_state.extraName[i])) {
      if (prefixLength) *prefixLength = StrLen(file_state.extraName[i]);
      return kDriveExtra0 + i;
    }
  }
  return -1;
}

int FileDriveIndex(const char* path) {
  int i = FilePrefixIndex(path, nullptr);
  if (i < 0 || i == kDriveRaw || i >= kDriveExtra0) return i;
  return file_state.hostFolder[i] ? i : -1;
}

const char* FileDriveHostRoot(int index) {
  if (index == kDriveRaw) return "";
  if (index >= 0 && index < kDriveFixedCount) return file_state.hostFolder[index];
  if (index == kDriveExtra0 || index == kDriveExtra1) {
    int n = index - kDriveExtra0;
    return file_state.extraName[n][0] ? file_state.extraFolder[n] : nullptr;
  }
  return nullptr;
}

const char* FileDrivePrefix(int index) {
  if (index == kDriveRaw) return nullptr;
  if (index >= 0 && index < kDriveFixedCount) return file_state.hostFolder[index] ? kDrivePrefix[index] : nullptr;
  if (index == kDriveExtra0 || index == kDriveExtra1) {
    const char* name = file_state.extraName[index - kDriveExtra0];
    return name[0] ? name : nullptr;
  }
  return nullptr;
}

int FilePathCheck(char* out, const char* path) {
  if (!path) {
    FileError(kFileErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  uint32_t limit = StrNCompare(path, kDrivePrefix[kDriveRaw], kDrivePrefixLength) == 0 ? kFileRawPathMax : kFilePathMax;
  // Counting stops one past the limit, which is enough to tell that a path is too long. A path of
  // exactly limit characters is accepted.
  if (StrNLen(path, limit + 1) > limit) {
    FileError(kFileErrBadPath, kErrorLevelRejected);
    return 1;
  }
  if (out) {
    StrLCopy(out, path, limit + 1);
    PathNormalise(out);
    char* p = out;
    while (p[0] == '/' && p[1] != 0) ++p;
    // Leading slashes are dropped, so "/data/a" and "data/a" become the same name, while a lone
    // "/" stays. The two ranges overlap, hence a move and not a copy; the extra byte is the
    // terminator.
    if (p != out) MemMove(out, p, StrLen(p) + 1);
  }
  return 0;
}

// Builds the host path from text alone: root, application folder, then the path without its
// scheme. It does not look at the disk; FileMapToHostPath adds that part. Returns 0 on success,
// and 1 with an error reported, except for a missing or zero-sized buffer, which is refused
// silently.
int FileJoinHostPath(char* out, const char* path, int drive, uint32_t outSize, uint32_t device) {
  if (!out || outSize == 0) return 1;
  out[0] = 0;
  if (!path || !path[0]) {
    SetError(device, kFileErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  // What the Windows CE host reports for a name its system refuses.
  if (HasControlByte(path)) {
    SetError(device, kFileErrNotFound, kErrorLevelRejected);
    return 1;
  }
  if (drive == kDriveRaw) {
    const char* rest = StartsWithNoCase(path, kDrivePrefix[kDriveRaw]) ? path + kDrivePrefixLength : path;
    // A path that does not fit with its terminator is refused, since a cut one would name another
    // file.
    if (StrLen(rest) >= outSize) {
      SetError(device, kFileErrBadPath, kErrorLevelFailed);
      return 1;
    }
    StrLCopy(out, rest, outSize);
    return 0;
  }
  if (StrNLen(path, kFilePathMax + 1) > kFilePathMax) {
    SetError(device, kFileErrBadPath, kErrorLevelFailed);
    return 1;
  }
  char work[kFilePathMax + 1];
  StrLCopy(work, path, sizeof work);
  PathStripScheme(work);
  PathNormalise(work);
  if ((work[0] == '.' || work[0] == '/') && work[1] == 0) work[0] = 0;
  // Tested after the scheme is gone and the path is normalised, on the very text that is joined
  // below. "c:/x" is refused like "..", as a drive letter would name a place outside the root.
  if (HasParentStep(work) || (work[0] && work[1] == ':')) {
    StrLCopy(out, kInvalidPath, outSize);
    SetError(device, kFileErrBadPath, kErrorLevelRejected);
    return 1;
  }
  const char* root = FileDriveHostRoot(drive);
  if (!root) {
    SetError(device, kFileErrNoHostFolder, kErrorLevelRejected);
    return 1;
  }
  const char* app = (drive == kDriveRom || drive == kDriveRam) ? file_state.appFolder : "";
  // The 3 leaves room for two separators and the terminator. A root of 10, an application folder
  // of 4 and a path of 6 characters need 23 bytes, so a buffer of 22 is refused.
  if (StrLen(root) + StrLen(app) + StrLen(work) + 3 > outSize) {
    SetError(device, kFileErrBadPath, kErrorLevelFailed);
    return 1;
  }
  StrLCopy(out, root, outSize);
  if (app[0]) PathJoin(out, app, outSize);
  if (work[0]) PathJoin(out, work, outSize);
  // Comes last, because the checks above look for '/' as the separator.
  HostPathToNative(out);
  return 0;
}

int FileMapToHostPath(char* out, const char* path, int drive, uint32_t outSize, uint32_t device) {
  if (FileJoinHostPath(out, path, drive, outSize, device)) return 1;
  if (drive == kDriveRaw) return 0;
  // Cannot be null here: FileJoinHostPath has already refused a drive without a folder.
  const char* root = FileDriveHostRoot(drive);
  // The drive's own folder is taken as given; only what lies below it is matched.
  if (StrLen(out) > StrLen(root)) HostPathResolveCaseInsensitive(out);
  // Symbolic links inside the folder may still point out of it.
  if (!HostPathInsideRoot(root, out)) {
    // Overwrites the joined path, so that a caller does not get a host name outside the root along
    // with the error.
    StrLCopy(out, kInvalidPath, outSize);
    SetError(device, kFileErrBadPath, kErrorLevelRejected);
    return 1;
  }
  return 0;
}

// Returns 1 and keeps the former folder when the new one is refused. An empty string, "." or "/"
// clears it, and FileJoinHostPath then joins paths directly under the root.
int FileSetAppFolder(const char* folder) {
  if (!folder || StrNLen(folder, kFilePathMax + 1) > kFilePathMax) return 1;
  char work[kFilePathMax + 1];
  StrLCopy(work, folder, sizeof work);
  PathStripScheme(work);
  PathNormalise(work);
  if ((work[0] == '.' || work[0] == '/') && work[1] == 0) work[0] = 0;
  // The folder is joined under the drives' folders: it must stay inside them.
  if (HasParentStep(work) || (work[0] && work[1] == ':')) return 1;
  StrLCopy(file_state.appFolder, work, sizeof file_state.appFolder);
  return 0;
}

FileDriverSlot* FileDriverFind(const char* path, uint32_t flags) {
  return DriverFind(path, flags, kFileErrorDevice);
}

FileDriverSlot* FileDriverFindFor(const char* path, uint32_t flags, uint32_t errorDevice) {
  return DriverFind(path, flags, errorDevice);
}

int FileResolveHostPath(char* out, const char* path, int mode, uint32_t outSize,
                        uint32_t errorDevice) {
  FileDriverSlot* slot = FileDriverFindFor(path, mode == kOpenModeR ? kFindBuiltinOnly
                                                   : (kFindWrite | kFindBuiltinOnly | kFindParent),
                                           errorDevice);
  if (!slot) return 1;
  return FileMapToHostPath(out, path, slot->owner, outSize, errorDevice);
}

int FileExtraDrivesConfigure() {
  int rc = 0;
  for (int n = 0; n < kDriveExtraCount; ++n) {
    char idKey[] = "ExtraDrive0_ID";
    char prefixKey[] = "ExtraDrive0_prefix";
    // "ExtraDrive" is 10 characters long, so index 10 is the digit in both keys.
    idKey[10] = static_cast<char>('0' + n);
    prefixKey[10] = static_cast<char>('0' + n);
    char name[256], folder[256];
    // The ID value is the name that paths begin with, and the prefix value is the host folder. The
    // first drive lacking either ends the loop: without drive 0, drive 1 is not read.
    if (ConfigGetString(idKey, name) || ConfigGetString(prefixKey, folder)) break;
    // Names and folders that do not fit the module state are refused whole, never cut.
    if (!name[0] || StrLen(name) > 15 || StrLen(folder) > 127) {
      // An empty or overlong entry is skipped but remembered in rc, and the drives after it are
      // still set up.
      rc = 1;
      continue;
    }
    StrLCopy(file_state.extraName[n], name, sizeof file_state.extraName[n]);
    StrLCopy(file_state.extraFolder[n], folder, sizeof file_state.extraFolder[n]);
    FileFolderDriverRegister(kDriveExtra0 + n, 1);
  }
  return HostFileExtraDrivesDone(rc);
}

// Splits a mode string into open bits and two switches. The outputs count only when 0 is returned,
// as a refused mode may have set some of them already.
int OpenModeParse(const char* mode, uint32_t* bits, int* binary, int* builtinOnly) {
  char work[10];
  uint32_t n = 0;
  // At most 9 characters are looked at, which with the terminator fill work; later ones are
  // ignored.
  for (uint32_t i = 0; mode[i] && i < 9; ++i) {
    char c = mode[i];
    // These capitals are dropped before the mode is matched, so "R" alone leaves nothing and is
    // refused, although the match itself ignores case.
    if (c == 'C' || c == 'M' || c == 'R' || c == 'V') continue;
    work[n++] = c;
  }
  work[n] = 0;
  *binary = 0;
  *builtinOnly = 0;
  if (n >= 2 && (work[1] == 'b' || work[1] == 't' || work[1] == 'U')) {
    if (work[1] == 'b') *binary = 1;
    if (work[1] == 'U') *builtinOnly = 1;
    // Takes the letter out of second place, so that a '+' behind it joins the mode: "rb+" becomes
    // "r+" with binary set. The n - 1 bytes moved include the terminator.
    MemMove(work + 1, work + 2, n - 1);
  }
  // The forms with '+' must stand first: "r" would also match "r+" and leave a '+' that is refused
  // as a leftover.
  static const struct { const char* text; uint32_t bits; } kModes[] = {
      {"r+", kOpenModeRPlus}, {"w+", kOpenModeWPlus}, {"a+", kOpenModeAPlus},
      {"r", kOpenModeR},      {"w", kOpenModeW},      {"a", kOpenModeA},
  };
  const char* rest = nullptr;
  for (const auto& m : kModes) {
    uint32_t len = StrLen(m.text);
    if (StrNICompare(work, m.text, len) == 0) {
      *bits = m.bits;
      rest = work + len;
      break;
    }
  }
  if (!rest) {
    FileError(kFileErrBadMode, kErrorLevelFailed);
    return 1;
  }
  // Handles letters behind the whole mode, as in "r+b". The order is fixed, 'b' or 't' and then
  // 'U', so "r+Ub" is refused.
  if (*rest == 'b') { *binary = 1; ++rest; }
  else if (*rest == 't') ++rest;
  if (*rest == 'U') { *builtinOnly = 1; ++rest; }
  if (*rest) {
    FileError(kFileErrBadMode, kErrorLevelFailed);
    return 1;
  }
  return 0;
}

// ---- Path operations ----

N7Q_APPCALL int32_t n7qFileDelete(const char* path) {
  // Bytes still waiting in the shared buffer belong to the file as it is now.
  FileBufferFlush();
  char work[kFileHostPathSize];
  if (FilePathCheck(work, path)) return 1;
  FileDriverSlot* slot = FileDriverFind(work, kFindWrite | kFindNoCopy);
  if (!slot) return 1;
  return FileDriverCall<&FileDriver::remove>(slot, 1, work) ? 1 : 0;
}

N7Q_APPCALL int32_t n7qFileDeleteDirectory(const char* path) {
  char work[kFileHostPathSize];
  if (FilePathCheck(work, path)) return 1;
  FileDriverSlot* slot = FileDriverFind(work, kFindWrite | kFindFolder | kFindNoCopy);
  if (!slot) return 1;
  return FileDriverCall<&FileDriver::removeDir>(slot, 1, work) ? 1 : 0;
}

N7Q_APPCALL int32_t n7qFileTruncate(const char* path, int32_t length) {
  // Bytes still waiting in the shared buffer belong to the file as it is now.
  FileBufferFlush();
  char work[kFileHostPathSize];
  if (FilePathCheck(work, path)) return 1;
  FileDriverSlot* slot = FileDriverFind(work, kFindWrite);
  if (!slot) return 1;
  return FileDriverCall<&FileDriver::truncate>(slot, 1, work, length) ? 1 : 0;
}

N7Q_APPCALL int64_t n7qFileGetModifiedTime(const char* path) {
  char work[kFileHostPathSize];
  if (FilePathCheck(work, path)) return -1;
  FileDriverSlot* slot = FileDriverFind(work, 0);
  if (!slot) return -1;
  return FileDriverCall<&FileDriver::modTime>(slot, -1, work);
}

N7Q_APPCALL int32_t n7qFileCheckExists(const char* path) {
  // Reports nothing: a missing or unusable path is simply not there.
  if (!path) return 0;
  // The length is measured here first, because FilePathCheck reports an overlong path and takes no
  // flag to silence it.
  uint32_t limit = StrNCompare(path, kDrivePrefix[kDriveRaw], kDrivePrefixLength) == 0 ? kFileRawPathMax : kFilePathMax;
  if (StrNLen(path, limit + 1) > limit) return 0;
  char work[kFileHostPathSize];
  FilePathCheck(work, path);
  FileDriverSlot* slot = FileDriverFind(work, kFindQuiet);
  if (!slot) return 0;
  return IsYes(FileDriverCall<&FileDriver::isFile>(slot, 0, work)) ? 1 : 0;
}

N7Q_APPCALL int32_t n7qFileMakeDirectory(const char* path) {
  char work[kFileHostPathSize];
  if (FilePathCheck(work, path)) return 1;
  FileDriverSlot* slot = FileDriverFind(work, kFindWrite | kFindParent);
  if (!slot) return 1;
  if (FileDriverFind(work, kFindQuiet)) {
    FileError(kFileErrExists, kErrorLevelRejected);
    return 1;
  }
  return FileDriverCall<&FileDriver::makeDir>(slot, 1, work) ? 1 : 0;
}

namespace {
bool FileFound(const char* path);
}  // namespace

N7Q_APPCALL int32_t n7qFileRename(const char* from, const char* to) {
  // Bytes still waiting in the shared buffer belong to the file as it is now.
  FileBufferFlush();
  char src[kFileHostPathSize], dst[kFileHostPathSize];
  if (FilePathCheck(src, from) || FilePathCheck(dst, to)) return 1;
  // Compared after normalising, so "/a" to "a" is a success that does nothing. Without this, the
  // next test would find the target and refuse.
  if (StrCompare(src, dst) == 0) return 0;
  if (FileDriverFind(dst, kFindQuiet | kFindFolder) || FileFound(dst)) {
    FileError(kFileErrExists, kErrorLevelRejected);
    return 1;
  }
  // Only files can be renamed: a folder as the source is reported as not found.
  if (FileDriverFind(src, kFindQuiet | kFindFolder) || !FileFound(src)) {
    FileError(kFileErrNotFound, kErrorLevelRejected);
    return 1;
  }
  FileDriverSlot* target = FileDriverFind(dst, kFindWrite | kFindParent);
  if (!target) {
    FileError(kFileErrNotFound, kErrorLevelRejected);
    return 1;
  }
  FileDriverSlot* source = FileDriverFind(src, 0);
  if (source != target) {
    FileError(kFileErrAccessDenied, kErrorLevelRejected);
    return 1;
  }
  return FileDriverCall<&FileDriver::rename>(source, 1, src, dst) ? 1 : 0;
}

int64_t FileSizeOfPath(const char* path, int hostPath) {
  char work[kFileHostPathSize];
  FileDriverSlot* slot;
  if (hostPath) {
    if (!path) return -1;
    StrLCopy(work, path, sizeof work);
    slot = &file_state.slots[kDriveRaw];
  } else {
    if (FilePathCheck(work, path)) return -1;
    slot = FileDriverFind(work, 0);
    if (!slot) return -1;
  }
  if (slot->ops.size) {
    int64_t r = FileDriverCall<&FileDriver::size>(slot, -1, work);
    if (r == -1) FileError(kFileErrDriverFailed, kErrorLevelRejected);
    return r;
  }
  InternalCallScope internal;
  uint32_t h = static_cast<uint32_t>(FileOpenEx(work, "rb", hostPath));
  if (!h) return -1;
  int32_t size = -1;
  // For a driver without a size call, the position after a seek to the end is the size. If the
  // seek fails, -1 stays, and the handle is closed either way.
  if (n7qFileSeek(h, 0, 2) == 0) size = n7qFileTell(h);
  n7qFileClose(h);
  return size;
}

namespace {

// A file is there: raw:// passes every path to the host, so its slot is found for any path and
// only the file test tells a file from a folder or nothing.
bool FileFound(const char* path) {
  FileDriverSlot* slot = FileDriverFind(path, kFindQuiet);
  if (!slot) return false;
  if (FileDriveIndex(path) != kDriveRaw) return true;
  return IsYes(FileDriverCall<&FileDriver::isFile>(slot, 0, path));
}

}  // namespace

int64_t FilePathQuery(const char* path, int property, int hostPath) {
  if (!path) {
    FileError(kFileErrBadArgument, kErrorLevelRejected);
    return -1;
  }
  // Written bytes that still wait in a buffer must reach the files first, or the size and time
  // below would be those from before the write.
  FileFlushAll();
  switch (property) {
    case 0:
      return FileFound(path) ? 1 : 0;
    case 1:
      return FileDriverFind(path, kFindQuiet | kFindFolder) ? 1 : 0;
    case 2:
      // 1 when the file is there but no built-in slot answers for it, so that only one reached
      // through the gate holds it.
      return FileFound(path) && !FileDriverFind(path, kFindQuiet | kFindBuiltinOnly) ? 1 : 0;
    case 3:
      if (!FileFound(path)) {
        FileError(kFileErrNotFound, kErrorLevelRejected);
        return -1;
      }
      // Asking changes nothing: a file that an open for writing would first copy into ram://
      // counts as writable, and stays uncopied.
      return FileDriverFind(path, kFindQuiet | kFindWrite | kFindNoCopy) || CopiesToRamOnWrite(path)
                 ? 1 : 0;
    case 4: {
      // The only property that uses hostPath; the others treat path as a drive path.
      int64_t size = FileSizeOfPath(path, hostPath);
      if (size == -1) FileError(kFileErrNotFound, kErrorLevelRejected);
      return size;
    }
    case 5:
      return n7qFileGetModifiedTime(path);
    case 6:
    case 8: {
      char work[kFileHostPathSize];
      if (FilePathCheck(work, path)) return 0;
      // The path must name a folder, and failure gives 0 here, not -1.
      FileDriverSlot* slot = FileDriverFind(work, kFindFolder);
      if (!slot) return 0;
      return property == 6 ? FileDriverCall<&FileDriver::freeSpace>(slot, 0, work)
                           : FileDriverCall<&FileDriver::totalSpace>(slot, 0, work);
    }
    default:
      FileError(kFileErrBadArgument, kErrorLevelRejected);
      return -1;
  }
}

N7Q_APPCALL int64_t n7qFileGetPathInt(const char* path, int32_t property) {
  return FilePathQuery(path, property, 0);
}

N7Q_APPCALL int32_t n7qFileGetInt(int32_t property) {
  int64_t v;
  switch (property) {
    case 1:
      return file_state.hostFolder[kDriveRom] ? 1 : 0;
    case 2:
      v = FilePathQuery("ram://", 8, 0);
      break;
    case 3:
      v = FilePathQuery("ram://", 6, 0);
      break;
    default:
      FileError(kFileErrBadArgument, kErrorLevelRejected);
      return -1;
  }
  // The result has 32 bits: 8 GiB comes back as 0x7fffffff, and so does a negative answer.
  return (v < 0 || v > 0x7fffffff) ? 0x7fffffff : static_cast<int32_t>(v);
}

N7Q_APPCALL char* n7qFileGetPathString(const char* path, int32_t property, char* out,
                                       int32_t outSize) {
  if (!path || !out) {
    FileError(kFileErrBadArgument, kErrorLevelFailed);
    return nullptr;
  }
  if (property != 7) {
    FileError(kFileErrBadArgument, kErrorLevelRejected);
    return nullptr;
  }
  FileDriverSlot* slot = FileDriverFind(path, 0);
  if (!slot) return nullptr;
  const char* text = "";
  // Tested before the owner, so a slot served through the gate answers "user" even when it sits on
  // a fixed drive.
  if (slot->viaGate) text = "user";
  else if (slot->owner >= 0 && slot->owner < kDriveFixedCount) text = kDrivePrefix[slot->owner];
  else if (slot->owner == kDriveExtra0 || slot->owner == kDriveExtra1)
    text = file_state.extraName[slot->owner - kDriveExtra0];
  // With a size of 0 or less nothing is written, yet out is still returned as a success.
  if (outSize > 0) StrLCopy(out, text, static_cast<uint32_t>(outSize));
  return out;
}

// Takes a drive index and asks the host directly, without a slot search. An index that has no
// folder gives 0.
N7Q_APPCALL int64_t n7qFileGetDriveFreeSpace(int32_t drive) {
  const char* root = FileDriveHostRoot(drive);
  // raw:// has no folder of its own; a drive's empty folder is the top of the host's tree.
  if (!root || drive == kDriveRaw) return 0;
  return static_cast<int64_t>(HostFileFreeSpace(root));
}
