/* Two application file systems. "arc://" serves the entries of rom://archive.bin, which its
   folder and open functions read through the File module again (re-entry); "once://" removes
   itself from inside its own read function. Their tables are kept as arrays of words (the
   layout of UserFileSystem), whose functions take the handles as ints. */
#include "sdk/n7q_app.h"

/* archive.bin: lines "name=content". */
static char archive[512];
/* While this is -1, before a load or after a failed open, Entry finds no entries. */
static int archive_size = -1;
static int archive_reads;

static int StartsWith(const char* text, const char* prefix) {
  while (*prefix)
    if (*text++ != *prefix++) return 0;
  return 1;
}

/* Compares n characters of a, which need not end there, with the whole of b: b must end right
   after them, so a longer name that merely starts alike does not match. */
static int Same(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return 0;
  return b[n] == 0;
}

/* Runs inside this file system's own callbacks. Each load overwrites archive, so the offsets kept
   in opens stay right only while the file's content stays the same. */
static void LoadArchive(void) {
  uint32_t h = n7qFileOpen("rom://archive.bin", "rb");
  archive_reads++;
  archive_size = h ? n7qFileRead(archive, 1, sizeof archive - 1, h) : -1;
  if (h) n7qFileClose(h);
}

/* The n-th entry: its name and content as offsets into archive; 1 when there is none. */
static int Entry(int n, int* name, int* name_len, int* data, int* data_len) {
  int p = 0;
  /* With "a=xy\nb=z\n" and n = 1, the first pass ends at 5; the second finds the name at 5 and the
     data at 7, each of length 1. A last line without a newline ends at archive_size. */
  for (int i = 0; p < archive_size; ++i) {
    int start = p;
    while (p < archive_size && archive[p] != '=') ++p;
    int eq = p;
    while (p < archive_size && archive[p] != '\n') ++p;
    if (i == n) {
      *name = start;
      *name_len = eq - start;
      *data = eq + 1;
      *data_len = p - eq - 1;
      return 0;
    }
    ++p;
  }
  return 1;
}

/* data is an offset into archive; pos counts from data and stays within 0..size. */
struct Open {
  int data, size, pos, used;
};
static struct Open opens[4];

/* Returns 0 for a path it does not serve, an unknown name or when all four slots are taken.
   Handles are the slot's index plus 1, so slot 0 is not mistaken for a failure. */
static int ArcOpen(const char* path, const char* mode, uint32_t bits) {
  (void)mode;
  if (!StartsWith(path, "arc://") || bits != 0x09) return 0;
  LoadArchive();
  int name, name_len, data, data_len;
  for (int i = 0; Entry(i, &name, &name_len, &data, &data_len) == 0; ++i) {
    if (!Same(archive + name, path + 6, name_len)) continue;
    for (int k = 0; k < 4; ++k) {
      if (opens[k].used) continue;
      opens[k].used = 1;
      opens[k].data = data;
      opens[k].size = data_len;
      opens[k].pos = 0;
      return k + 1;
    }
  }
  return 0;
}

/* Cuts the request to what is left and returns whole items, though pos moves by bytes: with 6
   bytes left, two items of 4 copy 6 bytes and return 1. */
static int ArcRead(void* buffer, int item, int count, int handle) {
  struct Open* o = &opens[handle - 1];
  int n = item * count;
  if (n > o->size - o->pos) n = o->size - o->pos;
  memcpy(buffer, archive + o->data + o->pos, (size_t)n);
  o->pos += n;
  return n / item;
}

static int ArcReserved(void) { return 0; }

/* A target outside 0..size returns 1 and leaves pos alone; size itself is allowed. With size 5,
   offset -2 from the end gives 3. */
static int ArcSeek(int handle, int offset, int whence) {
  struct Open* o = &opens[handle - 1];
  int p = whence == 0 ? offset : whence == 1 ? o->pos + offset : o->size + offset;
  if (p < 0 || p > o->size) return 1;
  o->pos = p;
  return 0;
}

static int ArcTell(int handle) { return opens[handle - 1].pos; }

static int ArcClose(int handle) {
  opens[handle - 1].used = 0;
  return 0;
}

/* One cursor serves every listing, so opening a second one restarts the first. */
static int dir_next;

static int ArcDirOpen(const char* path) {
  if (!Same("arc://", path, 6) && !Same("arc:///", path, 7)) return 0;
  LoadArchive();
  dir_next = 0;
  return 77;
}

