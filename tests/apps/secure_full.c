/* Files and secure storage on a ram:// that fills up: bytes that wait in the file buffer and
   find no room are reported by flush and close, and fail the writes that follow; a put that
   does not fit leaves the old block. */
#include "sdk/n7q_app.h"

static unsigned char old_block[100];
static unsigned char new_block[20000];
static unsigned char chunk[4096];

int AppMain(void) {
  for (int i = 0; i < 100; ++i) old_block[i] = (unsigned char)(i + 1);
  for (int i = 0; i < 20000; ++i) new_block[i] = (unsigned char)(i * 7);
  AppPrintInt("secure_full: put old ", n7qSecureStoragePut(old_block, 100));
  uint32_t h = n7qFileOpen("ram://fill.bin", "wb");
  int chunks = 0;
  while (h && chunks < 100000 && n7qFileWrite(chunk, sizeof chunk, 1, h) == 1) ++chunks;
  if (h) n7qFileClose(h);
  AppPrintInt("secure_full: disk full after chunks ", chunks > 0);
  uint32_t t = n7qFileOpen("ram://tail.bin", "wb");
  AppPrintInt("secure_full: buffered write ", t ? n7qFileWrite(chunk, 100, 1, t) : -1);
  AppPrintInt("secure_full: flush on full disk ", n7qFileFlush(t));
  AppPrintInt("secure_full: flush error ", n7qFileGetError());
  n7qFileWrite(chunk, 100, 1, t);
  AppPrintInt("secure_full: close on full disk ", n7qFileClose(t));
  AppPrintInt("secure_full: close error ", n7qFileGetError());
  n7qFileDelete("ram://tail.bin");
  /* Small writes on the full disk: those the buffer holds succeed, the one that has to hand
     them back fails, and so does every later one until the flush. */
  uint32_t s = n7qFileOpen("ram://small.bin", "wb");
  int kept = 0, failing = 0, error = 0;
  while (s && kept < 2000 && n7qFileWrite(chunk, 100, 1, s) == 1) ++kept;
  error = n7qFileGetError();
  for (int i = 0; s && i < 1000; ++i) failing += n7qFileWrite(chunk, 100, 1, s) == 0;
  AppPrintInt("secure_full: small writes kept ", kept);
  AppPrintInt("secure_full: small write error ", error);
  AppPrintInt("secure_full: later small writes failing ", failing);
  AppPrintInt("secure_full: small flush ", n7qFileFlush(s));
  n7qFileClose(s);
  n7qFileDelete("ram://small.bin");
  AppPrintInt("secure_full: put new ", n7qSecureStoragePut(new_block, 20000));
  AppPrintInt("secure_full: put error ", n7qSecureStorageGetError());
  AppPrintInt("secure_full: temporary left ", n7qFileCheckExists("ram://appdata.bvk.new"));
  unsigned char back[100];
  int r = n7qSecureStorageGet(back, 100);
  int same = 1;
  for (int i = 0; i < 100; ++i) same &= back[i] == old_block[i];
  AppPrintInt("secure_full: get old ", r);
  AppPrintInt("secure_full: old block intact ", same);
  n7qFileDelete("ram://fill.bin");
  AppPrintInt("secure_full: put new with room ", n7qSecureStoragePut(new_block, 20000));
  n7qDeviceExit(21);
  return 0;
}
