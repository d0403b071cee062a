// Per-thread message queues. A thread's GetMessageW or PeekMessageW first runs the messages
// other threads sent it, then answers its posted messages in order, then WM_QUIT, then the
// WM_PAINT of a window with something to paint, then a due WM_TIMER (paint and timer messages
// are made when asked for, so they come last). A sender waits for its answer, running the
// messages sent to it meanwhile; SendMessageTimeout gives up by the clock. A message wakes only
// the thread it is for.

#include <algorithm>

#include "device_share.h"
#include "layer_internal.h"
#include "windows_internal.h"

namespace wce {
namespace {

enum { kQueueLimit = 10000 };
enum : DWORD { ERROR_NOT_ENOUGH_QUOTA = 1816, ERROR_INVALID_THREAD_ID = 1444 };
enum { kNoMessage = 2 };

bool InRange(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// What another program asked of a window of this thread, run here as the thread's own call.
void RunAsked(const SentMessage* s) {
  switch (static_cast<DeviceAsk>(s->device_ask)) {
    case DeviceAsk::Show: ShowInternal(s->window, static_cast<int>(s->wparam)); break;
    case DeviceAsk::Foreground: ForegroundInternal(s->window); break;
    default: {
      bool there = WindowOf(s->window) != nullptr;
      LRESULT r = there ? CallProcedure(s->window, s->message, s->wparam, s->lparam) : 0;
      DeviceSendAnswer(s, r, there);
    }
  }
}

// Runs every message sent to this thread, each with the lock released; true when one ran.
bool RunSent(ThreadRecord* t) {
  bool ran = false;
  while (!t->sent.empty()) {
    SentMessage* s = t->sent.front();
    t->sent.pop_front();
    ran = true;
    if (s->device_ask != 0) {
      RunAsked(s);
      delete s;
      continue;
    }
    LRESULT r = CallProcedure(s->window, s->message, s->wparam, s->lparam);
    if (s->notify || s->abandoned) {
      delete s;
      continue;
    }
    s->result = r;
    s->done = true;
    LayerWakeThread(s->sender);
  }
  return ran;
}

Timer* DueTimer(ThreadRecord* t, HWND filter, UINT first, UINT last, uint64_t now, uint64_t* next) {
  Timer* due = nullptr;
  *next = kForever;
  if (!InRange(WM_TIMER, first, last)) return nullptr;
  for (Timer& timer : t->timers) {
    if (filter != nullptr && timer.window != filter) continue;
    if (timer.due_us <= now && (due == nullptr || timer.due_us < due->due_us)) due = &timer;
    if (timer.due_us < *next) *next = timer.due_us;
  }
  return due;
}

// 1 a message, 0 WM_QUIT, -1 a bad filter, kNoMessage none (when not waiting). Lock held.
int Fetch(MSG* msg, HWND filter, UINT first, UINT last, bool remove, bool wait) {
  ThreadRecord* t = ThisThread();
  if (filter != nullptr && WindowThread(filter) != t->id) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  for (;;) {
    uint64_t media_next = MediaGraphsDue();
    if (!t->sent.empty()) RunSent(t);
    for (size_t i = 0, n = t->posted.size(); i < n; ++i) {
      const MSG& m = t->posted.at(i);
      if ((filter != nullptr && m.hwnd != filter) || !InRange(m.message, first, last)) continue;
      *msg = m;
      if (remove) t->posted.erase(i);  // m goes with it
      return msg->message == WM_QUIT ? 0 : 1;
    }
    if (t->quit) {  // WM_QUIT passes every filter
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(t->quit_code), 0, ClockTickCount(), {0, 0}};
      if (remove) t->quit = false;
      return 0;
    }
    if (t->paints_due > 0 && InRange(WM_PAINT, first, last)) {
      if (HWND painted = PaintDue(t, filter, remove)) {
        *msg = MSG{painted, WM_PAINT, 0, 0, ClockTickCount(), {0, 0}};
        return 1;
      }
    }
    // The clock is read only for a thread that has timers.
    uint64_t now = t->timers.empty() ? 0 : ClockNowUs(), next;
    if (Timer* due = DueTimer(t, filter, first, last, now, &next)) {
      *msg = MSG{due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->callback),
                 ClockTickCount(), {0, 0}};
      if (remove) due->due_us = now + due->elapse_us;
      return 1;
    }
    uintptr_t here = reinterpret_cast<uintptr_t>(&here);
    // Code on a stack of the program's own waits: from that stack, or from the thread's own
    // while such a stack is there (its calls into the system switch back to the thread's).
    if ((t->stack_high != 0 && (here < t->stack_low || here >= t->stack_high)) || MemoryStackReserved())
      ++t->idle_fetches_off_stack;
    if (!wait) return kNoMessage;
    LayerWait(next < media_next ? next : media_next);
  }
}

BOOL Post(ThreadRecord* t, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (t->posted.size() >= kQueueLimit) return SetLastError(ERROR_NOT_ENOUGH_QUOTA), FALSE;
  // The clock is read once per batch: a message that joins a waiting one takes its time (the
  // receiver has not looked since), so a burst of posts costs one reading.
  DWORD time = t->posted.empty() ? ClockTickCount() : t->posted.back().time;
  t->posted.push_back(MSG{window, message, wparam, lparam, time, {0, 0}});
  LayerWakeThread(t);
  return TRUE;
}

// Another program's window's text, copied across as the system copies its text messages.
// False for every other message: those travel with their two words as they are.
bool TextAway(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result, bool* ok) {
  if (message != WM_GETTEXT && message != WM_GETTEXTLENGTH && message != WM_SETTEXT) return false;
  DeviceWindowFacts facts;
  *result = 0;
  if (!DeviceWindowFactsOf(window, &facts)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), true;
  if (message == WM_SETTEXT) return SetLastError(ERROR_ACCESS_DENIED), true;  // its program names it
  *ok = true;
  if (message == WM_GETTEXTLENGTH) {
    *result = static_cast<LRESULT>(facts.title.size());
  } else if (wparam > 0 && lparam != 0) {
    size_t n = std::min(facts.title.size(), static_cast<size_t>(wparam - 1));
    WCHAR* to = reinterpret_cast<WCHAR*>(lparam);
    facts.title.copy(to, n);
    to[n] = 0;
    *result = static_cast<LRESULT>(n);
  }
  return true;
}

// Lock held. ok: the window answered (false with the error set).
LRESULT Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT flags, DWORD timeout,
             bool* ok) {
  *ok = false;
  Window* w = WindowOf(window);
  bool away = w == nullptr && DeviceWindowForm(window);
  LRESULT text;
  if (away && TextAway(window, message, wparam, lparam, &text, ok)) return text;
  if (w == nullptr && !away) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  ThreadRecord* self = ThisThread();
  if (!away && w->thread == self->id) {
    *ok = true;
    return CallProcedure(window, message, wparam, lparam);
  }
  ThreadRecord* target = away ? nullptr : ThreadById(w->thread);
  if (!away && target == nullptr) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  SentMessage* s = new SentMessage{window, message, wparam, lparam, 0, false, false, false, false, self};
  if (away) {
    if (!DeviceSendStart(s)) return delete s, 0;
  } else {
    target->sent.push_back(s);
    LayerWakeThread(target);
  }
  uint64_t deadline = ClockDeadline(timeout);
  for (;;) {
    if (s->done) {
      LRESULT r = s->result;
      *ok = !s->failed;
      delete s;
      if (!*ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return r;
    }
    if ((flags & SMTO_BLOCK) == 0 && RunSent(self)) continue;
    if (!LayerWait(deadline) && !s->done) {
      if (away) {
        DeviceSendDrop(s);  // its answer, should it come, finds no one
        delete s;
      } else {
        s->abandoned = true;  // the receiver still runs it, later, and drops the answer
      }
      return SetLastError(ERROR_TIMEOUT), 0;
    }
  }
}

bool IsCharacterKey(WPARAM key) {
  return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || key == 0x20 || key == 0x0D ||
         key == 0x08 || key == 0x1B;
}

}  // namespace

