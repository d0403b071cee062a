/* The system calls of newlib's C library (LIBS=-lc), over the runtime: the Makefile links this
   file whenever LIBS names -lc. An image has no processes, descriptors or console of its own:
   - standard output and error are debug output, one line per '\n' (a last partial line
     comes out at exit); standard input is always at its end;
   - files are the loader's (n7qFileOpen: drive paths such as "ram://save.dat", or names
     looked for on the drives), 32 open at a time, as the File module allows;
   - malloc, calloc, realloc and free are the current heap's (n7qMalloc ...), so newlib's own
     allocator and its sbrk are never linked;
   - clock() counts hundredths of a second of the run (newlib's CLOCKS_PER_SEC is 100), time()
     and gettimeofday() read the UTC clock;
   - exit() and _exit() end the run with their code; a signal with its default action (abort()
     raises SIGABRT) ends it with 128 + the signal's number;
   - rename() is n7qFileRename's; tmpnam() and tempnam() name files of tmp:// when the loader
     mounts it, else of ram:// (the data folder), and tmpfile() opens such a file, deleted when
     closed;
   - the environment starts empty (getenv gives NULL for every name); setenv() sets names for
     the run.
   Calls that stay missing (fork, exec, wait, link, ...) fail to link, by name. */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/times.h>

#include "n7q_app.h"

struct _reent;

enum { kFirstFile = 3, kFiles = 32, kLineBytes = 256 };

static uint32_t files[kFiles]; /* descriptor kFirstFile + i: the File module's handle, 0 free */
/* A temporary file's name, deleted when its descriptor closes; "" for other files. */
static char temporary[kFiles][L_tmpnam];

/* Standard output and error: each collects one line for n7qDebugOutputString. */
typedef struct OutputLine {
  char text[kLineBytes];
  int length;
} OutputLine;
static OutputLine lines[2];

static void LineFlush(OutputLine* line) {
  line->text[line->length] = 0;
  n7qDebugOutputString(line->text);
  line->length = 0;
}

static void LinesFlushAll(void) {
  for (int i = 0; i < 2; ++i) {
    if (lines[i].length) LineFlush(&lines[i]);
  }
}

static uint32_t FileOf(int fd) {
  if (fd < kFirstFile || fd >= kFirstFile + kFiles) return 0;
  return files[fd - kFirstFile];
}

/* errno for the File module's last error. */
static int FileErrno(void) {
  switch (n7qFileGetError()) {
    case 4: return ENOENT;
    case 2: return EMFILE;
    case 7: case 1003: return EACCES;
    case 8: return ENOMEM;
    case 11: return ENAMETOOLONG;
    case 1001: return EEXIST;
    case 1: return EBADF;
    default: return EIO;
  }
}

static int Fail(int error) {
  errno = error;
  return -1;
}

int _open(const char* path, int flags, int mode) {
  (void)mode;
  const char* how;
  int access = flags & O_ACCMODE;
  if (access == O_RDONLY) {
    how = "rb";
  } else if (flags & O_APPEND) {
    how = access == O_RDWR ? "a+b" : "ab";
  } else if (flags & O_TRUNC) {
    how = access == O_RDWR ? "w+b" : "wb";
  } else {
    /* Writing without truncating: the file as it is, made first when asked to. */
    if ((flags & O_CREAT) && !n7qFileCheckExists(path)) {
      uint32_t made = n7qFileOpen(path, "wb");
      if (!made) return Fail(FileErrno());
      n7qFileClose(made);
    }
    how = "r+b";
  }
  if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) && n7qFileCheckExists(path)) return Fail(EEXIST);
  int slot = 0;
  while (slot < kFiles && files[slot]) ++slot;
  if (slot == kFiles) return Fail(EMFILE);
  uint32_t handle = n7qFileOpen(path, how);
  if (!handle) return Fail(FileErrno());
  files[slot] = handle;
  return kFirstFile + slot;
}

