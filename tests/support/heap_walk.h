// Test view of a binned heap's chunks: walks the boundary tags from the region's base to the
// top and checks that they agree with each other and with the bins.
#pragma once

#include <stdint.h>

#include <set>
#include <string>

#include "memory/binned_heap.h"

struct ChunkView {
  uint32_t prevSize;
  uint32_t size;
  ChunkView* fd;
  ChunkView* bk;
};

struct HeapWalk {
  std::set<uintptr_t> inUse;  // payload addresses of chunks marked in use (not in a fast bin)
  uint32_t inUseBytes = 0;   // their chunk sizes
  uint32_t freeChunks = 0;    // binned free chunks met on the walk
  std::string error;           // first inconsistency, empty when none
};

// Walks [regionBase, top]; the heap must not have chained OS chunks.
inline HeapWalk WalkHeap(BinnedHeap* heap) {
  HeapWalk walk;
  std::set<uintptr_t> fast;
  for (uint32_t i = 0; i < kBinnedFastBins; ++i) {
    for (ChunkView* p = reinterpret_cast<ChunkView*>(heap->fastbins[i]); p; p = p->fd) {
      if ((p->size & ~7u) != (i + 2) * 8) walk.error = "fast chunk in the wrong bin";
      fast.insert(reinterpret_cast<uintptr_t>(p));
    }
  }
  uint8_t* top = reinterpret_cast<uint8_t*>(heap->top);
  uint8_t* p = heap->regionBase;
  bool prev_free = false;
  uint32_t prev_size = 0;
  while (p < top) {
    ChunkView* c = reinterpret_cast<ChunkView*>(p);
    uint32_t size = c->size & ~7u;
    if (size < 16 || (size & 7) || p + size > top) {
      walk.error = "bad chunk size";
      return walk;
    }
    bool prev_inuse_bit = c->size & 1;
    if (prev_inuse_bit == prev_free) walk.error = "PREV_INUSE bit disagrees with the chunk before";
    if (prev_free && c->prevSize != prev_size) walk.error = "foot of a free chunk disagrees";
    ChunkView* next = reinterpret_cast<ChunkView*>(p + size);
    bool is_free = !(next->size & 1);
    if (is_free) {
      if (prev_free) walk.error = "two free chunks side by side";
      if (c->fd->bk != c || c->bk->fd != c) walk.error = "broken bin links";
      walk.freeChunks++;
    } else if (!fast.count(reinterpret_cast<uintptr_t>(p))) {
      walk.inUse.insert(reinterpret_cast<uintptr_t>(p + 8));
      walk.inUseBytes += size;
    }
    prev_free = is_free;
    prev_size = size;
    p += size;
  }
  if (p != top) walk.error = "walk did not end at the top";
  if (prev_free) walk.error = "free chunk next to the top";
  return walk;
}
