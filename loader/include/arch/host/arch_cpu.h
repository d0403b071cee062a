// CPU facts of the 32-bit x86 build (CMake puts this folder on the include path for
// N7Q_ARCH=host).
#pragma once

#include <stdint.h>

// Stops in an attached debugger.
inline void ArchDebugBreak() { __asm__ volatile("int3"); }

// No fast bridge reads the thread pointer in this build.
inline uint32_t ArchThreadPointerOffset(const void*) { return 0; }

// The x87 registers would compute in 80 bits; doing the double arithmetic in SSE registers
// gives the same digits as the ARM build.
#define N7Q_DOUBLE_EXACT __attribute__((target("sse2,fpmath=sse")))

// Moves count blocks of 64 bytes, dst and src word-aligned, four SSE2 registers at a time
// (the build assumes SSE2, as for doubles). Each block is read whole before it is written, so
// a block may overlap its own destination.
typedef long long ArchVector __attribute__((vector_size(16), may_alias, aligned(4)));
__attribute__((target("sse2"))) inline void ArchCopyBlocks64(void* dst, const void* src, uint32_t count) {
  ArchVector* d = static_cast<ArchVector*>(dst);
  const ArchVector* s = static_cast<const ArchVector*>(src);
  for (; count > 0; --count, d += 4, s += 4) {
    ArchVector a = s[0], b = s[1], c = s[2], e = s[3];
    d[0] = a, d[1] = b, d[2] = c, d[3] = e;
  }
}
// Fills count blocks of 64 bytes, dst word-aligned, with a 32-bit pattern.
__attribute__((target("sse2"))) inline void ArchFillBlocks64(void* dst, uint32_t pattern, uint32_t count) {
  typedef uint32_t Lanes __attribute__((vector_size(16)));
  Lanes lanes = {pattern, pattern, pattern, pattern};
  ArchVector v = reinterpret_cast<ArchVector&>(lanes);
  for (ArchVector* d = static_cast<ArchVector*>(dst); count > 0; --count, d += 4) d[0] = v, d[1] = v, d[2] = v, d[3] = v;
}

// Converts count blocks of 32 5-6-5 pixels (64 bytes) onto 5-5-5-1 at any alignment: the top
// ten bits kept, blue moved up one, the low bit clear; eight pixels a register.
__attribute__((target("sse2"))) inline void ArchBlocks565To5551(const void* src, void* dst, uint32_t count) {
  typedef uint16_t Pixels __attribute__((vector_size(16), may_alias, aligned(1)));
  const Pixels* s = static_cast<const Pixels*>(src);
  Pixels* d = static_cast<Pixels*>(dst);
  for (uint32_t i = 0; i < 4 * count; ++i) {
    Pixels v = s[i];
    d[i] = (v & 0xFFC0) | (v & 0x1F) << 1;
  }
}

// Converts count blocks of 16 5-6-5 pixels (32 bytes) onto 8-8-8-8 (64 bytes) at any
// alignment, exactly as the scalar rows do: each channel's bits at the top of its byte, the
// rest clear, the top byte 0xFF; red in the third byte (0x445) when kRedHigh, else in the
// first (0x845). Each result's low and high halves as 16-bit lanes, then interleaved.
template <bool kRedHigh>
__attribute__((target("sse2"))) inline void ArchBlocks565To8888(const void* src, void* dst, uint32_t count) {
  typedef uint16_t Pixels __attribute__((vector_size(16), may_alias, aligned(1)));
  const Pixels* s = static_cast<const Pixels*>(src);
  Pixels* d = static_cast<Pixels*>(dst);
  for (uint32_t i = 0; i < 2 * count; ++i) {
    Pixels v = s[i];
    Pixels blue = (v << 3) & 0xF8, red = (v >> 8) & 0xF8;
    Pixels low = ((v << 5) & 0xFC00) | (kRedHigh ? blue : red), high = (kRedHigh ? red : blue) | 0xFF00;
#if defined(__clang__)
    d[2 * i] = __builtin_shufflevector(low, high, 0, 8, 1, 9, 2, 10, 3, 11);
    d[2 * i + 1] = __builtin_shufflevector(low, high, 4, 12, 5, 13, 6, 14, 7, 15);
#else
    d[2 * i] = __builtin_shuffle(low, high, Pixels{0, 8, 1, 9, 2, 10, 3, 11});
    d[2 * i + 1] = __builtin_shuffle(low, high, Pixels{4, 12, 5, 13, 6, 14, 7, 15});
#endif
  }
}

// The low halves of a and b as one word, a's below; the high halves, a's above.
inline uint32_t ArchJoinLowHalves(uint32_t a, uint32_t b) { return (a & 0xFFFF) | b << 16; }
inline uint32_t ArchJoinHighHalves(uint32_t a, uint32_t b) { return (a & 0xFFFF0000u) | b >> 16; }
