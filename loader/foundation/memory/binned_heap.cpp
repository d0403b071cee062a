// The binned heap engine. Chunks carry their size in the word before the payload and, while
// free, their size again in the first word of the next chunk; bit 0 of a size word says that
// the chunk before is in use. Free chunks live in fast bins (small, not coalesced until a
// consolidation), the unsorted bin (freed, given one chance in malloc), or the size bins.
#include "memory/binned_heap.h"

#include "host/host_memory.h"
#include "memory/memory.h"

struct BinnedChunk {
  uint32_t prevSize;  // size of the chunk before, valid only while that chunk is free
  uint32_t size;       // this chunk's size | PREV_INUSE
  BinnedChunk* fd;     // free chunks only
  BinnedChunk* bk;
};

namespace {

typedef BinnedChunk Chunk;

constexpr uint32_t kSizeSz = 4;
constexpr uint32_t kAlign = 8;
constexpr uint32_t kAlignMask = kAlign - 1;
constexpr uint32_t kMinSize = 16;
constexpr uint32_t kPrevInuse = 1;
constexpr uint32_t kSizeBits = 3;
constexpr uint32_t kAnyChunksBit = 1;
constexpr uint32_t kFastChunksBit = 2;
constexpr uint32_t kContiguousBit = 1;
constexpr uint32_t kSmallBins = 32;
constexpr uint32_t kMinLargeSize = 256;
constexpr uint32_t kMapShift = 5;
constexpr uint32_t kMapBlocks = kBinnedBins >> kMapShift;
constexpr uint32_t kDefaultMaxFast = 64;
constexpr uint32_t kConsolidationThreshold = 0x20000;
constexpr uint32_t kDefaultTrimThreshold = 0x40000;
constexpr uint32_t kDefaultMmapThreshold = 0x40000;
constexpr uint32_t kPageSize = 2;
constexpr uint32_t kOsChunkSmall = 32784;
constexpr uint32_t kOsChunkLarge = 0x8000;

inline uint8_t* Bytes(Chunk* p) { return reinterpret_cast<uint8_t*>(p); }
inline Chunk* At(Chunk* p, int32_t offset) { return reinterpret_cast<Chunk*>(Bytes(p) + offset); }
inline void* ToMem(Chunk* p) { return Bytes(p) + 2 * kSizeSz; }
inline Chunk* FromMem(const void* m) {
  return reinterpret_cast<Chunk*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(m)) - 2 * kSizeSz);
}
inline uint32_t SizeOf(const Chunk* p) { return p->size & ~kSizeBits; }
inline Chunk* Next(Chunk* p) { return At(p, (int32_t)(p->size & ~kPrevInuse)); }
inline bool PrevInuse(const Chunk* p) { return p->size & kPrevInuse; }
inline bool InuseAt(Chunk* p, uint32_t s) { return At(p, (int32_t)s)->size & kPrevInuse; }
inline void SetInuseAt(Chunk* p, uint32_t s) { At(p, (int32_t)s)->size |= kPrevInuse; }
inline bool Inuse(Chunk* p) { return Next(p)->size & kPrevInuse; }
inline void SetHeadSize(Chunk* p, uint32_t s) { p->size = (p->size & kSizeBits) | s; }
inline void SetHead(Chunk* p, uint32_t s) { p->size = s; }
inline void SetFoot(Chunk* p, uint32_t s) { At(p, (int32_t)s)->prevSize = s; }

// Bins are fd/bk pairs posing as the last two words of a chunk header, so that list code needs
// no special case for the list head. Only fd and bk of such a head are ever touched.
inline Chunk* BinAt(BinnedHeap* h, uint32_t i) {
  return reinterpret_cast<Chunk*>(reinterpret_cast<uint8_t*>(&h->bins[i << 1]) - 2 * kSizeSz);
}
inline Chunk* Unsorted(BinnedHeap* h) { return BinAt(h, 1); }
inline Chunk* InitialTop(BinnedHeap* h) { return Unsorted(h); }
inline Chunk* NextBin(Chunk* b) { return At(b, 2 * (int32_t)sizeof(Chunk*)); }

