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
// little; the ring is read, and its limit changed, under the lock while no call is being made.
constexpr size_t kChunkCalls = 16384;
// How often a reader yields for a place still being written before it reads it as no call.
constexpr int kNameWaitTries = 1000000;

const char* NameOf(const WinceCall& place) {
  std::atomic_signal_fence(std::memory_order_acquire);
  return __atomic_load_n(&place.name, __ATOMIC_RELAXED);
}

struct CallRing {
  // Calls that took a place since the ring was laid out, in two words: the low one is the
  // call's number within a power-of-two ring, with no 64-bit exchange on a 32-bit processor.
  std::atomic<uint32_t> made_low{0}, made_high{0};
  size_t limit = kWinceCallLogDefaultLimit;
  uint64_t mask = 0;  // limit - 1 when limit is a power of two: a place without a division
  uint64_t dropped_before = 0;    // dropped before the ring was laid out
  std::vector<std::atomic<WinceCall*>> chunks;

  CallRing() { LayOut(limit); }
  ~CallRing() {
    for (std::atomic<WinceCall*>& c : chunks) free(c.load());
  }
  void LayOut(size_t new_limit) {
    for (std::atomic<WinceCall*>& c : chunks) free(c.load());
    limit = new_limit;
    mask = limit != 0 && (limit & (limit - 1)) == 0 ? limit - 1 : 0;
    made_low = 0;
    made_high = 0;
    chunks = std::vector<std::atomic<WinceCall*>>((limit + kChunkCalls - 1) / kChunkCalls);
  }
  uint64_t Made() const {
    return uint64_t{made_high.load(std::memory_order_acquire)} << 32 | made_low.load(std::memory_order_acquire);
  }
  size_t Count() const { return static_cast<size_t>(Made() < limit ? Made() : limit); }
  uint64_t Dropped() const { return dropped_before + (Made() > limit ? Made() - limit : 0); }
  // The index-th kept call, oldest first; index < Count(). A call counts from the moment it
  // takes its place, and its entry follows a few instructions later, maybe on another thread:
  // a place of the ring's first lap is waited for until its name is written (the name goes
  // last). A place whose chunk could not be made reads as no call (name null).
  WinceCall At(size_t index) const {
    size_t first = Made() > limit ? static_cast<size_t>(Made() % limit) : 0;
    size_t slot = (first + index) % limit;
    const WinceCall* chunk = chunks[slot / kChunkCalls].load(std::memory_order_acquire);
    if (chunk == nullptr) return WinceCall{nullptr, {0, 0, 0, 0}, 0};
    const WinceCall& place = chunk[slot % kChunkCalls];
    for (int tries = 0; NameOf(place) == nullptr && tries < kNameWaitTries; ++tries) sched_yield();
    WinceCall call = place;
    call.name = NameOf(place);
    return call;
  }
  void Keep(const WinceCall& entry) {
    uint32_t low = made_low.fetch_add(1, std::memory_order_relaxed);
    if (low == UINT32_MAX) made_high.fetch_add(1, std::memory_order_relaxed);
    if (limit == 0) return;
    size_t slot = mask != 0 || limit == 1
                      ? static_cast<size_t>(low & mask)
                      : static_cast<size_t>((uint64_t{made_high.load(std::memory_order_relaxed)} << 32 | low) % limit);
    std::atomic<WinceCall*>& chunk = chunks[slot / kChunkCalls];
    // Only written through here: the call's entry needs no order with the chunk's making.
    WinceCall* calls_here = chunk.load(std::memory_order_relaxed);
    if (calls_here == nullptr) {
      WinceCall* fresh = static_cast<WinceCall*>(calloc(kChunkCalls, sizeof(WinceCall)));
      if (fresh == nullptr) return;  // no memory: the call's place stays empty
      if (chunk.compare_exchange_strong(calls_here, fresh, std::memory_order_acq_rel)) calls_here = fresh;
      else free(fresh);
    }
    WinceCall& place = calls_here[slot % kChunkCalls];
    for (int i = 0; i < 4; ++i) place.args[i] = entry.args[i];
    place.count = entry.count;
    // The name last: a reader of the first lap takes a named place as written. Stores keep
    // their order on the hosts the stand-in runs on (x86, and qemu-arm over it); the fence
    // keeps the compiler from moving them, at no cost to a call.
    std::atomic_signal_fence(std::memory_order_release);
    __atomic_store_n(&place.name, entry.name, __ATOMIC_RELAXED);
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

bool CallFailsRecorded(const char* name, std::initializer_list<uint32_t> args) {
  WinceCall entry{name, {0, 0, 0, 0}, 0};
  for (uint32_t a : args) {
    if (entry.count == 4) break;
    entry.args[entry.count++] = a;
  }
  if (calls_only_kept.load(std::memory_order_relaxed)) {
    calls.ring.Keep(entry);
    return false;
  }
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

int WinceCallCount() {
  pthread_mutex_lock(&calls.lock);
  int n = static_cast<int>(calls.ring.Count());
  pthread_mutex_unlock(&calls.lock);
  return n;
}

WinceCall WinceCallAt(int index) {
  pthread_mutex_lock(&calls.lock);
  WinceCall entry = index >= 0 && static_cast<size_t>(index) < calls.ring.Count()
                        ? calls.ring.At(static_cast<size_t>(index)) : WinceCall{nullptr, {}, 0};
  pthread_mutex_unlock(&calls.lock);
  return entry;
}

int WinceCallsOf(const char* name) {
  pthread_mutex_lock(&calls.lock);
  int n = 0;
  for (size_t i = 0; i < calls.ring.Count(); ++i) {
    const WinceCall c = calls.ring.At(i);
    n += c.name != nullptr && strcmp(c.name, name) == 0;
  }
  pthread_mutex_unlock(&calls.lock);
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
  pthread_mutex_lock(&calls.lock);
  // The newest of the kept calls that the new limit holds go to a ring laid out anew.
  std::vector<WinceCall> kept;
  size_t count = calls.ring.Count();
  for (size_t i = count > limit ? count - limit : 0; i < count; ++i) kept.push_back(calls.ring.At(i));
  uint64_t dropped = calls.ring.Dropped() + (count - kept.size());
  calls.ring.LayOut(limit);
  for (const WinceCall& c : kept) calls.ring.Keep(c);
  calls.ring.dropped_before = dropped;
  pthread_mutex_unlock(&calls.lock);
}

uint64_t WinceCallsDropped() {
  pthread_mutex_lock(&calls.lock);
  uint64_t n = calls.ring.Dropped();
  pthread_mutex_unlock(&calls.lock);
  return n;
}

bool WinceCallLogSave(const char* path) {
  ::FILE* out = ::fopen(path, "w");
  if (out == nullptr) return false;
  pthread_mutex_lock(&calls.lock);
  uint64_t dropped = calls.ring.Dropped();
  if (dropped > 0) fprintf(out, "# %llu earlier calls dropped\n", static_cast<unsigned long long>(dropped));
  for (size_t i = 0; i < calls.ring.Count(); ++i) {
    const WinceCall c = calls.ring.At(i);
    if (c.name != nullptr) WriteCall(out, c);
  }
  pthread_mutex_unlock(&calls.lock);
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
  pthread_mutex_lock(&calls.lock);
  calls.ring.LayOut(kWinceCallLogDefaultLimit);
  calls.ring.dropped_before = 0;
  calls.rules.clear();
  calls.keep = true;
  QuietSet();
  pthread_mutex_unlock(&calls.lock);
  wince_hooks = WinceHooks{};
  SetLastError(ERROR_SUCCESS);
}

}  // namespace wce
