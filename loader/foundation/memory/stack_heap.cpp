/*
 * Hands out blocks from one region by moving a top pointer upward, with a header before each block
 * that links to the previous one. Freeing marks the header, and space is regained only when the
 * blocks at the top are freed, so a freed block under a live one waits for it. Free and realloc
 * check a pointer through the same header test before using it. The heap holds no lock, so callers
 * must keep threads apart.
 */
#include "memory/stack_heap.h"

namespace {

constexpr uint32_t kHeaderSize = sizeof(StackBlockHeader);
// Bit 0 of the header word marks a freed block and the size sits above it: a live block of 10
// bytes has word 20, a freed one 21.
constexpr uint32_t kFreedBit = 1;

inline uint32_t RoundUp4(uint32_t n) { return (n + 3) & ~3u; }
inline StackBlockHeader* HeaderOf(void* block) {
  return reinterpret_cast<StackBlockHeader*>(static_cast<uint8_t*>(block) - kHeaderSize);
}
inline uint8_t* End(const StackHeap* h) { return h->base + h->size; }
inline bool Inside(const StackHeap* h, const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return b >= h->base && b < End(h);
}

// Drops freed blocks from the top until a live one or the start is reached. With A, B and C
// allocated, freeing B only marks it; freeing C then removes both, and the top returns to B's
// header.
void PopFreed(StackHeap* h) {
  while (h->last && (h->last->word & kFreedBit)) {
    h->top = reinterpret_cast<uint8_t*>(h->last);
    h->last = h->last->previous;
  }
}

// The header of a live block, or null when the pointer cannot be one: too close to the base
// to have a header inside the region, past the end, freed already, or linking outside the
// heap. Free and realloc both refuse such pointers before touching any header field.
StackBlockHeader* LiveHeader(StackHeap* h, void* block) {
  uint8_t* b = static_cast<uint8_t*>(block);
  // A pointer equal to the end is accepted, since a block of size 0 that fills the heap lies
  // exactly there.
  if (!b || b < h->base + kHeaderSize || b > End(h)) return nullptr;
  StackBlockHeader* header = HeaderOf(block);
  if (header->word & kFreedBit) return nullptr;
  if (header->previous && !Inside(h, header->previous)) return nullptr;
  return header;
}

}  // namespace

void StackHeapInit(StackHeap* heap, void* region, uint32_t size) {
  heap->base = static_cast<uint8_t*>(region);
  heap->size = size;
  heap->top = heap->base;
  heap->last = nullptr;
}

void* StackHeapAlloc(StackHeap* heap, int32_t size) {
  if (size < 0) return nullptr;
  // Summed in 64 bits, so a large size cannot wrap to a small need and pass the room test.
  uint64_t need = (uint64_t)kHeaderSize + RoundUp4((uint32_t)size);
  if ((uint64_t)(End(heap) - heap->top) < need) return nullptr;
  StackBlockHeader* header = reinterpret_cast<StackBlockHeader*>(heap->top);
  header->previous = heap->last;
  header->word = ((uint32_t)size << 1) & 0x7FFFFFFEu;
  heap->last = header;
  heap->top += need;
  // The top is now past the new block; stepping back by the rounded size gives the byte after its
  // header.
  return heap->top - RoundUp4((uint32_t)size);
}

void StackHeapFree(StackHeap* heap, void* block) {
  StackBlockHeader* header = LiveHeader(heap, block);
  if (!header) return;
  header->word |= kFreedBit;
  PopFreed(heap);
}

void* StackHeapRealloc(StackHeap* heap, void* block, int32_t size) {
  if (size < 0) return nullptr;
  StackBlockHeader* header = LiveHeader(heap, block);
  if (!header) return nullptr;
  uint32_t old_size = (header->word & 0x7FFFFFFEu) >> 1;
  // Shrinking only rewrites the size: the top does not move, even for the last block. A later
  // growth is measured against the smaller size.
  if ((uint32_t)size <= old_size) {
    header->word = (header->word & kFreedBit) | (((uint32_t)size << 1) & 0x7FFFFFFEu);
    return block;
  }
  if (header == heap->last) {
    // Room is counted from the block's own start, so the bytes it already has are included.
    // Growing the last block from 10 to 20 bytes puts the top at block + 20.
    uint64_t room = (uint64_t)(End(heap) - static_cast<uint8_t*>(block));
    if (RoundUp4((uint32_t)size) > room || (uint32_t)size > 0x7FFFFFFCu) return nullptr;
    header->word = (header->word & kFreedBit) | ((uint32_t)size << 1);
    heap->top = static_cast<uint8_t*>(block) + RoundUp4((uint32_t)size);
    return block;
  }
  // A block under others has to move, so old and new must fit at the same time. If they do not,
  // the old block is left untouched.
  uint8_t* moved = static_cast<uint8_t*>(StackHeapAlloc(heap, size));
  if (!moved) return nullptr;
  const uint8_t* src = static_cast<const uint8_t*>(block);
  for (uint32_t i = 0; i < old_size; ++i) moved[i] = src[i];
  StackHeapFree(heap, block);
  return moved;
}

int StackHeapOwns(const StackHeap* heap, const void* block) { return Inside(heap, block) ? 1 : 0; }

uint32_t StackHeapAvailable(const StackHeap* heap) { return (uint32_t)(End(heap) - heap->top); }

// Gives the size last requested, not the rounded one. The header is read unchecked, so the pointer
// must come from a stack heap.
uint32_t StackHeapBlockSize(const void* block) {
  const StackBlockHeader* header =
      reinterpret_cast<const StackBlockHeader*>(static_cast<const uint8_t*>(block) - kHeaderSize);
  return (header->word & 0x7FFFFFFEu) >> 1;
}