inline bool InSmallRange(uint32_t s) { return s < kMinLargeSize; }
inline uint32_t SmallIndex(uint32_t s) { return s >> 3; }
inline uint32_t LargeIndex(uint32_t s) {
  uint32_t x = s >> 8;
  if (x >= 0x10000) return kBinnedBins - 1;
  uint32_t m = 31u - (uint32_t)__builtin_clz(x);  // highest set bit of x
  return kSmallBins + (m << 2) + ((s >> (m + 6)) & 3);
}
inline uint32_t FastIndex(uint32_t s) { return (s >> 3) - 2; }

inline void MarkBin(BinnedHeap* h, uint32_t i) { h->binmap[i >> kMapShift] |= 1u << (i & 31); }

inline uint32_t MaxFast(const BinnedHeap* h) { return h->maxFast & ~(kFastChunksBit | kAnyChunksBit); }
inline bool HaveFastChunks(const BinnedHeap* h) { return h->maxFast & kFastChunksBit; }
inline bool HaveAnyChunks(const BinnedHeap* h) { return h->maxFast & kAnyChunksBit; }
inline void SetFastChunks(BinnedHeap* h) { h->maxFast |= kFastChunksBit | kAnyChunksBit; }
inline void SetAnyChunks(BinnedHeap* h) { h->maxFast |= kAnyChunksBit; }
inline void ClearFastChunks(BinnedHeap* h) { h->maxFast &= ~kFastChunksBit; }
inline bool Contiguous(const BinnedHeap* h) { return h->morecoreProperties & kContiguousBit; }

inline uint32_t RequestToSize(uint32_t req) {
  return req + kSizeSz + kAlignMask < kMinSize ? kMinSize : (req + kSizeSz + kAlignMask) & ~kAlignMask;
}

void Unlink(Chunk* p) {
  Chunk* fd = p->fd;
  Chunk* bk = p->bk;
  fd->bk = bk;
  bk->fd = fd;
}

// Merges the free chunk p of the given size with its free neighbours and files the result in the
// unsorted bin, or makes it the top when it borders the top. Returns the merged size.
inline uint32_t Coalesce(BinnedHeap* h, Chunk* p, uint32_t size) {
  Chunk* next = At(p, (int32_t)size);
  uint32_t nextsize = SizeOf(next);
  if (!PrevInuse(p)) {
    uint32_t prevsize = p->prevSize;
    size += prevsize;
    p = At(p, -(int32_t)prevsize);
    Unlink(p);
  }
  if (next != h->top) {
    bool nextinuse = InuseAt(next, nextsize);
    SetHead(next, nextsize);
    if (!nextinuse) {
      Unlink(next);
      size += nextsize;
    }
    Chunk* bck = Unsorted(h);
    Chunk* fwd = bck->fd;
    p->bk = bck;
    p->fd = fwd;
    bck->fd = p;
    fwd->bk = p;
    SetHead(p, size | kPrevInuse);
    SetFoot(p, size);
  } else {
    size += nextsize;
    SetHead(p, size | kPrevInuse);
    h->top = p;
  }
  return size;
}

// The initial top is the unsorted bin's head, whose size word is never written: treat it as 0.
uint32_t TopSize(BinnedHeap* h) { return h->top == InitialTop(h) ? 0 : SizeOf(h->top); }

// Carves nb bytes off the top, leaving it at least a minimum chunk; null when it is too small.
inline void* SplitTop(BinnedHeap* h, uint32_t nb) {
  Chunk* p = h->top;
  uint32_t top_size = TopSize(h);
  if (top_size < nb + kMinSize) return nullptr;
  Chunk* remainder = At(p, (int32_t)nb);
  h->top = remainder;
  SetHead(p, nb | kPrevInuse);
  SetHead(remainder, (top_size - nb) | kPrevInuse);
  return ToMem(p);
}

void SetMaxFast(BinnedHeap* h, uint32_t s) {
  h->maxFast = (s == 0 ? 8 : RequestToSize(s)) | (h->maxFast & (kFastChunksBit | kAnyChunksBit));
}

