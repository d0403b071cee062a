// Import stubs and dynamic-callback thunks: small ARM code blocks that load the loader
// function into ip and jump to its bridge.
//
// 16-byte form (also every thunk):      20-byte form (devices without BLX):
//   +0  E59FC000  ldr ip, [pc]  (+8)      +0  4778 46C0  Thumb: bx pc; nop
//   +4  E59FF000  ldr pc, [pc]  (+12)     +4  E59FC000   ldr ip, [pc]  (+12)
//   +8  function word                     +8  E59FF000   ldr pc, [pc]  (+16)
//   +12 bridge word                       +12 function word
//                                         +16 bridge word
// A caller enters the ARM code (offset 0, or 4 for the 20-byte form) with BL or BLX; a Thumb
// BL on an ARMv4T device enters the 20-byte form at offset 0.
#pragma once

#include <stdint.h>

enum : uint32_t {
  kStubLoadIp = 0xE59FC000u,
  kStubLoadPc = 0xE59FF000u,
  kStubThumbBxPc = 0x4778u,
  kStubThumbNop = 0x46C0u,
  kImportStubShort = 16,
  kImportStubLong = 20,
};

// Writes one stub of stubSize (16 or 20) bytes at stub. 0 ok, 1 for another size.
// The caller flushes the instruction cache once all stubs are written.
int ImportStubWrite(void* stub, uint32_t stubSize, uintptr_t function, uintptr_t bridge);
// Offset of the stub's ARM entry: 0 for the 16-byte form, 4 for the 20-byte form.
uint32_t ImportStubArmEntry(uint32_t stubSize);
// Reads back the function and bridge words of a stub (0 when stubSize is neither form).
uintptr_t ImportStubFunction(const void* stub, uint32_t stubSize);
uintptr_t ImportStubBridge(const void* stub, uint32_t stubSize);
