// The ordered call log (the last calls kept in a ring, or every call streamed to a file as it
// comes), "fail the nth call of X with error E", the test's hooks and the per-thread last error.

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sched.h>
#include <string.h>

#include <algorithm>
#include <atomic>

#include <string>
#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

struct FailRule {
  std::string name;
  int remaining;  // calls of name until the failing one
  DWORD error;
};

// The kept calls: a ring of at most limit entries, in chunks made as the calls come. A call
// takes its place with one atomic count and no lock, so that keeping the log costs a call
// little. The ring is read, and laid out anew, only while it is held: under the lock, with
// the count's low bit set, a call that finds that bit on its count gives its place up and
// keeps its entry under the lock once the holder is done; the calls that took their places
// before are waited for until their entries are written.
constexpr size_t kChunkCalls = 16384;
// How often a holder yields for a place still being written before it reads it as no call.
constexpr int kWriteWaitTries = 1000000;

struct Place {
  WinceCall call;
  uint32_t written;  // WrittenMark of the call's number, stored last; 0 never, kBeingWritten
};
constexpr uint32_t kBeingWritten = 1;
uint32_t WrittenMark(uint64_t number) { return static_cast<uint32_t>(number) * 2 + 2; }

struct CallRing {
  // Calls that took a place since the ring was laid out, in two words: the low one holds the
  // call's number within a power-of-two ring times two, with no 64-bit exchange on a 32-bit
  // processor, and in its low bit whether the ring is held.
  std::atomic<uint32_t> made_low{0}, made_high{0};
  size_t limit = kWinceCallLogDefaultLimit;
  uint64_t mask = 0;  // limit - 1 when limit is a power of two: a place without a division
  uint64_t dropped_before = 0;    // dropped before the ring was laid out
  uint64_t held = 0;              // while held: the calls that had taken a place
  std::atomic<bool> short_of_memory{false};  // a chunk could not be made
  std::vector<std::atomic<Place*>> chunks;