void InitState(BinnedHeap* h) {
  for (uint32_t i = 1; i < kBinnedBins; ++i) {
    Chunk* bin = BinAt(h, i);
    bin->fd = bin->bk = bin;
  }
  h->topPad = 0;
  h->nMmapsMax = 0;
  h->mmapThreshold = kDefaultMmapThreshold;
  h->trimThreshold = kDefaultTrimThreshold;
  h->morecoreProperties |= kContiguousBit;
  SetMaxFast(h, kDefaultMaxFast);
  h->top = InitialTop(h);
  h->pagesize = kPageSize;
}

void Consolidate(BinnedHeap* h) {
  if (h->maxFast == 0) {
    InitState(h);
    return;
  }
  ClearFastChunks(h);
  uint32_t last = FastIndex(h->maxFast);
  for (uint32_t i = 0; i <= last; ++i) {
    Chunk* p = h->fastbins[i];
    if (!p) continue;
    h->fastbins[i] = nullptr;
    do {
      Chunk* nextp = p->fd;
      Coalesce(h, p, p->size & ~kPrevInuse);
      p = nextp;
    } while (p);
  }
}

void* Malloc(BinnedHeap* h, uint32_t bytes);
void Free(BinnedHeap* h, void* mem);

// Asks the morecore function for more memory when the top cannot serve nb.
void* ExtendTop(BinnedHeap* h, uint32_t nb) {
  // Fast chunks first: consolidating may give a chunk without new memory.
  if (HaveFastChunks(h)) {
    Consolidate(h);
    return Malloc(h, nb - kAlignMask);
  }
  Chunk* old_top = h->top;
  uint32_t old_size = TopSize(h);
  uint8_t* old_end = Bytes(old_top) + old_size;
  uintptr_t brk = kBinnedGrowFailure;
  uintptr_t snd_brk = kBinnedGrowFailure;
  const uint32_t pagemask = h->pagesize - 1;

  uint32_t size = nb + h->topPad + kMinSize;
  if (Contiguous(h)) size -= old_size;
  size = (size + pagemask) & ~pagemask;
  if ((int32_t)size > 0) brk = BinnedHeapGrow(h, size);
  if (brk == kBinnedGrowFailure) return nullptr;

  h->sbrkedMem += size;
  if (brk == (uintptr_t)old_end && snd_brk == kBinnedGrowFailure && old_size != 0) {
    SetHead(old_top, (size + old_size) | kPrevInuse);
  } else {
    uint32_t correction = 0;
    uintptr_t aligned_brk = brk;
    if (Contiguous(h)) {
      if (old_size != 0) h->sbrkedMem += (uint32_t)(brk - (uintptr_t)old_end);
      uint32_t front_misalign = (uint32_t)(brk + 2 * kSizeSz) & kAlignMask;
      if (front_misalign > 0) {
        correction = kAlign - front_misalign;
        aligned_brk += correction;
      }
      correction += old_size;
      uint32_t end_misalign = (uint32_t)(brk + size + correction);
      correction += ((end_misalign + pagemask) & ~pagemask) - end_misalign;
      snd_brk = BinnedHeapGrow(h, correction);
      if (snd_brk == kBinnedGrowFailure) {
        correction = 0;
        snd_brk = BinnedHeapGrow(h, 0);
      }
    } else {
      snd_brk = BinnedHeapGrow(h, 0);
      if (snd_brk != kBinnedGrowFailure) h->sbrkedMem += (uint32_t)(snd_brk - brk - size);
    }
    if (snd_brk != kBinnedGrowFailure) {
      h->top = reinterpret_cast<Chunk*>(aligned_brk);
      SetHead(h->top, (uint32_t)(snd_brk - aligned_brk + correction) | kPrevInuse);
      h->sbrkedMem += correction;
      // The old top cannot merge with memory that does not continue it: fence it off with
      // two in-use marker words and free what is left of it.
      if (old_size != 0) {
        old_size = (old_size - 3 * kSizeSz) & ~kAlignMask;
        SetHead(old_top, old_size | kPrevInuse);
        At(old_top, (int32_t)old_size)->size = kSizeSz | kPrevInuse;
        At(old_top, (int32_t)(old_size + kSizeSz))->size = kSizeSz | kPrevInuse;
        if (old_size >= kMinSize) Free(h, ToMem(old_top));
      }
    }
  }
  uint32_t sum = h->sbrkedMem;
  if (sum > h->maxSbrkedMem) h->maxSbrkedMem = sum;
  sum += h->mmappedMem;
  if (sum > h->maxTotalMem) h->maxTotalMem = sum;

  return SplitTop(h, nb);
}

