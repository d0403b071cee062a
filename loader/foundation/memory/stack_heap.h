// Stack heap: last-in-first-out blocks, each behind an 8-byte header, packed upwards from the
// region's base. A freed block's space returns only once every block above it is freed too.
#pragma once

#include <stdint.h>

struct StackBlockHeader {
  StackBlockHeader* previous;  // header of the block below, null for the first
  uint32_t word;               // bit 0 freed, bits 1-30 the requested size
};

struct StackHeap {
  uint8_t* base;
  uint32_t size;
  uint8_t* top;  // next free byte
  StackBlockHeader* last;  // newest block, null when empty
};

void StackHeapInit(StackHeap* heap, void* region, uint32_t size);
// A negative size (taken as signed) or a full region gives null.
void* StackHeapAlloc(StackHeap* heap, int32_t size);
// Sets the block's freed bit and pops every freed block off the top. A block freed already,
// or one whose header does not link inside the heap, is left alone.
void StackHeapFree(StackHeap* heap, void* block);
// Shrinks in place, grows the last block in place, or moves an earlier block to the top.
// A pointer that free would leave alone gives null and changes nothing.
void* StackHeapRealloc(StackHeap* heap, void* block, int32_t size);
int StackHeapOwns(const StackHeap* heap, const void* block);
// Bytes from the top to the end of the region.
uint32_t StackHeapAvailable(const StackHeap* heap);
// The requested size recorded in a block's header.
uint32_t StackHeapBlockSize(const void* block);