BOOL PostLocked(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  ThreadRecord* t = ThreadById(WindowThread(window));
  return t == nullptr ? (SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE) : Post(t, window, message, wparam, lparam);
}

void PostFromSystem(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  ThreadRecord* t = ThreadById(WindowThread(window));
  if (t != nullptr) Post(t, window, message, wparam, lparam);
}

void NotifyWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* w = WindowOf(window);
  if (w == nullptr) return;
  if (w->thread == ThisThread()->id) {
    CallProcedure(window, message, wparam, lparam);
    return;
  }
  ThreadRecord* target = ThreadById(w->thread);
  if (target == nullptr) return;
  target->sent.push_back(new SentMessage{window, message, wparam, lparam, 0, false, false, false, true, nullptr});
  LayerWakeThread(target);
}

bool NotifyPost(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  ThreadRecord* t = ThreadById(WindowThread(window));
  return t != nullptr && Post(t, window, message, wparam, lparam) != FALSE;
}

void QueueThreadGone(ThreadRecord* t) {
  std::deque<SentMessage*> sent;
  sent.swap(t->sent);  // an answer to another program may give up the lock meanwhile
  for (SentMessage* s : sent) {
    if (s->device_ask != 0) {
      if (static_cast<DeviceAsk>(s->device_ask) == DeviceAsk::Send) DeviceSendAnswer(s, 0, false);
      delete s;
    } else if (s->notify || s->abandoned) {
      delete s;
    } else {
      s->failed = true;
      s->done = true;
    }
  }
  t->posted.clear();
  t->timers.clear();
  t->paints_due = 0;
  LayerChanged();
}