// Splits remainder_size bytes off victim (of nb bytes) into the unsorted bin.
void* SplitToUnsorted(BinnedHeap* h, Chunk* victim, uint32_t nb, uint32_t remainder_size,
                      bool advertise) {
  Chunk* unsorted = Unsorted(h);
  Chunk* remainder = At(victim, (int32_t)nb);
  unsorted->bk = unsorted->fd = remainder;
  remainder->bk = remainder->fd = unsorted;
  if (advertise) h->lastRemainder = remainder;
  SetHead(victim, nb | kPrevInuse);
  SetHead(remainder, remainder_size | kPrevInuse);
  SetFoot(remainder, remainder_size);
  return ToMem(victim);
}

void* Malloc(BinnedHeap* h, uint32_t bytes) {
  if (bytes >= kBinnedMaxRequest) return nullptr;
  if (h->maxFast == 0) Consolidate(h);
  uint32_t nb = RequestToSize(bytes);

  if (nb <= h->maxFast) {
    Chunk** fb = &h->fastbins[FastIndex(nb)];
    if (Chunk* victim = *fb) {
      *fb = victim->fd;
      return ToMem(victim);
    }
  }

  uint32_t idx;
  if (InSmallRange(nb)) {
    idx = SmallIndex(nb);
    Chunk* bin = BinAt(h, idx);
    Chunk* victim = bin->bk;
    if (victim != bin) {
      Chunk* bck = victim->bk;
      SetInuseAt(victim, nb);
      bin->bk = bck;
      bck->fd = bin;
      return ToMem(victim);
    }
  } else {
    idx = LargeIndex(nb);
    if (HaveFastChunks(h)) Consolidate(h);
  }

  // Sort the unsorted chunks into bins, taking an exact fit (or the last remainder for a
  // small request) on the way.
  Chunk* unsorted = Unsorted(h);
  Chunk* victim;
  while ((victim = unsorted->bk) != unsorted) {
    Chunk* bck = victim->bk;
    uint32_t size = SizeOf(victim);
    if (InSmallRange(nb) && bck == unsorted && victim == h->lastRemainder && size > nb + kMinSize) {
      return SplitToUnsorted(h, victim, nb, size - nb, true);
    }
    unsorted->bk = bck;
    bck->fd = unsorted;
    if (size == nb) {
      SetInuseAt(victim, size);
      return ToMem(victim);
    }
    uint32_t victim_index;
    Chunk* fwd;
    if (InSmallRange(size)) {
      victim_index = SmallIndex(size);
      bck = BinAt(h, victim_index);
      fwd = bck->fd;
    } else {
      victim_index = LargeIndex(size);
      bck = BinAt(h, victim_index);
      fwd = bck->fd;
      if (fwd != bck) {
        // Large bins are kept in decreasing size order, a chunk going in front of the first
        // one that is not larger. The walk starts from the nearer end; the order is the same.
        Chunk* smallest = bck->bk;
        uint32_t largest_size = SizeOf(fwd);
        uint32_t smallest_size = SizeOf(smallest);
        if (size <= smallest_size) {  // the smallest's size word has its in-use bit set
          fwd = bck;
          bck = smallest;
        } else if (size >= largest_size) {
          // in front of the largest
        } else if (size - smallest_size < largest_size - size) {
          Chunk* p = smallest;
          while (SizeOf(p) <= size) p = p->bk;
          bck = p;
          fwd = p->fd;
        } else {
          while (size < SizeOf(fwd)) fwd = fwd->fd;
          bck = fwd->bk;
        }
      }
    }
    MarkBin(h, victim_index);
    victim->bk = bck;
    victim->fd = fwd;
    fwd->bk = victim;
    bck->fd = victim;
  }

  // A large request takes the smallest fitting chunk of its own bin, the one nearest the
  // back among equals. The bin is sorted, so a too small first chunk means none fits, and
  // the search may start from either end.
  if (!InSmallRange(nb)) {
    Chunk* bin = BinAt(h, idx);
    Chunk* largest = bin->fd;
    if (largest != bin && SizeOf(largest) >= nb) {
      Chunk* smallest = bin->bk;
      if (SizeOf(largest) - nb < nb - SizeOf(smallest)) {
        victim = largest;
        while (victim->fd != bin && SizeOf(victim->fd) >= nb) victim = victim->fd;
      } else {
        victim = smallest;
        while (SizeOf(victim) < nb) victim = victim->bk;
      }
      uint32_t size = SizeOf(victim);
      uint32_t remainder_size = size - nb;
      Unlink(victim);
      if (remainder_size < kMinSize) {
        SetInuseAt(victim, size);
        return ToMem(victim);
      }
      return SplitToUnsorted(h, victim, nb, remainder_size, false);
    }
  }

  // Then the next non-empty larger bin, found through the bin map.
  ++idx;
  Chunk* bin = BinAt(h, idx);
  uint32_t block = idx >> kMapShift;
  uint32_t map = h->binmap[block];
  uint32_t bit = 1u << (idx & 31);
  for (;;) {
    if (bit > map || bit == 0) {
      do {
        if (++block >= kMapBlocks) goto use_top;
      } while ((map = h->binmap[block]) == 0);
      bin = BinAt(h, block << kMapShift);
      bit = 1;
    }
    while ((bit & map) == 0) {
      bin = NextBin(bin);
      bit <<= 1;
    }
    victim = bin->bk;
    if (victim == bin) {
      h->binmap[block] = map &= ~bit;  // an emptied bin: clear its stale bit
      bin = NextBin(bin);
      bit <<= 1;
    } else {
      uint32_t size = SizeOf(victim);
      uint32_t remainder_size = size - nb;
      Chunk* bck = victim->bk;
      bin->bk = bck;
      bck->fd = bin;
      if (remainder_size < kMinSize) {
        SetInuseAt(victim, size);
        return ToMem(victim);
      }
      return SplitToUnsorted(h, victim, nb, remainder_size, InSmallRange(nb));
    }
  }

use_top:
  if (void* mem = SplitTop(h, nb)) return mem;
  return ExtendTop(h, nb);
}

