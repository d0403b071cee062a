// The binned heap against glibc's malloc on a game-like trace: many small short-lived blocks,
// some large long-lived ones, and buffers that grow by realloc. Prints glibc first, then ours,
// then the ratio. Latency percentiles and fragmentation (peak footprint over peak live bytes)
// come from one instrumented run of the trace on each; throughput from timed runs.
//
// The engine is compiled into this program (see tests/CMakeLists.txt) without sanitizer
// instrumentation, and glibc is called by its own entry points, past the sanitizer's.
#include "memory/binned_heap.cpp"

#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <queue>

#include "bench_ratio_rounds.h"
#include <random>
#include <vector>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {

enum OpKind : uint8_t { kAlloc, kFree, kRealloc };
struct Op {
  OpKind kind;
  uint32_t slot;
  uint32_t size;
};

constexpr uint32_t kSlots = 1u << 16;
constexpr uint32_t kOps = 3000000;
constexpr uint32_t kRegion = 96u << 20;

struct Trace {
  std::vector<Op> ops;
  uint64_t peakLive = 0;
};

// Deterministic trace: each allocation gets a lifetime; frees are scheduled by time.
Trace MakeTrace() {
  Trace t;
  t.ops.reserve(kOps + kSlots);
  std::mt19937 rng(12345);
  std::vector<uint32_t> free_slots;
  for (uint32_t i = kSlots; i-- > 0;) free_slots.push_back(i);
  std::vector<uint32_t> size(kSlots, 0), target(kSlots, 0);
  typedef std::pair<uint64_t, uint32_t> Due;  // time, slot
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> due;
  std::vector<uint32_t> growing;  // slots that grow by realloc
  uint64_t live = 0;
  for (uint64_t now = 0; t.ops.size() < kOps; ++now) {
    while (!due.empty() && due.top().first <= now) {
      uint32_t s = due.top().second;
      due.pop();
      t.ops.push_back({kFree, s, 0});
      live -= size[s];
      size[s] = 0;
      free_slots.push_back(s);
    }
    uint32_t r = rng() % 1000;
    if (r < 30 && !growing.empty()) {
      // Grow one buffer by half again, like a vector.
      size_t i = rng() % growing.size();
      uint32_t s = growing[i];
      uint32_t n = size[s] + size[s] / 2 + 8;
      t.ops.push_back({kRealloc, s, n});
      live += n - size[s];
      size[s] = n;
      if (n >= target[s]) {
        growing[i] = growing.back();
        growing.pop_back();
        due.push({now + 1 + rng() % 2000, s});
      }
      continue;
    }
    if (free_slots.empty()) continue;
    uint32_t s = free_slots.back();
    free_slots.pop_back();
    uint32_t n, life;
    if (r < 40) {  // a growing buffer
      n = 16;
      target[s] = 256u << (rng() % 9);
      growing.push_back(s);
      t.ops.push_back({kAlloc, s, n});
      size[s] = n;
      live += n;
      continue;
    } else if (r < 45) {  // large, long-lived (textures, level data)
      n = 16384 + rng() % (240 * 1024);
      life = 5000 + rng() % 50000;
    } else if (r < 150) {  // medium
      n = 256 + rng() % 3840;
      life = 100 + rng() % 5000;
    } else {  // small, short-lived (messages, temporaries, nodes)
      n = 8 + (rng() % 31) * 8 + rng() % 8;
      life = rng() % 8 == 0 ? 1000 + rng() % 20000 : 1 + rng() % 64;
    }
    t.ops.push_back({kAlloc, s, n});
    size[s] = n;
    live += n;
    if (live > t.peakLive) t.peakLive = live;
    due.push({now + life, s});
  }
  return t;
}

struct Glibc {
  void* Alloc(uint32_t n) { return __libc_malloc(n); }
  void* Realloc(void* p, uint32_t n) { return __libc_realloc(p, n); }
  void Free(void* p) { __libc_free(p); }
  uint64_t Footprint() {
    struct mallinfo2 mi = mallinfo2();
    return mi.arena + mi.hblkhd;
  }
};

