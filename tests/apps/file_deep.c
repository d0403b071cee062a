/* Every File call and both secure storage calls, made with most of the application's stack in
   use: one frame takes all but the last [Deep] left bytes (default 4096) of a [Deep] stack
   bytes stack (default 32768, the default StackSize) and then makes the calls. A runtime
   function runs on the loader's side of the thread, so the few bytes left are enough. Each
   call's answer is checked; the last line names the calls made and the ones that answered
   wrong. */
#include "sdk/n7q_app.h"

/* Near the top of the application stack: the end of a local of AppMain. */
static uintptr_t stack_top_mark;
static int calls, wrong;

static void Check(const char* name, int ok) {
  calls++;
  if (!ok) {
    wrong++;
    n7qDebugOutputString("deep: wrong answer from");
    n7qDebugOutputString(name);
  }
}

static int Same(const char* a, const char* b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

/* An application file system that holds nothing: added and removed again. */
static void* NoOpen(const char* path, const char* mode, uint32_t bits) {
  (void)path;
  (void)mode;
  (void)bits;
  return 0;
}
static int32_t NoRead(void* buffer, int32_t one, int32_t count, void* handle) {
  (void)buffer;
  (void)one;
  (void)count;
  (void)handle;
  return 0;
}
static int32_t NoSeek(void* handle, int32_t offset, int32_t whence) {
  (void)handle;
  (void)offset;
  (void)whence;
  return 1;
}
static int32_t NoTell(void* handle) {
  (void)handle;
  return -1;
}
static void NoClose(void* handle) { (void)handle; }
static void* NoDirOpen(const char* folder) {
  (void)folder;
  return 0;
}
static int32_t NoDirNext(void* folder, char* name, int32_t size) {
  (void)folder;
  (void)name;
  (void)size;
  return 1;
}
static void NoDirClose(void* folder) { (void)folder; }
static UserFileSystem empty_fs = {NoOpen, NoRead, (void*)NoRead, NoSeek, NoTell, NoClose, NoDirOpen, NoDirNext, NoDirClose};

static char line[64];
static const char text[] = "deep line\nrest";

static void __attribute__((noinline)) Calls(void) {
  Check("n7qFileUnsupported", n7qFileUnsupported() == 1);
  Check("n7qFileMakeDirectory", n7qFileMakeDirectory("ram://deep") == 0);
  uint32_t h = n7qFileOpen("ram://deep/a.txt", "wb");
  Check("n7qFileOpen", h != 0);
  Check("n7qFileWrite", n7qFileWrite(text, 1, sizeof(text) - 1, h) == (int32_t)sizeof(text) - 1);
  Check("n7qFilePutChar", n7qFilePutChar('!', h) == '!');
  Check("n7qFileFlush", n7qFileFlush(h) == 0);
  Check("n7qFileTell", n7qFileTell(h) == (int32_t)sizeof(text));
  Check("n7qFileGetSize", n7qFileGetSize(h) == (int32_t)sizeof(text));
  Check("n7qFileSeek", n7qFileSeek(h, 0, 0) == 0);
  Check("n7qFileClose", n7qFileClose(h) == 0);
  Check("n7qFileCheckExists", n7qFileCheckExists("ram://deep/a.txt") == 1);
  Check("n7qFileGetPathInt", n7qFileGetPathInt("ram://deep/a.txt", 4) == (int64_t)sizeof(text));
  Check("n7qFileGetPathString", n7qFileGetPathString("ram://deep/a.txt", 7, line, sizeof(line)) != 0);
  Check("n7qFileGetModifiedTime", n7qFileGetModifiedTime("ram://deep/a.txt") > 0);
  Check("n7qFileGetDriveFreeSpace", n7qFileGetDriveFreeSpace(1) > 0);
  Check("n7qFileGetInt", n7qFileGetInt(3) != -1);
  h = n7qFileOpen("ram://deep/a.txt", "rb");
  Check("n7qFileOpen (read)", h != 0);
  Check("n7qFileGetChar", n7qFileGetChar(h) == 'd');
  Check("n7qFileReadString", n7qFileReadString(line, sizeof(line), h) != 0 && Same(line, "eep line\n"));
  Check("n7qFileRead", n7qFileRead(line, 1, 8, h) == 5);
  Check("n7qFileEOF", n7qFileEOF(h) == 1);
  Check("n7qFileClose (read)", n7qFileClose(h) == 0);
  Check("n7qFileRename", n7qFileRename("ram://deep/a.txt", "ram://deep/b.txt") == 0);
  Check("n7qFileTruncate", n7qFileTruncate("ram://deep/b.txt", 4) == 0);
  FileList* list = n7qFileListDirectory("ram://deep");
  Check("n7qFileListDirectory", list != 0);
  Check("n7qFileListNext", list != 0 && n7qFileListNext(list, line, sizeof(line)) == 0 && Same(line, "b.txt"));
  Check("n7qFileListClose", list != 0 && n7qFileListClose(list) == 0);
  h = n7qFileOpenFromMemory(text, sizeof(text) - 1);
  Check("n7qFileOpenFromMemory", h != 0 && n7qFileGetChar(h) == 'd' && n7qFileClose(h) == 0);
  Check("n7qFileAddUserFileSystem", n7qFileAddUserFileSystem(&empty_fs) == 0);
  Check("n7qFileOpen (the application's file system)", n7qFileOpen("none://x", "rb") == 0);
  Check("n7qFileRemoveUserFileSystem", n7qFileRemoveUserFileSystem(&empty_fs) == 0);
  Check("n7qFileDelete", n7qFileDelete("ram://deep/b.txt") == 0);
  Check("n7qFileCheckExists (gone)", n7qFileCheckExists("ram://deep/b.txt") == 0);
  Check("n7qFileGetError", n7qFileGetError() >= 0);
  Check("n7qFileGetErrorString", n7qFileGetErrorString() != 0);
  Check("n7qFileDeleteDirectory", n7qFileDeleteDirectory("ram://deep") == 0);
  Check("n7qSecureStoragePut", n7qSecureStoragePut(text, sizeof(text)) == 0);
  Check("n7qSecureStorageGet", n7qSecureStorageGet(line, sizeof(text)) == 0 && Same(line, text));
  Check("n7qSecureStorageGetError", n7qSecureStorageGetError() >= 0);
  Check("n7qSecureStorageGetErrorString", n7qSecureStorageGetErrorString() != 0);
  Check("n7qSecureStoragePut (delete)", n7qSecureStoragePut(0, 0) == 0);
}

/* One frame down to left bytes above the stack's end, then the calls from there. */
static int __attribute__((noinline)) Deep(uintptr_t end, int left) {
  volatile char here = 0;
  uintptr_t span = (uintptr_t)&here - (end + (uintptr_t)left);
  volatile char frame[span];
  frame[0] = 1;
  frame[span - 1] = 1;
  AppPrintInt("deep: bytes left below the calls ", (int)((uintptr_t)frame - end));
  Calls();
  return frame[0] + frame[span - 1] + here;
}

int AppMain(void) {
  volatile char mark[16];
  mark[0] = 0;
  stack_top_mark = (uintptr_t)mark + sizeof(mark);
  int32_t size = 32768, left = 4096;
  n7qConfigGetInt("Deep", "stack", &size);
  n7qConfigGetInt("Deep", "left", &left);
  Deep(stack_top_mark - (uintptr_t)size, left);
  AppPrintInt("deep: calls made ", calls);
  AppPrintInt("deep: wrong answers ", wrong);
  n7qDeviceExit(wrong == 0 ? 9 : 8);
  return 0;
}