void Free(BinnedHeap* h, void* mem) {
  if (!mem) return;
  Chunk* p = FromMem(mem);
  uint32_t size = SizeOf(p);

  if (size <= MaxFast(h)) {
    SetFastChunks(h);
    Chunk** fb = &h->fastbins[FastIndex(size)];
    p->fd = *fb;
    *fb = p;
    return;
  }

  SetAnyChunks(h);
  size = Coalesce(h, p, size);
  // Memory is never given back; a large free chunk is only a cue to merge the fast chunks.
  if (size >= kConsolidationThreshold && HaveFastChunks(h)) Consolidate(h);
}

void* Realloc(BinnedHeap* h, void* oldmem, uint32_t bytes) {
  if (!oldmem) return Malloc(h, bytes);
  if (bytes >= kBinnedMaxRequest) return nullptr;
  uint32_t nb = RequestToSize(bytes);
  Chunk* oldp = FromMem(oldmem);
  uint32_t oldsize = SizeOf(oldp);
  Chunk* newp;
  uint32_t newsize;

  if (oldsize >= nb) {
    newp = oldp;
    newsize = oldsize;
  } else {
    Chunk* next = At(oldp, (int32_t)oldsize);
    if (next == h->top && (newsize = oldsize + TopSize(h)) >= nb + kMinSize) {
      SetHeadSize(oldp, nb);
      h->top = At(oldp, (int32_t)nb);
      SetHead(h->top, (newsize - nb) | kPrevInuse);
      return ToMem(oldp);
    }
    if (next != h->top && !Inuse(next) && (newsize = oldsize + SizeOf(next)) >= nb) {
      newp = oldp;
      Unlink(next);
    } else {
      void* newmem = Malloc(h, nb - kAlignMask);
      if (!newmem) return nullptr;
      newp = FromMem(newmem);
      newsize = SizeOf(newp);
      if (newp == next) {
        newsize += oldsize;
        newp = oldp;
      } else {
        // Copy the old payload word by word: chunk sizes keep it a whole number of words.
        uint32_t words = (oldsize - kSizeSz) / 4;
        const uint32_t* src = static_cast<const uint32_t*>(oldmem);
        uint32_t* dst = static_cast<uint32_t*>(newmem);
        for (uint32_t i = 0; i < words; ++i) dst[i] = src[i];
        Free(h, oldmem);
        return newmem;
      }
    }
  }

  uint32_t remainder_size = newsize - nb;
  if (remainder_size < kMinSize) {
    SetHeadSize(newp, newsize);
    SetInuseAt(newp, newsize);
  } else {
    Chunk* remainder = At(newp, (int32_t)nb);
    SetHeadSize(newp, nb);
    SetHead(remainder, remainder_size | kPrevInuse);
    SetInuseAt(remainder, remainder_size);
    Free(h, ToMem(remainder));
  }
  return ToMem(newp);
}