  CallRing() {
    LayOut(limit);
    Release();
  }
  ~CallRing() {
    for (std::atomic<Place*>& c : chunks) free(c.load());
  }
  // Lock held, the ring held.
  void LayOut(size_t new_limit) {
    for (std::atomic<Place*>& c : chunks) free(c.load());
    limit = new_limit;
    mask = limit != 0 && (limit & (limit - 1)) == 0 ? limit - 1 : 0;
    held = 0;
    made_low.store(1, std::memory_order_relaxed);
    made_high.store(0, std::memory_order_relaxed);
    short_of_memory = false;
    chunks = std::vector<std::atomic<Place*>>((limit + kChunkCalls - 1) / kChunkCalls);
  }
  // Lock held. From here no call takes a place until Release; the calls made so far count.
  void Hold() {
    uint32_t low = made_low.fetch_or(1, std::memory_order_acq_rel);
    held = uint64_t{made_high.load(std::memory_order_acquire)} << 31 | low >> 1;
  }
  // Lock held. The calls that gave their places up while the ring was held never took them.
  void Release() {
    made_low.store(static_cast<uint32_t>(held << 1), std::memory_order_release);
  }
  // While held.
  size_t Count() const { return static_cast<size_t>(held < limit ? held : limit); }
  uint64_t Dropped() const { return dropped_before + (held > limit ? held - limit : 0); }
  // The index-th kept call, oldest first; index < Count(), while held. A call counts from the
  // moment it takes its place, and its entry follows a few instructions later, maybe on
  // another thread: a place is waited for until that call's entry is written there. A place
  // that no chunk holds, once one could not be made, reads as no call (name null).
  WinceCall At(size_t index) const {
    uint64_t number = (held > limit ? held - limit : 0) + index;
    size_t slot = static_cast<size_t>(mask != 0 ? number & mask : number % limit);
    uint32_t want = WrittenMark(number);
    for (int tries = 0; tries < kWriteWaitTries; ++tries) {
      const Place* chunk = chunks[slot / kChunkCalls].load(std::memory_order_acquire);
      if (chunk == nullptr && short_of_memory.load(std::memory_order_acquire)) break;
      if (chunk != nullptr && __atomic_load_n(&chunk[slot % kChunkCalls].written, __ATOMIC_ACQUIRE) == want) {
        return chunk[slot % kChunkCalls].call;
      }
      sched_yield();
    }
    return WinceCall{nullptr, {0, 0, 0, 0}, 0};
  }
  // False when the ring was held: the call took no place and keeps its entry under the lock.
  bool Keep(const WinceCall& entry) {
    uint32_t low = made_low.fetch_add(2, std::memory_order_relaxed);
    if ((low & 1) != 0) return false;
    uint64_t number = low >> 1;
    if (mask == 0 && limit > 1) number |= uint64_t{made_high.load(std::memory_order_relaxed)} << 31;
    if (low == UINT32_MAX - 1) made_high.fetch_add(1, std::memory_order_relaxed);
    Put(number, entry);
    return true;
  }
  // While held: the entry takes the next place.
  void KeepHeld(const WinceCall& entry) { Put(held++, entry); }
  void Put(uint64_t number, const WinceCall& entry) {
    if (limit == 0) return;
    size_t slot = static_cast<size_t>(mask != 0 ? number & mask : number % limit);
    std::atomic<Place*>& chunk = chunks[slot / kChunkCalls];
    // Only written through here: the entry is published by its own store below.
    Place* places = chunk.load(std::memory_order_relaxed);
    if (places == nullptr) {
      Place* fresh = static_cast<Place*>(calloc(kChunkCalls, sizeof(Place)));
      if (fresh == nullptr) {
        short_of_memory.store(true, std::memory_order_release);  // the call's place stays empty
        return;
      }
      if (chunk.compare_exchange_strong(places, fresh, std::memory_order_acq_rel)) places = fresh;
      else free(fresh);
    }
    Place& place = places[slot % kChunkCalls];
    // A call that waited longer than a lap of the ring between taking its place and writing
    // it leaves the newer call there alone: it is one the ring no longer holds.
    uint32_t mine = WrittenMark(number), was = __atomic_load_n(&place.written, __ATOMIC_RELAXED);
    for (;;) {
      if (was == kBeingWritten) {
        sched_yield();
        was = __atomic_load_n(&place.written, __ATOMIC_RELAXED);
        continue;
      }
      if (was != 0 && static_cast<int32_t>(was - mine) > 0) return;
      if (__atomic_compare_exchange_n(&place.written, &was, kBeingWritten, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) break;
    }
    place.call = entry;
    // Last, and ordered after the entry on any processor: a holder takes the place as written
    // once it holds this call's number.
    __atomic_store_n(&place.written, mine, __ATOMIC_RELEASE);
  }
};

struct CallState {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;  // apart from the layer lock: calls log first
  CallRing ring;
  ::FILE* stream = nullptr;  // every call also goes here as it comes
  std::vector<FailRule> rules;
  bool keep = true;  // the log is kept
};
CallState calls;

// Calls are kept and nothing else: they go to the ring without the lock.
std::atomic<bool> calls_only_kept{false};

// Lock held: whether a call has anything to record, stream or fail.
void QuietSet() {
  calls_quiet.store(!calls.keep && calls.stream == nullptr && calls.rules.empty(), std::memory_order_release);
  calls_only_kept.store(calls.keep && calls.stream == nullptr && calls.rules.empty(), std::memory_order_release);
}

void WriteCall(::FILE* out, const WinceCall& call) {
  fputs(call.name, out);
  for (int a = 0; a < call.count; ++a) fprintf(out, " %x", call.args[a]);
  fputc('\n', out);
}


thread_local DWORD last_error = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD error) { last_error = error; }

std::atomic<bool> calls_quiet{false};
WinceHooks wince_hooks;

namespace {

// A call recorded under the lock: kept, streamed, and looked at by the failure rules.
__attribute__((noinline)) bool CallRecordedLocked(const WinceCall& entry) {
  const char* name = entry.name;
  DWORD error = ERROR_SUCCESS;
  bool fail = false;
  pthread_mutex_lock(&calls.lock);
  if (calls.keep) calls.ring.Keep(entry);
  if (calls.stream != nullptr) WriteCall(calls.stream, entry);
  for (size_t i = 0; i < calls.rules.size(); ++i) {
    FailRule& rule = calls.rules[i];
    if (rule.name != name || --rule.remaining > 0) continue;
    fail = true;
    error = rule.error;
    calls.rules.erase(calls.rules.begin() + static_cast<long>(i));
    QuietSet();
    break;
  }
  pthread_mutex_unlock(&calls.lock);
  if (fail) SetLastError(error);
  return fail;
}

}  // namespace

