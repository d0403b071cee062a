/* Files at their edges, the same calls on both programs: a folder that fills up ("full", a
   small file system of its own), a read-only file ("ro.txt"), renames on raw://, a truncate of
   a file that is open and a file past 2 GiB ("big3g.bin"), each line naming the result and
   the error it left. */
#include "sdk/n7q_app.h"

static unsigned char big[70000];
/* One line: what was done, its result and the File error after it. */
static void Print(const char* what, int result) {
  int error = n7qFileGetError();
  char line[128];
  line[0] = 0;
  AppAppend(AppAppend(line, "file_edges: "), what);
  AppAppend(AppAppendInt(line, result), " error ");
  AppAppendInt(line, error);
  n7qDebugOutputString(line);
}

static int WriteFile(const char* path, const char* text, int n) {
  uint32_t h = n7qFileOpen(path, "wb");
  int ok = h && n7qFileWrite(text, 1, n, h) == n;
  return (h ? n7qFileClose(h) : 1) || !ok;
}

int AppMain(void) {
  for (int i = 0; i < (int)sizeof big; ++i) big[i] = (unsigned char)(i * 13);
  /* A write that finds room for only part of its bytes fails whole, and so do the writes
     after it until a seek: the one after the seek lands where the file already has room. */
  uint32_t h = n7qFileOpen("full/big.bin", "wb");
  Print("open big ", h != 0);
  Print("write 70000 ", n7qFileWrite(big, 1, sizeof big, h));
  Print("small write after it ", n7qFileWrite("0123456789", 1, 10, h));
  Print("character after it ", n7qFilePutChar('c', h));
  Print("seek ", n7qFileSeek(h, 0, 0));
  Print("small write after the seek ", n7qFileWrite("0123456789", 1, 10, h));
  Print("flush ", n7qFileFlush(h));
  Print("close big ", n7qFileClose(h));
  /* Bytes that wait in the buffer and find no room: the flush or the close says so. */
  h = n7qFileOpen("full/tail.bin", "wb");
  Print("buffered write ", n7qFileWrite(big, 100, 1, h));
  Print("flush lost ", n7qFileFlush(h));
  Print("close after the flush ", n7qFileClose(h));
  h = n7qFileOpen("full/tail.bin", "wb");
  Print("buffered write again ", n7qFileWrite(big, 100, 1, h));
  Print("close lost ", n7qFileClose(h));

  /* A read-only file is neither opened for writing nor deleted nor cut. */
  Print("open read-only r+b ", n7qFileOpen("ro.txt", "r+b") != 0);
  Print("open read-only wb ", n7qFileOpen("ro.txt", "wb") != 0);
  Print("delete read-only ", n7qFileDelete("ro.txt"));
  Print("truncate read-only ", n7qFileTruncate("ro.txt", 2));

  /* raw:// renames: to a new name, onto a file that is there, from a name that is not, and
     from another drive. */
  WriteFile("ram://src.txt", "source", 6);
  WriteFile("ram://there.txt", "there", 5);
  Print("rename raw to a new name ", n7qFileRename("raw://src.txt", "raw://moved.txt"));
  Print("moved is there ", n7qFileCheckExists("moved.txt"));
  Print("rename raw onto a file ", n7qFileRename("raw://moved.txt", "raw://there.txt"));
  Print("rename raw from nothing ", n7qFileRename("raw://missing.txt", "raw://new.txt"));
  Print("rename ram to raw ", n7qFileRename("ram://there.txt", "raw://elsewhere.txt"));

  /* A file that is open is cut all the same. */
  WriteFile("trunc.bin", "0123456789abcdefghij", 20);
  h = n7qFileOpen("trunc.bin", "r+b");
  Print("truncate while open ", n7qFileTruncate("trunc.bin", 10));
  Print("size after it ", (int)n7qFileGetPathInt("trunc.bin", 4));
  n7qFileClose(h);

  /* Past 2 GiB: sizes and positions of a handle are -1, the path's size is whole. */
  h = n7qFileOpen("big3g.bin", "rb");
  Print("open 3 GiB ", h != 0);
  Print("size 3 GiB ", n7qFileGetSize(h));
  Print("seek to the end ", n7qFileSeek(h, 0, 2));
  Print("tell at the end ", n7qFileTell(h));
  Print("seek below 2 GiB ", n7qFileSeek(h, 0x7ffffff0, 0));
  Print("tell below 2 GiB ", n7qFileTell(h));
  Print("read across 2 GiB ", n7qFileRead(big, 1, 100, h));
  Print("tell past 2 GiB ", n7qFileTell(h));
  n7qFileClose(h);
  Print("path size MiB ", (int)(n7qFileGetPathInt("big3g.bin", 4) >> 20));
  n7qDeviceExit(23);
  return 0;
}
