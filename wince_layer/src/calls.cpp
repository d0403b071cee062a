// The ordered call log (the last calls kept in a ring, or every call streamed to a file as it
// comes), "fail the nth call of X with error E", the test's hooks and the per-thread last error.

#include <pthread.h>
#include <stdio.h>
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

struct CallState {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;  // apart from the layer lock: calls log first
  // The kept calls: a ring of at most limit entries, the oldest at first once it is full.
  std::vector<WinceCall> log;
  size_t first = 0;
  size_t limit = kWinceCallLogDefaultLimit;
  uint64_t dropped = 0;
  ::FILE* stream = nullptr;  // every call also goes here as it comes
  std::vector<FailRule> rules;
  bool keep = true;  // the log is kept
};
CallState calls;

// Lock held: whether a call has anything to record, stream or fail.
void QuietSet() {
  calls_quiet.store(!calls.keep && calls.stream == nullptr && calls.rules.empty(), std::memory_order_release);
}

void WriteCall(::FILE* out, const WinceCall& call) {
  fputs(call.name, out);
  for (int a = 0; a < call.count; ++a) fprintf(out, " %x", call.args[a]);
  fputc('\n', out);
}

// Lock held.
void Keep(const WinceCall& entry) {
  if (calls.limit == 0) {
    ++calls.dropped;
  } else if (calls.log.size() < calls.limit) {
    calls.log.push_back(entry);
  } else {
    calls.log[calls.first] = entry;
    calls.first = (calls.first + 1) % calls.log.size();
    ++calls.dropped;
  }
}

// Lock held: the kept calls oldest first, the ring straightened.
void Straighten() {
  std::rotate(calls.log.begin(), calls.log.begin() + static_cast<long>(calls.first), calls.log.end());
  calls.first = 0;
}

const WinceCall& KeptAt(size_t index) { return calls.log[(calls.first + index) % calls.log.size()]; }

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
  DWORD error = ERROR_SUCCESS;
  bool fail = false;
  pthread_mutex_lock(&calls.lock);
  if (calls.keep) Keep(entry);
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
  int n = static_cast<int>(calls.log.size());
  pthread_mutex_unlock(&calls.lock);
  return n;
}

WinceCall WinceCallAt(int index) {
  pthread_mutex_lock(&calls.lock);
  WinceCall entry = index >= 0 && index < static_cast<int>(calls.log.size())
                        ? KeptAt(static_cast<size_t>(index)) : WinceCall{nullptr, {}, 0};
  pthread_mutex_unlock(&calls.lock);
  return entry;
}

int WinceCallsOf(const char* name) {
  pthread_mutex_lock(&calls.lock);
  int n = 0;
  for (const WinceCall& c : calls.log) n += strcmp(c.name, name) == 0;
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
  Straighten();
  if (calls.log.size() > limit) {
    calls.dropped += calls.log.size() - limit;
    calls.log.erase(calls.log.begin(), calls.log.end() - static_cast<long>(limit));
  }
  calls.log.shrink_to_fit();
  calls.limit = limit;
  pthread_mutex_unlock(&calls.lock);
}

uint64_t WinceCallsDropped() {
  pthread_mutex_lock(&calls.lock);
  uint64_t n = calls.dropped;
  pthread_mutex_unlock(&calls.lock);
  return n;
}

bool WinceCallLogSave(const char* path) {
  ::FILE* out = ::fopen(path, "w");
  if (out == nullptr) return false;
  pthread_mutex_lock(&calls.lock);
  if (calls.dropped > 0) fprintf(out, "# %llu earlier calls dropped\n", static_cast<unsigned long long>(calls.dropped));
  for (size_t i = 0; i < calls.log.size(); ++i) WriteCall(out, KeptAt(i));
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
  calls.log.clear();
  calls.first = 0;
  calls.dropped = 0;
  calls.limit = kWinceCallLogDefaultLimit;
  calls.rules.clear();
  calls.keep = true;
  QuietSet();
  pthread_mutex_unlock(&calls.lock);
  wince_hooks = WinceHooks{};
  SetLastError(ERROR_SUCCESS);
}

}  // namespace wce