int _close(int fd) {
  uint32_t handle = FileOf(fd);
  if (fd >= 0 && fd <= 2) return 0;
  if (!handle) return Fail(EBADF);
  files[fd - kFirstFile] = 0;
  int closed = n7qFileClose(handle) == 0 ? 0 : Fail(EIO);
  char* name = temporary[fd - kFirstFile];
  if (name[0]) n7qFileDelete(name);
  name[0] = 0;
  return closed;
}

int _write(int fd, const void* data, int bytes) {
  if (fd == 1 || fd == 2) {
    OutputLine* line = &lines[fd - 1];
    const char* p = data;
    for (int i = 0; i < bytes; ++i) {
      if (p[i] == '\n') {
        LineFlush(line);
      } else {
        line->text[line->length++] = p[i];
        if (line->length == kLineBytes - 1) LineFlush(line);
      }
    }
    return bytes;
  }
  uint32_t handle = FileOf(fd);
  if (!handle) return Fail(EBADF);
  if (bytes == 0) return 0;
  int written = n7qFileWrite(data, 1, bytes, handle);
  return written > 0 ? written : Fail(FileErrno());
}

int _read(int fd, void* data, int bytes) {
  if (fd == 0) return 0;
  uint32_t handle = FileOf(fd);
  if (!handle) return Fail(EBADF);
  if (bytes == 0 || n7qFileEOF(handle)) return 0;
  int got = n7qFileRead(data, 1, bytes, handle);
  if (got > 0 || n7qFileEOF(handle)) return got;
  return Fail(FileErrno());
}

int _lseek(int fd, int offset, int whence) {
  uint32_t handle = FileOf(fd);
  if (!handle) return Fail(fd >= 0 && fd <= 2 ? ESPIPE : EBADF);
  if (n7qFileSeek(handle, offset, whence) != 0) return Fail(EINVAL);
  return n7qFileTell(handle);
}

int _fstat(int fd, struct stat* st) {
  memset(st, 0, sizeof *st);
  if (fd >= 0 && fd <= 2) {
    st->st_mode = S_IFCHR; /* stdio buffers a terminal by line */
    return 0;
  }
  uint32_t handle = FileOf(fd);
  if (!handle) return Fail(EBADF);
  st->st_mode = S_IFREG;
  st->st_size = n7qFileGetSize(handle);
  return 0;
}

int _stat(const char* path, struct stat* st) {
  memset(st, 0, sizeof *st);
  if (n7qFileGetPathInt(path, 1) == 1) {
    st->st_mode = S_IFDIR;
  } else if (n7qFileGetPathInt(path, 0) == 1) {
    st->st_mode = S_IFREG;
    st->st_size = (off_t)n7qFileGetPathInt(path, 4);
  } else {
    return Fail(ENOENT);
  }
  return 0;
}

int _isatty(int fd) {
  if (fd >= 0 && fd <= 2) return 1;
  errno = FileOf(fd) ? ENOTTY : EBADF;
  return 0;
}

int _unlink(const char* path) { return n7qFileDelete(path) == 0 ? 0 : Fail(FileErrno()); }

/* newlib's own rename() would link and unlink, which the drives do not have. */
int rename(const char* from, const char* to) { return n7qFileRename(from, to) == 0 ? 0 : Fail(FileErrno()); }
int _rename_r(struct _reent* r, const char* from, const char* to) {
  (void)r;
  return rename(from, to);
}

/* Temporary names: the prefix and a counter on the drive for temporary files when there is
   one, else on the writable drive, skipping names that exist. */
static char* TemporaryName(char* out, const char* prefix) {
  static unsigned next;
  const char* drive = n7qFileGetPathInt("tmp://", 1) == 1 ? "tmp://" : "ram://";
  do {
    out[0] = 0;
    AppAppendInt(AppAppend(AppAppend(out, drive), prefix), (int)(++next & 0x7FFFFFFF));
  } while (n7qFileCheckExists(out));
  return out;
}

