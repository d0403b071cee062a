/* Reads back the stored block and checks it, then puts numbered blocks in a loop until it is
   killed (or has put 3000). A block: its number (4 bytes, little-endian), then bytes made from
   it. */
#include "sdk/n7q_app.h"

enum { kLength = 3000 };
static unsigned char block[kLength];

static void Fill(uint32_t n) {
  for (int i = 0; i < 4; ++i) block[i] = (unsigned char)(n >> (8 * i));
  for (int i = 4; i < kLength; ++i) block[i] = (unsigned char)(n * 31u + (uint32_t)i);
}

static uint32_t Number(void) {
  return block[0] | (uint32_t)block[1] << 8 | (uint32_t)block[2] << 16 | (uint32_t)block[3] << 24;
}

static int Whole(void) {
  uint32_t n = Number();
  for (int i = 4; i < kLength; ++i)
    if (block[i] != (unsigned char)(n * 31u + (uint32_t)i)) return 0;
  return 1;
}

int AppMain(void) {
  uint32_t last = 0;
  if (n7qSecureStorageGet(block, kLength) == 0) {
    last = Number();
    AppPrintInt(Whole() ? "secure_loop: read whole block " : "secure_loop: read broken block ", (int)last);
  } else {
    AppPrintInt("secure_loop: get error ", n7qSecureStorageGetError());
  }
  n7qDebugOutputString("secure_loop: putting");
  for (uint32_t n = last + 1; n <= last + 3000; ++n) {
    Fill(n);
    if (n7qSecureStoragePut(block, kLength) != 0) {
      AppPrintInt("secure_loop: put error ", n7qSecureStorageGetError());
      n7qDeviceExit(1);
    }
  }
  n7qDeviceExit(9);
  return 0;
}
