// Binned heap: boundary-tagged chunks with fast bins, an unsorted bin, 96 size bins with a
// bin map and a top chunk, run on an explicit state record inside a fixed region. No memory
// mapping and no trimming; only the loader heap grows, by chaining OS chunks.
//
// The callers lock; nothing here is thread-safe by itself.
#pragma once

#include <stdint.h>

struct BinnedChunk;

// An OS chunk chained by a growable heap; the engine's memory follows it.
struct BinnedExtraChunk {
  BinnedExtraChunk* next;
  uint8_t* end;
};

enum : uint32_t {
  kBinnedFastBins = 10,
  kBinnedBins = 96,
  kBinnedMapWords = 4,
  kBinnedGrowFailure = 0xFFFFFFFFu,
  kBinnedMaxRequest = 0xFFFFFFE0u,  // requests of this size or more fail at once
};

// The control record at the start of a heap's memory: the engine words first, in the order of
// the published algorithm's state, then the region and the chained chunks.
struct BinnedHeap {
  uint32_t maxFast;  // fast-bin limit; bit 0 any chunk freed, bit 1 fast chunks exist
  BinnedChunk* fastbins[kBinnedFastBins];
  BinnedChunk* top;
  BinnedChunk* lastRemainder;
  BinnedChunk* bins[kBinnedBins * 2];  // fd / bk pairs; bin 1 is the unsorted bin
  uint32_t binmap[kBinnedMapWords];
  uint32_t trimThreshold;
  uint32_t topPad;
  uint32_t mmapThreshold;
  int32_t nMmaps;
  int32_t nMmapsMax;
  int32_t maxNMmaps;
  uint32_t pagesize;
  uint32_t morecoreProperties;  // bit 0 contiguous
  uint32_t mmappedMem;
  uint32_t sbrkedMem;  // bytes obtained
  uint32_t maxSbrkedMem;
  uint32_t maxMmappedMem;
  uint32_t maxTotalMem;

  BinnedHeap* self;
  uint8_t* regionBase;
  uint32_t regionUsed;  // bytes of the region handed out so far
  uint32_t regionSize;  // multiple of 8
  uint8_t growable;
  BinnedExtraChunk* chunks;
  uint8_t* newestChunkEnd;
};

// Twelve words, in this order.
struct BinnedHeapStats {
  uint32_t bytesObtained;
  uint32_t freeChunks;  // the top counts as one
  uint32_t fastChunks;
  uint32_t mappedChunks;
  uint32_t mappedBytes;
  uint32_t mostTotalBytes;
  uint32_t fastFreeBytes;
  uint32_t bytesInUse;
  uint32_t freeBytes;  // top, binned and fast chunks
  uint32_t topSize;
  uint32_t largestFree;
  uint32_t topRoom;
};

// Sets up heap over [region, region + size) (size rounded down to 8) and makes the whole
// region the top chunk. The heap is not growable.
void BinnedHeapInit(BinnedHeap* heap, void* region, uint32_t size);
void* BinnedHeapAlloc(BinnedHeap* heap, uint32_t size);
void BinnedHeapFree(BinnedHeap* heap, void* block);
// Null block allocates; size 0 shrinks to the smallest chunk. Null on failure, the block kept.
void* BinnedHeapRealloc(BinnedHeap* heap, void* block, uint32_t size);
// A block whose address is a multiple of alignment (rounded up to a power of two).
void* BinnedHeapMemalign(BinnedHeap* heap, uint32_t alignment, uint32_t size);
// First call on a zeroed state initialises it; later calls merge the fast chunks into bins.
void BinnedHeapConsolidate(BinnedHeap* heap);
void BinnedHeapStatsGet(BinnedHeapStats* out, BinnedHeap* heap);
// Growth no longer continues the previous memory (the loader heap's chained chunks).
void BinnedHeapSetNonContiguous(BinnedHeap* heap);
// The morecore function: n bytes more (0 asks for the current end); kBinnedGrowFailure when
// none can be had.
uintptr_t BinnedHeapGrow(BinnedHeap* heap, uint32_t n);
// Bytes a block can hold (its chunk size less the size word).
uint32_t BinnedHeapUsableSize(const void* block);
// 1 when block lies in the region or in one of the chained OS chunks.
int BinnedHeapOwns(const BinnedHeap* heap, const void* block);
// Frees the chained OS chunks (the heap is unusable afterwards).
void BinnedHeapReleaseChunks(BinnedHeap* heap);