static int ArcDirNext(int dir, char* name, int size) {
  (void)dir;
  int n, n_len, d, d_len;
  /* The name needs room for its terminator: a size of 128 takes up to 127 characters. On failure
     the cursor stays where it is. */
  if (Entry(dir_next, &n, &n_len, &d, &d_len) != 0 || n_len >= size) return 1;
  memcpy(name, archive + n, (size_t)n_len);
  name[n_len] = 0;
  dir_next++;
  return 0;
}

static int ArcDirClose(int dir) { return dir == 77 ? 0 : 1; }

/* The order of the functions is the layout; C sets the seven words not given to null. */
static void* const arc_fs[16] = {ArcOpen, ArcRead, ArcReserved, ArcSeek, ArcTell, ArcClose,
                                 ArcDirOpen, ArcDirNext, ArcDirClose};

/* once://data: its first read removes the file system, then delivers the bytes. */
static void* const* once_self;
/* Stays -1 until OnceRead runs, then holds the result of the removal. */
static int once_removed = -1;
static int once_closes;

static int OnceOpen(const char* path, const char* mode, uint32_t bits) {
  (void)mode;
  return Same("once://data", path, 11) && bits == 0x09 ? 5 : 0;
}

static int OnceRead(void* buffer, int item, int count, int handle) {
  (void)handle;
  /* The removal happens while the File module is still inside this call; what follows needs only
     the arguments and a literal. */
  once_removed = n7qFileRemoveUserFileSystem((const UserFileSystem*)once_self);
  /* Six is the length of "single". No position is kept, so each read starts from the first byte. */
  int n = item * count < 6 ? item * count : 6;
  memcpy(buffer, "single", (size_t)n);
  return n / item;
}

/* Accepts only seeks that leave the position at 0, the one OnceTell reports. */
static int OnceSeek(int handle, int offset, int whence) { return handle == 5 && offset == 0 && whence != 2 ? 0 : 1; }
static int OnceTell(int handle) { return handle == 5 ? 0 : -1; }
static int OnceClose(int handle) {
  once_closes += handle == 5;
  return 0;
}
static int OnceDirOpen(const char* path) { (void)path; return 0; }
static int OnceDirNext(int dir, char* name, int size) { (void)dir; (void)name; (void)size; return 1; }
static int OnceDirClose(int dir) { (void)dir; return 0; }

static void* const once_fs[16] = {OnceOpen, OnceRead, ArcReserved, OnceSeek, OnceTell, OnceClose,
                                  OnceDirOpen, OnceDirNext, OnceDirClose};

static void PrintText(const char* label, const char* text) {
  char line[160];
  line[0] = 0;
  AppAppend(line, label);
  AppAppend(line, text);
  n7qDebugOutputString(line);
}

int AppMain(void) {
  AppPrintInt("user_fs: add arc ", n7qFileAddUserFileSystem((const UserFileSystem*)arc_fs));
  void* list = n7qFileListDirectory("arc://");
  char name[128];
  while (list && n7qFileListNext(list, name, sizeof name) == 0) PrintText("user_fs: listed ", name);
  if (list) n7qFileListClose(list);
  uint32_t h = n7qFileOpen("arc://hello.txt", "rb");
  char text[64];
  int n = h ? n7qFileRead(text, 1, sizeof text - 1, h) : -1;
  /* Ends the text after the bytes read; a failed open or read leaves it empty. */
  text[n > 0 ? n : 0] = 0;
  PrintText("user_fs: hello.txt holds ", text);
  if (h) n7qFileClose(h);
  AppPrintInt("user_fs: size of world.txt ", (int)n7qFileGetPathInt("arc://world.txt", 4));
  AppPrintInt("user_fs: archive read through rom:// ", archive_reads > 0);
  AppPrintInt("user_fs: remove arc ", n7qFileRemoveUserFileSystem((const UserFileSystem*)arc_fs));

  /* Set before the open, because OnceRead passes it to the removal. */
  once_self = once_fs;
  AppPrintInt("user_fs: add once ", n7qFileAddUserFileSystem((const UserFileSystem*)once_fs));
  h = n7qFileOpen("once://data", "rb");
  /* Cleared after the open, so that only closes from the read onwards are counted. */
  once_closes = 0;
  n = h ? n7qFileRead(text, 1, 6, h) : -1;
  text[n > 0 ? n : 0] = 0;
  PrintText("user_fs: once read ", text);
  AppPrintInt("user_fs: removed itself ", once_removed);
  AppPrintInt("user_fs: its handle closed ", once_closes);
  /* Comes after once_closes is printed, so this call cannot change the count shown. */
  AppPrintInt("user_fs: close after removal ", n7qFileClose(h));
  AppPrintInt("user_fs: once gone ", n7qFileCheckExists("once://data") == 0);
  n7qDeviceExit(42);
  return 0;
}