struct Ours {
  BinnedHeap heap;
  uint8_t* region;
  Ours() {
    region = static_cast<uint8_t*>(mmap(nullptr, kRegion, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    BinnedHeapInit(&heap, region, kRegion);
  }
  ~Ours() { munmap(region, kRegion); }
  void* Alloc(uint32_t n) { return BinnedHeapAlloc(&heap, n); }
  void* Realloc(void* p, uint32_t n) { return BinnedHeapRealloc(&heap, p, n); }
  void Free(void* p) { BinnedHeapFree(&heap, p); }
  uint64_t Footprint() { return reinterpret_cast<uint8_t*>(heap.top) - region; }
};

double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Touches the first and last byte, as the game would write its block.
inline void Touch(void* p, uint32_t n) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = 1;
  b[n - 1] = 2;
}

template <class A>
bool Replay(A& a, const Trace& t, std::vector<void*>& slot) {
  for (const Op& op : t.ops) {
    switch (op.kind) {
      case kAlloc:
        slot[op.slot] = a.Alloc(op.size);
        if (!slot[op.slot]) return false;
        Touch(slot[op.slot], op.size);
        break;
      case kRealloc:
        slot[op.slot] = a.Realloc(slot[op.slot], op.size);
        if (!slot[op.slot]) return false;
        Touch(slot[op.slot], op.size);
        break;
      case kFree:
        a.Free(slot[op.slot]);
        slot[op.slot] = nullptr;
        break;
    }
  }
  return true;
}

struct Result {
  double opsPerSecond;
  double p50, p99, p999, max;  // ns
  uint64_t peakFootprint;
};

template <class A>
double TimedPass(A& a, const Trace& t, std::vector<void*>& slot) {
  double start = Now();
  if (!Replay(a, t, slot)) {
    fprintf(stderr, "allocation failed\n");
    exit(1);
  }
  double ops = t.ops.size() / (Now() - start);
  for (void*& p : slot) {
    if (p) a.Free(p);
    p = nullptr;
  }
  return ops;
}

// Per-operation latency and the footprint every 64 operations, on a fresh allocator.
template <class A>
void Instrumented(const Trace& t, Result& r) {
  std::vector<void*> slot(kSlots, nullptr);
  A a;
  std::vector<float> lat;
  lat.reserve(t.ops.size());
  for (const Op& op : t.ops) {
    double t0 = Now();
    switch (op.kind) {
      case kAlloc:
        slot[op.slot] = a.Alloc(op.size);
        break;
      case kRealloc:
        slot[op.slot] = a.Realloc(slot[op.slot], op.size);
        break;
      case kFree:
        a.Free(slot[op.slot]);
        slot[op.slot] = nullptr;
        break;
    }
    lat.push_back((float)((Now() - t0) * 1e9));
    if (op.kind != kFree) Touch(slot[op.slot], op.size);
    if ((&op - t.ops.data()) % 64 == 0) r.peakFootprint = std::max(r.peakFootprint, a.Footprint());
  }
  for (void* p : slot)
    if (p) a.Free(p);
  std::sort(lat.begin(), lat.end());
  r.p50 = lat[lat.size() / 2];
  r.p99 = lat[lat.size() * 99 / 100];
  r.p999 = lat[lat.size() * 999 / 1000];
  r.max = lat.back();
}

void Print(const char* name, const Result& r, const Trace& t) {
  printf("%-7s %12.0f ops/s   latency ns p50 %5.0f p99 %6.0f p99.9 %7.0f max %8.0f   peak used / peak live %.3f\n",
         name, r.opsPerSecond, r.p50, r.p99, r.p999, r.max, (double)r.peakFootprint / (double)t.peakLive);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 9;
  if (rounds < 1) rounds = 9;
  Trace t = MakeTrace();
  printf("trace: %zu operations, peak live %llu bytes\n", t.ops.size(), (unsigned long long)t.peakLive);
  Result g{}, o{};
  Instrumented<Glibc>(t, g);
  Instrumented<Ours>(t, o);
  // Throughput: timed passes of the two allocators taken in turn, so that a busy machine
  // slows both alike; each round gives one ratio, the best pass of each is printed.
  n7q_test::RatioRounds throughput;
  {
    std::vector<void*> slot(kSlots, nullptr);
    Glibc ga;
    Ours oa;
    for (int round = 0; round < rounds; ++round) {
      double glibc = TimedPass(ga, t, slot), ours = TimedPass(oa, t, slot);
      throughput.Add(ours / glibc);
      g.opsPerSecond = std::max(g.opsPerSecond, glibc);
      o.opsPerSecond = std::max(o.opsPerSecond, ours);
    }
  }
  Print("glibc", g, t);
  Print("binned", o, t);
  printf("ratio   throughput binned/glibc ");
  throughput.Print(stdout);
  printf("   fragmentation binned/glibc %.3f\n",
         ((double)o.peakFootprint / t.peakLive) / ((double)g.peakFootprint / t.peakLive));
  return 0;
}