void* Memalign(BinnedHeap* h, uint32_t alignment, uint32_t bytes) {
  if (alignment <= kAlign) return Malloc(h, bytes);
  if (alignment < kMinSize) alignment = kMinSize;
  if (alignment & (alignment - 1)) {
    uint32_t a = kAlign * 2;
    while (a < alignment) {
      if (a >= 0x80000000u) return nullptr;
      a <<= 1;
    }
    alignment = a;
  }
  if (bytes >= kBinnedMaxRequest) return nullptr;
  uint32_t nb = RequestToSize(bytes);
  if (nb > kBinnedMaxRequest - alignment - kMinSize) return nullptr;
  uint8_t* m = static_cast<uint8_t*>(Malloc(h, nb + alignment + kMinSize));
  if (!m) return nullptr;
  Chunk* p = FromMem(m);

  if ((uintptr_t)m % alignment != 0) {
    // Give back the lead in front of the first aligned spot that leaves a whole chunk there.
    uint8_t* brk = Bytes(FromMem(reinterpret_cast<void*>(((uintptr_t)m + alignment - 1) & ~(uintptr_t)(alignment - 1))));
    if ((uint32_t)(brk - Bytes(p)) < kMinSize) brk += alignment;
    Chunk* newp = reinterpret_cast<Chunk*>(brk);
    uint32_t leadsize = (uint32_t)(brk - Bytes(p));
    uint32_t newsize = SizeOf(p) - leadsize;
    SetHead(newp, newsize | kPrevInuse);
    SetInuseAt(newp, newsize);
    SetHeadSize(p, leadsize);
    Free(h, ToMem(p));
    p = newp;
  }
  uint32_t size = SizeOf(p);
  if (size > nb + kMinSize) {
    Chunk* remainder = At(p, (int32_t)nb);
    SetHead(remainder, (size - nb) | kPrevInuse);
    SetHeadSize(p, nb);
    Free(h, ToMem(remainder));
  }
  return ToMem(p);
}

}  // namespace

void BinnedHeapInit(BinnedHeap* heap, void* region, uint32_t size) {
  uint8_t* state = reinterpret_cast<uint8_t*>(heap);
  for (uint32_t i = 0; i < sizeof(BinnedHeap); ++i) state[i] = 0;
  heap->chunks = nullptr;
  heap->newestChunkEnd = nullptr;
  heap->regionUsed = 0;
  heap->growable = 0;
  heap->regionBase = static_cast<uint8_t*>(region);
  heap->self = heap;
  heap->regionSize = size & ~7u;
  if (heap->regionSize < 32) return;  // too small to hold a chunk and the top
  BinnedHeapFree(heap, BinnedHeapAlloc(heap, heap->regionSize - 20));
}

void* BinnedHeapAlloc(BinnedHeap* heap, uint32_t size) { return Malloc(heap->self, size); }

void BinnedHeapFree(BinnedHeap* heap, void* block) { Free(heap->self, block); }

void* BinnedHeapRealloc(BinnedHeap* heap, void* block, uint32_t size) {
  return Realloc(heap->self, block, size);
}

void* BinnedHeapMemalign(BinnedHeap* heap, uint32_t alignment, uint32_t size) {
  return Memalign(heap->self, alignment, size);
}

void BinnedHeapConsolidate(BinnedHeap* heap) { Consolidate(heap->self); }

void BinnedHeapSetNonContiguous(BinnedHeap* heap) { heap->morecoreProperties &= ~kContiguousBit; }