char* tmpnam(char* name) {
  static char kept[L_tmpnam];
  return TemporaryName(name ? name : kept, "n7q-tmp-");
}

/* The folder is the drive's, whatever dir says: a host folder is no drive path. */
char* tempnam(const char* dir, const char* prefix) {
  (void)dir;
  char* name = malloc(L_tmpnam);
  if (!name) return NULL;
  if (!prefix || AppStrLen(prefix) > 64) prefix = "n7q-tmp-";
  return TemporaryName(name, prefix);
}

FILE* tmpfile(void) {
  char name[L_tmpnam];
  int fd = _open(tmpnam(name), O_RDWR | O_CREAT | O_EXCL | O_TRUNC, 0600);
  if (fd < 0) return NULL;
  FILE* stream = fdopen(fd, "w+b");
  if (!stream) {
    _close(fd);
    n7qFileDelete(name);
    return NULL;
  }
  memcpy(temporary[fd - kFirstFile], name, sizeof name);
  return stream;
}

int _mkdir(const char* path, int mode) {
  (void)mode;
  return n7qFileMakeDirectory(path) == 0 ? 0 : Fail(FileErrno());
}

/* Hundredths of a second since the run started, for clock() (CLOCKS_PER_SEC is 100). */
clock_t _times(struct tms* t) {
  clock_t ticks = (clock_t)(n7qTimerGetRunMs() / 10);
  t->tms_utime = ticks;
  t->tms_stime = 0;
  t->tms_cutime = 0;
  t->tms_cstime = 0;
  return ticks;
}

int _gettimeofday(struct timeval* tv, void* zone) {
  (void)zone;
  int64_t ms = n7qTimerGetUTC();
  if (ms < 0) return Fail(EIO);
  tv->tv_sec = (time_t)(ms / 1000);
  tv->tv_usec = (suseconds_t)(ms % 1000) * 1000;
  return 0;
}

void _exit(int code) {
  LinesFlushAll();
  n7qDeviceExit(code);
  for (;;) {
  }
}

int _getpid(void) { return 1; }

/* The application is the only process: a signal sent to it with its default action ends the
   run as a shell reports such an end. */
int _kill(int pid, int signal) {
  if (pid != 1) return Fail(ESRCH);
  _exit(128 + signal);
  return 0;
}

/* AppMain's result ends the run through exit(), as a C program's return from main does. */
void AppExit(int code);
void AppExit(int code) { exit(code); }
/* exit() runs the finalisers of the link's .fini section, which an image has none of. */
void _fini(void);
void _fini(void) {}

/* newlib's allocator needs sbrk; the heap's functions stand in for it instead. */
void* _sbrk(int increment) {
  (void)increment;
  errno = ENOMEM;
  return (void*)-1;
}

void* malloc(size_t size) { return n7qMalloc(size); }
void free(void* block) { n7qFree(block); }
void* realloc(void* block, size_t size) {
  if (!block) return n7qMalloc(size);
  if (size == 0) {
    n7qFree(block);
    return NULL;
  }
  return n7qRealloc(block, size);
}
void* calloc(size_t count, size_t size) {
  if (size && count > (size_t)-1 / size) return NULL;
  void* block = n7qMalloc(count * size);
  if (block) memset(block, 0, count * size);
  return block;
}
/* The reentrant forms newlib's own functions (stdio's buffers) call. */
void* _malloc_r(struct _reent* r, size_t size) {
  (void)r;
  return malloc(size);
}
void _free_r(struct _reent* r, void* block) {
  (void)r;
  free(block);
}
void* _realloc_r(struct _reent* r, void* block, size_t size) {
  (void)r;
  return realloc(block, size);
}
void* _calloc_r(struct _reent* r, size_t count, size_t size) {
  (void)r;
  return calloc(count, size);
}