bool CallFailsRecorded(const WinceCall& entry) {
  if (calls_only_kept.load(std::memory_order_relaxed) && calls.ring.Keep(entry)) return false;
  return CallRecordedLocked(entry);
}

// The lock and the ring held, for a look at the ring or a change of it.
struct RingHeld {
  RingHeld() {
    pthread_mutex_lock(&calls.lock);
    calls.ring.Hold();
  }
  ~RingHeld() {
    calls.ring.Release();
    pthread_mutex_unlock(&calls.lock);
  }
};

int WinceCallCount() {
  RingHeld held;
  return static_cast<int>(calls.ring.Count());
}

WinceCall WinceCallAt(int index) {
  RingHeld held;
  return index >= 0 && static_cast<size_t>(index) < calls.ring.Count() ? calls.ring.At(static_cast<size_t>(index))
                                                                        : WinceCall{nullptr, {}, 0};
}

int WinceCallsOf(const char* name) {
  RingHeld held;
  int n = 0;
  for (size_t i = 0; i < calls.ring.Count(); ++i) {
    const WinceCall c = calls.ring.At(i);
    n += c.name != nullptr && strcmp(c.name, name) == 0;
  }
  return n;
}

void WinceFailCall(const char* name, int nth, DWORD error) {
  if (nth < 1) return;
  pthread_mutex_lock(&calls.lock);
  calls.rules.push_back(FailRule{name, nth, error});
  QuietSet();
  pthread_mutex_unlock(&calls.lock);
}

void WinceCallLogKeep(bool keep) {
  pthread_mutex_lock(&calls.lock);
  calls.keep = keep;
  QuietSet();
  pthread_mutex_unlock(&calls.lock);
}

void WinceCallLogLimit(size_t limit) {
  RingHeld held;
  // The newest of the kept calls that the new limit holds go to a ring laid out anew.
  std::vector<WinceCall> kept;
  size_t count = calls.ring.Count();
  for (size_t i = count > limit ? count - limit : 0; i < count; ++i) kept.push_back(calls.ring.At(i));
  uint64_t dropped = calls.ring.Dropped() + (count - kept.size());
  calls.ring.LayOut(limit);
  for (const WinceCall& c : kept) calls.ring.KeepHeld(c);
  calls.ring.dropped_before = dropped;
}

uint64_t WinceCallsDropped() {
  RingHeld held;
  return calls.ring.Dropped();
}

bool WinceCallLogSave(const char* path) {
  ::FILE* out = ::fopen(path, "w");
  if (out == nullptr) return false;
  {
    RingHeld held;
    uint64_t dropped = calls.ring.Dropped();
    if (dropped > 0) fprintf(out, "# %llu earlier calls dropped\n", static_cast<unsigned long long>(dropped));
    for (size_t i = 0; i < calls.ring.Count(); ++i) {
      const WinceCall c = calls.ring.At(i);
      if (c.name != nullptr) WriteCall(out, c);
    }
  }
  return ::fclose(out) == 0;
}

bool WinceCallLogStream(const char* path) {
  ::FILE* out = path != nullptr ? ::fopen(path, "w") : nullptr;
  if (path != nullptr && out == nullptr) return false;
  // Whole lines as they come: a run killed from outside still leaves every call it made.
  if (out != nullptr) setvbuf(out, nullptr, _IOLBF, 0);
  pthread_mutex_lock(&calls.lock);
  bool whole = true;  // the stream that ends took every line
  if (calls.stream != nullptr) whole = !ferror(calls.stream) && ::fclose(calls.stream) == 0;
  calls.stream = out;
  QuietSet();
  pthread_mutex_unlock(&calls.lock);
  return whole;
}

void CallsReset() {
  {
    RingHeld held;
    calls.ring.LayOut(kWinceCallLogDefaultLimit);
    calls.ring.dropped_before = 0;
    calls.rules.clear();
    calls.keep = true;
    QuietSet();
  }
  wince_hooks = WinceHooks{};
  SetLastError(ERROR_SUCCESS);
}

}  // namespace wce