uint32_t BinnedHeapUsableSize(const void* block) {
  if (!block) return 0;
  return SizeOf(FromMem(block)) - kSizeSz;
}

void BinnedHeapStatsGet(BinnedHeapStats* out, BinnedHeap* heap) {
  BinnedHeap* h = heap->self ? heap->self : heap;
  if (h->maxFast == 0) Consolidate(h);
  uint32_t top = TopSize(h);
  uint32_t avail = top;
  uint32_t blocks = 1;
  uint32_t largest = top >= kMinSize ? top - kMinSize : 0;
  uint32_t fast_blocks = 0, fast_avail = 0;
  for (uint32_t i = 0; i < kBinnedFastBins; ++i) {
    for (Chunk* p = h->fastbins[i]; p; p = p->fd) {
      ++fast_blocks;
      fast_avail += SizeOf(p);
      if (SizeOf(p) > largest) largest = SizeOf(p);
    }
  }
  avail += fast_avail;
  for (uint32_t i = 1; i < kBinnedBins; ++i) {
    Chunk* b = BinAt(h, i);
    for (Chunk* p = b->bk; p != b; p = p->bk) {
      ++blocks;
      avail += SizeOf(p);
      if (SizeOf(p) > largest) largest = SizeOf(p);
    }
  }
  out->bytesObtained = h->sbrkedMem;
  out->freeChunks = blocks;
  out->fastChunks = fast_blocks;
  out->mappedChunks = (uint32_t)h->nMmaps;
  out->mappedBytes = h->mmappedMem;
  out->mostTotalBytes = h->maxTotalMem;
  out->fastFreeBytes = fast_avail;
  out->bytesInUse = h->sbrkedMem - avail;
  out->freeBytes = avail;
  out->topSize = top;
  out->largestFree = largest > 4 ? largest - 4 : 0;
  uint32_t reserve = h->topPad + (HaveAnyChunks(h) ? 20 : 16);
  out->topRoom = top > reserve ? top - reserve : 0;
}

uintptr_t BinnedHeapGrow(BinnedHeap* heap, uint32_t n) {
  if (n == 0 && heap->chunks) return (uintptr_t)heap->newestChunkEnd;
  if (heap->regionUsed + n >= heap->regionUsed && heap->regionUsed + n <= heap->regionSize) {
    uint8_t* start = heap->regionBase + heap->regionUsed;
    heap->regionUsed += n;
    return (uintptr_t)start;
  }
  if (!heap->growable) return kBinnedGrowFailure;
  uint32_t bytes = n < kOsChunkLarge ? kOsChunkSmall : n + 16;
  if (bytes < n) return kBinnedGrowFailure;
  BinnedExtraChunk* chunk = static_cast<BinnedExtraChunk*>(n7qMallocOS(bytes, 1));
  if (!chunk) {
    heap->newestChunkEnd = nullptr;
    return kBinnedGrowFailure;
  }
  uintptr_t start = ((uintptr_t)chunk + sizeof(BinnedExtraChunk) + 7) & ~(uintptr_t)7;
  // Keep the usable length a multiple of 8 whatever alignment the OS block has.
  uintptr_t end = start + (((uintptr_t)chunk + bytes - start) & ~(uintptr_t)7);
  chunk->next = nullptr;
  chunk->end = reinterpret_cast<uint8_t*>(end);
  BinnedExtraChunk** link = &heap->chunks;
  while (*link) link = &(*link)->next;
  *link = chunk;
  heap->newestChunkEnd = chunk->end;
  return start;
}

int BinnedHeapOwns(const BinnedHeap* heap, const void* block) {
  const uint8_t* b = static_cast<const uint8_t*>(block);
  if (b >= heap->regionBase && b < heap->regionBase + heap->regionSize) return 1;
  for (const BinnedExtraChunk* c = heap->chunks; c; c = c->next) {
    if (b >= reinterpret_cast<const uint8_t*>(c) && b < c->end) return 1;
  }
  return 0;
}

void BinnedHeapReleaseChunks(BinnedHeap* heap) {
  BinnedExtraChunk* c = heap->chunks;
  while (c) {
    BinnedExtraChunk* next = c->next;
    HostMemoryFree(c);
    c = next;
  }
  heap->chunks = nullptr;
  heap->newestChunkEnd = nullptr;
}
