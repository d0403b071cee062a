// The ordered call log, "fail the nth call of X with error E", and the per-thread last error.

#include <pthread.h>
#include <string.h>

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
  std::vector<WinceCall> log;
  std::vector<FailRule> rules;
  bool keep = true;  // the log is kept
};
CallState calls;

// Lock held: whether a call has anything to record or fail.
void QuietSet() { calls_quiet.store(!calls.keep && calls.rules.empty(), std::memory_order_release); }

thread_local DWORD last_error = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD error) { last_error = error; }

std::atomic<bool> calls_quiet{false};

bool CallFailsRecorded(const char* name, std::initializer_list<uint32_t> args) {
  WinceCall entry{name, {0, 0, 0, 0}, 0};
  for (uint32_t a : args) {
    if (entry.count == 4) break;
    entry.args[entry.count++] = a;
  }
  DWORD error = ERROR_SUCCESS;
  bool fail = false;
  pthread_mutex_lock(&calls.lock);
  if (calls.keep) calls.log.push_back(entry);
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
                        ? calls.log[static_cast<size_t>(index)] : WinceCall{nullptr, {}, 0};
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

void CallsReset() {
  pthread_mutex_lock(&calls.lock);
  calls.log.clear();
  calls.rules.clear();
  calls.keep = true;
  QuietSet();
  pthread_mutex_unlock(&calls.lock);
  SetLastError(ERROR_SUCCESS);
}

}  // namespace wce