void TimersOfWindowGone(HWND window) {
  for (ThreadRecord* t : ThreadRecords()) {
    for (size_t i = t->timers.size(); i-- > 0;) {
      if (t->timers[i].window == window) t->timers.erase(t->timers.begin() + static_cast<long>(i));
    }
  }
}

void MessagesReset() {
  LayerLock();
  for (ThreadRecord* t : ThreadRecords()) {
    QueueThreadGone(t);
    t->quit = false;
  }
  LayerUnlock();
}

// ---- The API ---------------------------------------------------------------------------------
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (CallFails("SendMessageW", {Arg(window), message, static_cast<uint32_t>(wparam), static_cast<uint32_t>(lparam)})) return 0;
  LayerLock();
  bool ok;
  LRESULT r = Send(window, message, wparam, lparam, SMTO_NORMAL, INFINITE, &ok);
  LayerUnlock();
  return r;
}

LRESULT SendMessageTimeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                           UINT flags, UINT timeout, DWORD_PTR* result) {
  if (CallFails("SendMessageTimeout", {Arg(window), message, flags, timeout})) return 0;
  LayerLock();
  bool ok;
  LRESULT r = Send(window, message, wparam, lparam, flags, timeout, &ok);
  LayerUnlock();
  if (ok && result != nullptr) *result = static_cast<DWORD_PTR>(r);
  return ok ? 1 : 0;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (CallFails("PostMessageW", {Arg(window), message, static_cast<uint32_t>(wparam), static_cast<uint32_t>(lparam)})) return FALSE;
  LayerLock();
  Window* w = window == nullptr ? nullptr : WindowOf(window);
  ThreadRecord* t = window == nullptr ? ThisThread() : w != nullptr ? w->queue : nullptr;
  BOOL ok = t != nullptr                     ? Post(t, window, message, wparam, lparam)
            : DeviceWindowForm(window)       ? (DeviceWindowAsk(window, DeviceAsk::Post, message, wparam, lparam) ? TRUE : FALSE)
                                             : (SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE);
  LayerUnlock();
  return ok;
}

BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  if (CallFails("PostThreadMessageW", {thread_id, message})) return FALSE;
  LayerLock();
  ThreadRecord* t = ThreadById(thread_id);
  BOOL ok = t == nullptr ? (SetLastError(ERROR_INVALID_THREAD_ID), FALSE)
                         : Post(t, nullptr, message, wparam, lparam);
  LayerUnlock();
  return ok;
}

void PostQuitMessage(int exit_code) {
  CallFails("PostQuitMessage", {static_cast<uint32_t>(exit_code)});
  LayerLock();
  ThreadRecord* t = ThisThread();
  t->quit = true;
  t->quit_code = exit_code;
  LayerChanged();
  LayerUnlock();
}

BOOL GetMessageW(MSG* msg, HWND window, UINT first, UINT last) {
  if (CallFails("GetMessageW", {Arg(window), first, last})) return -1;
  LayerLock();
  int r = Fetch(msg, window, first, last, true, true);
  LayerUnlock();
  return r;
}

BOOL PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  if (CallFails("PeekMessageW", {Arg(window), first, last, remove})) return FALSE;
  LayerLock();
  int r = Fetch(msg, window, first, last, (remove & PM_REMOVE) != 0, false);
  LayerUnlock();
  return r == 1 || r == 0 ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (CallFails("TranslateMessage", {msg != nullptr ? msg->message : 0})) return FALSE;
  if (msg == nullptr || msg->message != WM_KEYDOWN) return FALSE;
  if (!IsCharacterKey(msg->wParam)) return TRUE;
  // Without a shift state every letter is its small form.
  WPARAM c = msg->wParam >= 'A' && msg->wParam <= 'Z' ? msg->wParam + 0x20 : msg->wParam;
  LayerLock();
  ThreadRecord* t = ThisThread();
  Post(t, msg->hwnd, WM_CHAR, c, msg->lParam);
  LayerUnlock();
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (CallFails("DispatchMessageW", {msg != nullptr ? msg->message : 0})) return 0;
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, static_cast<UINT>(msg->wParam), msg->time);
    return 0;
  }
  // One look under the lock; the procedure runs without it.
  LayerLock();
  Window* w = WindowOf(msg->hwnd);
  WNDPROC proc = w != nullptr && w->thread == ThisThread()->id ? w->proc : nullptr;
  LayerUnlock();
  LRESULT r = proc != nullptr ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
  KeyMessageDispatched(*msg);
  return r;
}

UINT SetTimer(HWND window, UINT id, UINT elapse, TIMERPROC callback) {
  if (CallFails("SetTimer", {Arg(window), id, elapse})) return 0;
  LayerLock();
  ThreadRecord* t = ThisThread();
  if (window != nullptr && WindowThread(window) != t->id) {
    LayerUnlock();
    return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  }
  if (window == nullptr) {  // a thread timer: its id is chosen here
    for (id = 1;; ++id) {
      bool taken = false;
      for (const Timer& timer : t->timers) taken |= timer.window == nullptr && timer.id == id;
      if (!taken) break;
    }
  }
  uint64_t elapse_us = uint64_t{elapse} * 1000u;
  Timer fresh{window, id, elapse_us, ClockNowUs() + elapse_us, callback};
  bool replaced = false;
  for (Timer& timer : t->timers) {
    if (timer.window == window && timer.id == id) timer = fresh, replaced = true;
  }
  if (!replaced) t->timers.push_back(fresh);
  LayerChanged();
  LayerUnlock();
  return window == nullptr ? id : (id != 0 ? id : 1);
}

BOOL KillTimer(HWND window, UINT id) {
  if (CallFails("KillTimer", {Arg(window), id})) return FALSE;
  LayerLock();
  ThreadRecord* t = ThisThread();
  bool found = false;
  for (size_t i = 0; i < t->timers.size(); ++i) {
    if (t->timers[i].window == window && t->timers[i].id == id) {
      t->timers.erase(t->timers.begin() + static_cast<long>(i));
      found = true;
      break;
    }
  }
  LayerUnlock();
  if (!found) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return TRUE;
}

}  // namespace wce
