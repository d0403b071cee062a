// OutputDebugStringW goes into a capture the tests (and the program's start) read.

#include <pthread.h>

#include <string>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Appends debug text to one in-memory buffer under a lock, then hands the whole text to the echo,
// even the part the full buffer had no room for. Readers copy the buffer out without emptying it;
// DebugReset empties it and turns the echo off.
enum : size_t { kCaptureLimit = 1u << 20 };  // units; later text is dropped

struct DebugState {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  std::u16string captured;
};
DebugState debug;

}  // namespace

void OutputDebugStringW(LPCWSTR text) {
  CallFails("OutputDebugStringW");
  if (text == nullptr) return;
  SystemDebugOutput(text);
}

void SystemDebugOutput(const std::u16string& text) {
  pthread_mutex_lock(&debug.lock);
  // Cannot wrap: every append is cut to the room left, so the size stays within the limit.
  size_t room = kCaptureLimit - debug.captured.size();
  std::u16string_view t(text);
  debug.captured.append(t.substr(0, t.size() < room ? t.size() : room));
  pthread_mutex_unlock(&debug.lock);
  DebugEchoWrite(text.c_str(), t.size());
}

size_t WinceDebugCaptured(WCHAR* to, size_t capacity) {
  pthread_mutex_lock(&debug.lock);
  size_t n = debug.captured.size();
  if (to != nullptr && capacity > 0) {
    // One unit is kept for the terminator. With 10 units captured and a capacity of 4, 3 are
    // copied and 10 is returned.
    size_t copy = n < capacity - 1 ? n : capacity - 1;
    debug.captured.copy(to, copy);
    to[copy] = 0;
  }
  pthread_mutex_unlock(&debug.lock);
  return n;
}

void WinceDebugClear() {
  pthread_mutex_lock(&debug.lock);
  debug.captured.clear();
  pthread_mutex_unlock(&debug.lock);
}

void DebugReset() {
  WinceDebugClear();
  DebugEchoReset();
}

}  // namespace wce
