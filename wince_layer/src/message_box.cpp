// Message boxes: each one is recorded and answered at once from the test's queue.

#include <deque>
#include <string>
#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Keeps the queued answers, the boxes shown and an optional echo descriptor in one state under the
// layer lock. MessageBoxW copies its arguments into a record, echoes the text if a descriptor is
// set, stores the record and returns the oldest queued answer, or the type's first button when
// none is queued. Nothing waits for a user, so an answer must be queued before the call it is
// meant for.
struct MessageBoxState {
  std::deque<int> answers;
  std::vector<WinceMessageBoxShown> shown;
  int echo_fd = -1;
};
MessageBoxState boxes;

// Null gives the empty string. A longer text loses its tail: capacity 128 keeps 127 units and the
// terminator, so capacity must be at least 1.
void CopyCut(WCHAR* to, size_t capacity, LPCWSTR from) {
  size_t n = 0;
  if (from != nullptr) {
    while (from[n] && n + 1 < capacity) to[n] = from[n], ++n;
  }
  to[n] = 0;
}

int FirstButton(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
  }
}

}  // namespace

void MessageBoxReset() {
  LayerLock();
  boxes = MessageBoxState{};
  LayerUnlock();
}

void WinceMessageBoxEcho(int fd) {
  LayerLock();
  boxes.echo_fd = fd;
  LayerUnlock();
}

void WinceMessageBoxAnswer(int id) {
  LayerLock();
  boxes.answers.push_back(id);
  LayerUnlock();
}

int WinceMessageBoxCount() {
  LayerLock();
  int n = static_cast<int>(boxes.shown.size());
  LayerUnlock();
  return n;
}

WinceMessageBoxShown WinceMessageBoxAt(int index) {
  LayerLock();
  WinceMessageBoxShown s{};
  if (index >= 0 && index < static_cast<int>(boxes.shown.size())) s = boxes.shown[static_cast<size_t>(index)];
  LayerUnlock();
  return s;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  if (CallFails("MessageBoxW", {Arg(owner), type})) return 0;
  if (owner != nullptr && !IsWindow(owner)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  WinceMessageBoxShown s{};
  s.owner = owner;
  s.type = type;
  CopyCut(s.caption, 128, caption);
  CopyCut(s.text, 2048, text);
  // Counted on the uncut text, so it can exceed the 2047 units the record keeps.
  s.text_units = text != nullptr ? wcslen(text) : 0;
  LayerLock();
  int echo_fd = boxes.echo_fd;
  LayerUnlock();
  if (echo_fd >= 0) {
    std::u16string line = u"[" + std::u16string(caption ? caption : u"") + u"] " + std::u16string(text ? text : u"") + u"\n";
    TextEchoWrite(echo_fd, line.data(), line.size());
  }
  LayerLock();
  boxes.shown.push_back(s);
  int answer = FirstButton(type);
  // A queued answer is returned as it is, without a check against the buttons of type.
  if (!boxes.answers.empty()) {
    answer = boxes.answers.front();
    boxes.answers.pop_front();
  }
  LayerUnlock();
  return answer;
}

}  // namespace wce
