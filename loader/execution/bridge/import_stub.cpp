/*
 * Writes and reads back stubs made of two load instructions, a function word and a bridge word,
 * with one shared offset helper so that writer and readers agree on both forms.
 */
#include "bridge/import_stub.h"

// The long form's Thumb prefix moves its function word to 4 + 2 * 4 = 12, against 8 in the short
// form.
static uint32_t WordsOffset(uint32_t stubSize) { return stubSize == kImportStubLong ? 4 : 0; }

int ImportStubWrite(void* stub, uint32_t stubSize, uintptr_t function, uintptr_t bridge) {
  if (stubSize != kImportStubShort && stubSize != kImportStubLong) return 1;
  uint8_t* base = static_cast<uint8_t*>(stub);
  if (stubSize == kImportStubLong) {
    // Little-endian halfwords: bx pc at +0, nop at +2.
    reinterpret_cast<uint16_t*>(base)[0] = static_cast<uint16_t>(kStubThumbBxPc);
    reinterpret_cast<uint16_t*>(base)[1] = static_cast<uint16_t>(kStubThumbNop);
  }
  uint32_t* words = reinterpret_cast<uint32_t*>(base + WordsOffset(stubSize));
  // ARM pc reads 8 bytes ahead, so each load fetches the word two places on; the order of these
  // four is fixed.
  words[0] = kStubLoadIp;
  words[1] = kStubLoadPc;
  words[2] = static_cast<uint32_t>(function);
  words[3] = static_cast<uint32_t>(bridge);
  return 0;
}

uint32_t ImportStubArmEntry(uint32_t stubSize) { return WordsOffset(stubSize); }

uintptr_t ImportStubFunction(const void* stub, uint32_t stubSize) {
  if (stubSize != kImportStubShort && stubSize != kImportStubLong) return 0;
  return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(stub) + WordsOffset(stubSize))[2];
}

uintptr_t ImportStubBridge(const void* stub, uint32_t stubSize) {
  if (stubSize != kImportStubShort && stubSize != kImportStubLong) return 0;
  return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(stub) + WordsOffset(stubSize))[3];
}
