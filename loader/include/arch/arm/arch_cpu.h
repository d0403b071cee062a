// CPU facts of the ARM build (CMake puts this folder on the include path for N7Q_ARCH=arm).
#pragma once

#include <stdint.h>

// Stops in an attached debugger.
inline void ArchDebugBreak() { __asm__ volatile("bkpt #0"); }

// Offset of a thread_local variable from the thread pointer: the same for every thread,
// since the variable lives in the static TLS block; the fast bridges add it to the thread
// pointer themselves.
inline uint32_t ArchThreadPointerOffset(const void* variable) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(variable) -
                               reinterpret_cast<uintptr_t>(__builtin_thread_pointer()));
}

// Double arithmetic needs no attribute here to give exact IEEE results.
#define N7Q_DOUBLE_EXACT

// Moves count blocks of 64 bytes, dst and src word-aligned, eight VFP doubles at a time (the
// base of every armhf CPU; d0-d7 are scratch registers). Each block is read whole before it
// is written, so a block may overlap its own destination.
inline void ArchCopyBlocks64(void* dst, const void* src, uint32_t count) {
  for (; count > 0; --count) {
    __asm__ volatile("vldm %[s]!, {d0-d7}\n\tvstm %[d]!, {d0-d7}"
                     : [d] "+r"(dst), [s] "+r"(src)
                     :
                     : "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "memory");
  }
}
// Fills count blocks of 64 bytes, dst word-aligned, with a 32-bit pattern.
inline void ArchFillBlocks64(void* dst, uint32_t pattern, uint32_t count) {
  if (!count) return;
  __asm__ volatile(
      "vmov d0, %[p], %[p]\n\tvmov.f64 d1, d0\n\tvmov.f64 d2, d0\n\tvmov.f64 d3, d0\n\t"
      "vmov.f64 d4, d0\n\tvmov.f64 d5, d0\n\tvmov.f64 d6, d0\n\tvmov.f64 d7, d0\n"
      "1:\n\tvstm %[d]!, {d0-d7}\n\tsubs %[n], %[n], #1\n\tbne 1b"
      : [d] "+r"(dst), [n] "+r"(count)
      : [p] "r"(pattern)
      : "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "cc", "memory");
}

// Converts count blocks of 32 5-6-5 pixels (64 bytes) onto 5-5-5-1 at any alignment: the top
// ten bits kept, blue moved up one, the low bit clear. NEON, 64-bit registers (under qemu a
// whole 128-bit register costs more than two halves); only for a CPU that has NEON, which
// armhf does not promise. Another target's code is not inlined, so this is a function of its
// own: aligned to more than its size, its loop never lies across a 4 KB page (an emulator
// chains a loop's blocks only within a page).
__attribute__((target("fpu=neon"), aligned(128))) inline void ArchBlocks565To5551(const void* src, void* dst, uint32_t count) {
  if (!count) return;
  __asm__ volatile(
      "vmov.i16 d16, #0x3F\n"
      "1:\n\t"
      "vld1.8 {d0-d3}, [%[s]]!\n\tvld1.8 {d4-d7}, [%[s]]!\n\t"
      "vshl.i16 d17, d0, #1\n\tvbit d0, d17, d16\n\tvshl.i16 d17, d1, #1\n\tvbit d1, d17, d16\n\t"
      "vshl.i16 d17, d2, #1\n\tvbit d2, d17, d16\n\tvshl.i16 d17, d3, #1\n\tvbit d3, d17, d16\n\t"
      "vshl.i16 d17, d4, #1\n\tvbit d4, d17, d16\n\tvshl.i16 d17, d5, #1\n\tvbit d5, d17, d16\n\t"
      "vshl.i16 d17, d6, #1\n\tvbit d6, d17, d16\n\tvshl.i16 d17, d7, #1\n\tvbit d7, d17, d16\n\t"
      "vst1.8 {d0-d3}, [%[d]]!\n\tvst1.8 {d4-d7}, [%[d]]!\n\t"
      "subs %[n], %[n], #1\n\tbne 1b"
      : [d] "+r"(dst), [s] "+r"(src), [n] "+r"(count)
      :
      : "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d16", "d17", "cc", "memory");
}

// One 64-bit register in of four pixels, two out; first and third name the registers that
// hold the first and third bytes' channel at the top of each low byte: d28 (each pixel
// shifted left by 3, blue) or d29 (shifted right by 8, red).
#define N7Q_565_TO_8888_FOUR(in, low, high, first, third)  \
  "vshl.i16 " #low ", " #in ", #5\n\t"                    \
  "vand " #low ", " #low ", d16\n\t"                      \
  "vshl.i16 d28, " #in ", #3\n\t"                        \
  "vshr.u16 d29, " #in ", #8\n\t"                        \
  "vbit " #low ", " #first ", d17\n\t"                    \
  "vand " #high ", " #third ", d17\n\t"                   \
  "vorr " #high ", " #high ", d18\n\t"                    \
  "vzip.16 " #low ", " #high "\n\t"
#define N7Q_565_TO_8888_BLOCKS(first, third)                                                         \
  __asm__ volatile(                                                                                  \
      "vmov.i16 d16, #0xFC00\n\tvmov.i16 d17, #0x00F8\n\tvmov.i16 d18, #0xFF00\n"                   \
      "1:\n\t"                                                                                       \
      "vld1.8 {d0-d3}, [%[s]]!\n\t"                                                                  \
      N7Q_565_TO_8888_FOUR(d0, d4, d5, first, third) N7Q_565_TO_8888_FOUR(d1, d6, d7, first, third)    \
      N7Q_565_TO_8888_FOUR(d2, d20, d21, first, third) N7Q_565_TO_8888_FOUR(d3, d22, d23, first, third) \
      "vst1.8 {d4-d7}, [%[d]]!\n\tvst1.8 {d20-d23}, [%[d]]!\n\t"                                     \
      "subs %[n], %[n], #1\n\tbne 1b"                                                                \
      : [d] "+r"(dst), [s] "+r"(src), [n] "+r"(count)                                                \
      :                                                                                              \
      : "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d16", "d17", "d18", "d20", "d21", "d22", "d23", \
        "d28", "d29", "cc", "memory")
// Converts count blocks of 16 5-6-5 pixels (32 bytes) onto 8-8-8-8 (64 bytes) at any
// alignment, exactly as the scalar rows do: each channel's bits at the top of its byte, the
// rest clear, the top byte 0xFF; red in the third byte (0x445) when kRedHigh, else in the
// first (0x845). Four pixels a 64-bit register: the low half of each result (green and the
// first byte's channel) and its high half (0xFF and the third byte's) are made as 16-bit
// lanes, then zipped. NEON only, as ArchBlocks565To5551, and aligned for the same reason.
template <bool kRedHigh>
__attribute__((target("fpu=neon"), aligned(256))) inline void ArchBlocks565To8888(const void* src, void* dst, uint32_t count) {
  if (!count) return;
  if (kRedHigh) {
    N7Q_565_TO_8888_BLOCKS(d28, d29);
  } else {
    N7Q_565_TO_8888_BLOCKS(d29, d28);
  }
}
#undef N7Q_565_TO_8888_BLOCKS
#undef N7Q_565_TO_8888_FOUR

// The low halves of a and b as one word, a's below (PKHBT); the high halves, a's above (PKHTB).
inline uint32_t ArchJoinLowHalves(uint32_t a, uint32_t b) {
  uint32_t r;
  __asm__("pkhbt %0, %1, %2, lsl #16" : "=r"(r) : "r"(a), "r"(b));
  return r;
}
inline uint32_t ArchJoinHighHalves(uint32_t a, uint32_t b) {
  uint32_t r;
  __asm__("pkhtb %0, %1, %2, asr #16" : "=r"(r) : "r"(a), "r"(b));
  return r;
}
