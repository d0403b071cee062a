// The C library's streams over the same name space: a descriptor with one buffer that holds
// either read-ahead or pending writes. There is no errno on the system: a failure sets the
// last error (GetLastError) and the stream's error flag.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

#include "ce_paths.h"
#include "layer_internal.h"

namespace wce {

// Runs C streams over host file descriptors, with one buffer per stream that serves one direction
// at a time. Open checks the mode, path and sharing, then adds the stream to the list; Close takes
// it out again and frees it. The reading flag tells which meaning the buffer has, so a read first
// flushes pending writes, a write first gives back read-ahead, and a seek settles both before it
// moves the descriptor. The layer lock guards the list and the share records.
constexpr int kFullyBuffered = kStreamFullyBuffered, kLineBuffered = kStreamLineBuffered,
              kUnbuffered = kStreamUnbuffered;

// While reading is set, the descriptor stands at the end of the read-ahead, fill - at bytes past
// the caller's position. While it is clear, at is 0 and bytes [0, fill) still have to be written
// at the descriptor.
struct FILE {
  int fd;
  bool readable, writable;
  bool eof, error;
  int buffer_mode;  // kFullyBuffered, kLineBuffered or kUnbuffered
  // Null until the first transfer, and throughout for an unbuffered stream; a null buffer makes
  // reads and writes go straight to the descriptor.
  char* buffer;
  size_t size;
  // Set only when the buffer came from new[] here. A buffer the caller gave to setvbuf stays the
  // caller's and must outlive the stream's use of it.
  bool own_buffer;
  bool used;            // setvbuf only before the first read or write
  bool reading;         // the buffer holds read-ahead [at, fill)
  size_t at, fill;      // read-ahead position, or pending write bytes in fill
  // The share record taken in Open; Close gives it back through ShareClose.
  OpenFile* open;
};

namespace {

enum : size_t { kDefaultBuffer = 4096 };
std::vector<FILE*> streams;

// Returns false so that a caller can fail in one statement, with a comma where it returns a count
// or -1.
bool Fail(FILE* f, DWORD error) {
  f->error = true;
  SetLastError(error);
  return false;
}

// Carries on after short writes: with 100 bytes pending and 60 taken, the next write gets the
// remaining 40. While the buffer holds read-ahead there is nothing to write and it succeeds. On an
// error the pending bytes are dropped, so a later flush or close does not try them again.
bool FlushWrites(FILE* f) {
  size_t done = 0;
  while (!f->reading && done < f->fill) {
    ssize_t n = write(f->fd, f->buffer + done, f->fill - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      f->fill = 0;
      return Fail(f, ErrorFromErrno(errno));
    }
    done += static_cast<size_t>(n);
  }
  if (!f->reading) f->fill = 0;
  return true;
}

// Gives back the read-ahead: the descriptor goes back to where the reader is.
void DropReadAhead(FILE* f) {
  // With 4096 bytes read ahead and 100 of them used, the descriptor goes back 3996 bytes. When all
  // were used it already stands at the reader's position.
  if (f->reading && f->fill > f->at) lseek(f->fd, -static_cast<off_t>(f->fill - f->at), SEEK_CUR);
  f->reading = false;
  f->at = f->fill = 0;
}

// Goes before a transfer: it marks the stream used, which bars setvbuf from then on, and allocates
// the default buffer unless setvbuf chose one or chose none.
bool EnsureBuffer(FILE* f) {
  f->used = true;
  if (f->buffer_mode == kUnbuffered || f->buffer != nullptr) return true;
  f->buffer = new char[kDefaultBuffer];
  f->size = kDefaultBuffer;
  f->own_buffer = true;
  return true;
}

// "rb", "wb", "ab" with an optional '+' before or after the 'b'; text modes are not offered.
bool ParseMode(const char* mode, int* flags, bool* readable, bool* writable) {
  if (mode == nullptr || mode[0] == 0) return false;
  char base = mode[0];
  bool plus = false, binary = false;
  // "r+b" and "rb+" give the same flags; a repeated or unknown letter fails, and so does "r"
  // alone, because the 'b' is required.
  for (const char* c = mode + 1; *c != 0; ++c) {
    if (*c == '+' && !plus) plus = true;
    else if (*c == 'b' && !binary) binary = true;
    else return false;
  }
  if (!binary) return false;
  switch (base) {
    case 'r': *flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return false;
  }
  *readable = base == 'r' || plus;
  *writable = base != 'r' || plus;
  return true;
}

// The first failure stays in error and turns every later step off, so one exit after the unlock
// reports it. The lock is held from the share check until the stream is registered, so both see
// the same set of open files.
FILE* Open(LPCWSTR name, const char* mode) {
  int flags;
  bool readable, writable;
  if (!ParseMode(mode, &flags, &readable, &writable)) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  HostPath p;
  DWORD error = MapPath(name, &p);
  if (error == ERROR_SUCCESS && p.exists && S_ISDIR(p.st.st_mode)) error = ERROR_ACCESS_DENIED;
  if (error == ERROR_SUCCESS && !p.exists && (flags & O_CREAT) == 0) error = ERROR_FILE_NOT_FOUND;
  if (error == ERROR_SUCCESS && p.foreign) error = ERROR_ACCESS_DENIED;
  // A read-only file is never opened for writing, whatever the host user may do.
  if (error == ERROR_SUCCESS && p.exists && writable && (p.st.st_mode & S_IWUSR) == 0) error = ERROR_ACCESS_DENIED;
  DWORD access = (readable ? DWORD{GENERIC_READ} : 0u) | (writable ? DWORD{GENERIC_WRITE} : 0u);
  const DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
  LayerLock();
  // Comes before the file is opened because "wb" carries O_TRUNC: an open refused for sharing must
  // not have emptied the file.
  if (error == ERROR_SUCCESS && p.exists) error = ShareOpen(p.st, access, kShare, nullptr);
  int fd = -1;
  if (error == ERROR_SUCCESS) {
    fd = OpenHostFile(p, flags, 0666, &error);
  }
  FILE* f = nullptr;
  if (error == ERROR_SUCCESS) {
    struct stat st;
    // The record needs the file's identity from the descriptor, since a file that was just created
    // had no status when the path was mapped.
    fstat(fd, &st);
    OpenFile* open = nullptr;
    ShareOpen(st, access, kShare, &open);
    f = new FILE{fd, readable, writable, false, false, kFullyBuffered, nullptr, 0, false, false, false, 0, 0, open};
    streams.push_back(f);
  }
  LayerUnlock();
  if (error != ERROR_SUCCESS) return SetLastError(error), nullptr;
  return f;
}

// Lock held. The stream is freed even when flushing or closing fails; EOF only reports that.
int Close(FILE* f) {
  bool ok = f->reading || FlushWrites(f);
  // close stands left of the && so that it runs after a failed flush too, and the descriptor does
  // not leak.
  ok = close(f->fd) == 0 && ok;
  ShareClose(f->open);
  if (f->own_buffer) delete[] f->buffer;
  for (size_t i = 0; i < streams.size(); ++i) {
    if (streams[i] == f) streams.erase(streams.begin() + static_cast<long>(i));
  }
  delete f;
  return ok ? 0 : EOF;
}

}  // namespace

FILE* fopen(const char* name, const char* mode) {
  if (CallFails("fopen")) return nullptr;
  if (name == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  std::u16string wide;
  // Through unsigned char, so that byte 0xE9 becomes 0x00E9 and not a sign-extended 0xFFE9.
  for (const char* c = name; *c != 0; ++c) wide += static_cast<WCHAR>(static_cast<unsigned char>(*c));
  return Open(wide.c_str(), mode);
}

FILE* _wfopen(LPCWSTR name, LPCWSTR mode) {
  if (CallFails("_wfopen")) return nullptr;
  // Room for seven characters and the terminator. Longer or non-ASCII modes fail here; a null mode
  // is passed on for ParseMode to refuse.
  char narrow[8] = {};
  for (size_t i = 0; mode != nullptr && mode[i] != 0; ++i) {
    if (i == sizeof narrow - 1 || mode[i] > 0x7F) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    narrow[i] = static_cast<char>(mode[i]);
  }
  return Open(name, mode != nullptr ? narrow : nullptr);
}

size_t fread(void* buffer, size_t size, size_t count, FILE* f) {
  if (CallFails("fread", {static_cast<uint32_t>(size), static_cast<uint32_t>(count)})) {
    if (f != nullptr) f->error = true;
    return 0;
  }
  if (f == nullptr || size == 0 || count == 0) return 0;
  if (!f->readable) return Fail(f, ERROR_ACCESS_DENIED), 0;
  // The same buffer is about to take read-ahead, and the read has to start after the pending
  // bytes.
  if (!f->reading && !FlushWrites(f)) return 0;
  EnsureBuffer(f);
  size_t want = size * count, got = 0;
  char* out = static_cast<char*>(buffer);
  while (got < want) {
    if (f->reading && f->at < f->fill) {
      size_t n = f->fill - f->at < want - got ? f->fill - f->at : want - got;
      for (size_t i = 0; i < n; ++i) out[got + i] = f->buffer[f->at + i];
      f->at += n;
      got += n;
      continue;
    }
    // Requests at least as large as the buffer skip it. With 4096 bytes of buffer, 10000 are read
    // straight into the caller's memory, while 100 fill the buffer and leave up to 3996 for later
    // calls.
    bool direct = f->buffer == nullptr || want - got >= f->size;
    ssize_t n = read(f->fd, direct ? out + got : f->buffer, direct ? want - got : f->size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail(f, ErrorFromErrno(errno));
      break;
    }
    if (n == 0) {
      // The flag is not looked at on entry, so a later fread asks the descriptor again.
      f->eof = true;
      break;
    }
    if (direct) {
      got += static_cast<size_t>(n);
      f->reading = false;
      f->at = f->fill = 0;
    } else {
      f->reading = true;
      f->at = 0;
      f->fill = static_cast<size_t>(n);
    }
  }
  // Counts whole items only: 10 bytes read for items of 4 return 2, though the last 2 bytes are
  // already in the caller's buffer.
  return got / size;
}

size_t fwrite(const void* buffer, size_t size, size_t count, FILE* f) {
  if (CallFails("fwrite", {static_cast<uint32_t>(size), static_cast<uint32_t>(count)})) {
    if (f != nullptr) f->error = true;
    return 0;
  }
  if (f == nullptr || size == 0 || count == 0) return 0;
  if (!f->writable) return Fail(f, ERROR_ACCESS_DENIED), 0;
  DropReadAhead(f);
  EnsureBuffer(f);
  size_t want = size * count, put = 0;
  const char* in = static_cast<const char*>(buffer);
  if (f->buffer == nullptr) {
    while (put < want) {
      ssize_t n = write(f->fd, in + put, want - put);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        Fail(f, ErrorFromErrno(errno));
        break;
      }
      put += static_cast<size_t>(n);
    }
    return put / size;
  }
  bool line_end = false;
  for (; put < want; ++put) {
    // Flushes only when another byte needs the room: 5000 bytes into an empty 4096-byte buffer
    // write 4096 and leave 904 pending.
    if (f->fill == f->size && !FlushWrites(f)) return put / size;
    f->buffer[f->fill++] = in[put];
    line_end |= in[put] == '\n';
  }
  // Writes out the whole buffer, including what follows the last newline.
  if (f->buffer_mode == kLineBuffered && line_end && !FlushWrites(f)) return 0;
  return put / size;
}

int fseek(FILE* f, long offset, int whence) {
  if (CallFails("fseek", {static_cast<uint32_t>(offset), static_cast<uint32_t>(whence)})) return -1;
  if (f == nullptr || whence < SEEK_SET || whence > SEEK_END) return SetLastError(ERROR_INVALID_PARAMETER), -1;
  // Has to precede the lseek calls below: pending bytes belong at the old position, and SEEK_END
  // must count them.
  if (!f->reading && !FlushWrites(f)) return -1;
  DropReadAhead(f);
  // The read-ahead is already given back, so SEEK_CUR counts from what the caller has read: after
  // 10 bytes, an offset of 5 leads to 15.
  off_t base = whence == SEEK_SET ? 0 : lseek(f->fd, 0, whence == SEEK_CUR ? SEEK_CUR : SEEK_END);
  if (base + offset < 0) return SetLastError(ERROR_NEGATIVE_SEEK), -1;
  if (lseek(f->fd, base + offset, SEEK_SET) < 0) return Fail(f, ErrorFromErrno(errno)), -1;
  f->eof = false;
  return 0;
}

long ftell(FILE* f) {
  if (CallFails("ftell")) return -1;
  if (f == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), -1;
  off_t at = lseek(f->fd, 0, SEEK_CUR);
  if (at < 0) return SetLastError(ErrorFromErrno(errno)), -1;
  // With the descriptor at 4096, fill 4096 and at 10, the caller stands at 10.
  if (f->reading) at -= static_cast<off_t>(f->fill - f->at);
  // Appending writes land at the end, wherever the descriptor stands.
  else at += static_cast<off_t>(f->fill);
  // A position that a long cannot hold is a failure, never another position.
  if (at > LONG_MAX) return SetLastError(ERROR_INVALID_PARAMETER), -1;
  return static_cast<long>(at);
}

int fflush(FILE* f) {
  if (CallFails("fflush")) return EOF;
  if (f == nullptr) {
    int r = 0;
    LayerLock();
    std::vector<FILE*> all = streams;
    LayerUnlock();
    // A stream that fails does not keep the others from being flushed; its EOF stays in r.
    for (FILE* s : all) r |= s->writable && !s->reading && !FlushWrites(s) ? EOF : 0;
    return r;
  }
  if (f->reading) return 0;
  return FlushWrites(f) ? 0 : EOF;
}

// The stream is gone after this call even if it returns EOF for lost writes.
int fclose(FILE* f) {
  if (CallFails("fclose")) return EOF;
  if (f == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), EOF;
  LayerLock();
  int r = Close(f);
  LayerUnlock();
  return r;
}

int feof(FILE* f) { return f != nullptr && f->eof; }
int ferror(FILE* f) { return f != nullptr && f->error; }
void clearerr(FILE* f) {
  if (f != nullptr) f->eof = f->error = false;
}

int setvbuf(FILE* f, char* buffer, int mode, size_t size) {
  if (CallFails("setvbuf", {static_cast<uint32_t>(mode), static_cast<uint32_t>(size)})) return -1;
  bool known = mode == kFullyBuffered || mode == kLineBuffered || mode == kUnbuffered;
  if (f == nullptr || f->used || !known || (mode != kUnbuffered && (size < 2 || size > 0x7FFFFFFFu))) {
    return SetLastError(ERROR_INVALID_PARAMETER), -1;
  }
  // A second setvbuf before the first transfer replaces the buffer that an earlier one allocated.
  if (f->own_buffer) delete[] f->buffer;
  f->buffer_mode = mode;
  f->own_buffer = mode != kUnbuffered && buffer == nullptr;
  f->buffer = mode == kUnbuffered ? nullptr : buffer != nullptr ? buffer : new char[size];
  f->size = mode == kUnbuffered ? 0 : size;
  return 0;
}

// Close removes the stream from the list, which ends the loop; pending writes are still flushed.
void StreamsReset() {
  LayerLock();
  while (!streams.empty()) Close(streams.back());
  LayerUnlock();
}

}  // namespace wce
