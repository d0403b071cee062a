// Per-thread queues: sent messages run inside the receiver's GetMessageW or PeekMessageW,
// posted ones come in order, WM_QUIT after them, WM_TIMER last; SendMessageTimeout gives up
// by the layer's clock.

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "../support/wait_until.h"
#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// Windows made here share one procedure that logs the thread, message and wParam of what reaches
// it, and gives fixed answers the tests can recognise. Helper threads own windows or send to them,
// and events decide when they start pumping. Tests about time hold the layer's clock, wait until
// the expected thread is blocked, and only then advance the clock or signal. Results kept in a
// helper's plain fields are read after that thread has signalled or ended.
constexpr UINT kSent = WM_USER + 1, kPosted = WM_USER + 2, kAsk = 0x8F01;

struct Entry {
  DWORD thread;
  UINT message;
  WPARAM wparam;
};
// Window procedures run on whichever thread owns the window, so entries can be added from several
// threads and both the append and the copy take this lock.
std::mutex log_lock;
std::vector<Entry> proc_log;

// Creation and destruction are left out so the log holds only what a test sent or posted. The
// answer to kSent depends on its wParam, 21 giving 42, which shows that the reply belongs to that
// very message.
LRESULT Logger(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CREATE || m == WM_DESTROY) return 0;
  std::lock_guard<std::mutex> g(log_lock);
  proc_log.push_back(Entry{GetCurrentThreadId(), m, wp});
  return m == kAsk ? 0x1234 : m == kSent ? static_cast<LRESULT>(wp * 2) : 0;
}

// Copies the ids out under the lock so the caller can compare them without holding it. The mutex
// is not recursive, so this must not be called while log_lock is held.
std::vector<UINT> Messages() {
  std::lock_guard<std::mutex> g(log_lock);
  std::vector<UINT> out;
  for (const Entry& e : proc_log) out.push_back(e.message);
  return out;
}

class MessagesTest : public WinceTest {
 protected:
  void SetUp() override {
    WinceTest::SetUp();
    // The log is a global that outlives a test, so entries left by the previous one are dropped
    // here.
    proc_log.clear();
    WNDCLASSW c{};
    c.lpfnWndProc = Logger;
    c.lpszClassName = u"n7qTestClass";
    ASSERT_NE(RegisterClassW(&c), 0);
  }
};

// A window belongs to the thread that creates it, so the thread calling this decides whose queue
// gets the window's messages.
HWND Make() {
  return CreateWindowExW(0, u"n7qTestClass", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// A window on a thread of its own that pumps only once told to.
struct Receiver {
  HWND window = nullptr;
  DWORD thread = 0;
  // Both events are manual-reset: once set they stay set, so it does not matter whether the waiter
  // arrives before or after the signal, and setting go twice is harmless.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<UINT> fetched;  // what GetMessageW answered, in order
  HANDLE handle = nullptr;

  // The window, thread id and first post are all in place before ready is set, because Start
  // returns on that event and its caller then uses them. Waiting on go does not pump, so anything
  // sent meanwhile stays pending.
  static DWORD Main(LPVOID p) {
    Receiver* r = static_cast<Receiver*>(p);
    r->window = Make();
    r->thread = GetCurrentThreadId();
    PostMessageW(r->window, kPosted, 1, 0);  // queued before anything is sent
    SetEvent(r->ready);
    WaitForSingleObject(r->go, INFINITE);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      r->fetched.push_back(msg.message);
      DispatchMessageW(&msg);
    }
    // The message that ended the loop is recorded too, so a normal run has WM_QUIT as its last
    // entry.
    r->fetched.push_back(msg.message);
    return 0;
  }
  void Start() {
    handle = CreateThread(nullptr, 0, Main, this, 0, nullptr);
    WaitForSingleObject(ready, INFINITE);
  }
  // Call once, after Start. WM_QUIT is fetched after the messages already posted, so the pump
  // empties its queue before it ends. The thread is joined before the handles are closed, and
  // fetched may be read from then on.
  void Finish() {
    SetEvent(go);
    PostThreadMessageW(thread, WM_QUIT, 0, 0);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    CloseHandle(ready);
    CloseHandle(go);
  }
};

// Logs like the shared procedure but drops its answer and returns the default one, since WM_CLOSE
// destroys the window only through DefWindowProcW.
LRESULT Quitter(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DESTROY) PostQuitMessage(5);
  Logger(w, m, wp, lp);
  return DefWindowProcW(w, m, wp, lp);
}

struct Sender {
  HWND window;
  UINT timeout;
  // Neither the 1 of an answered send nor the 0 of a failed one, so a send that has not returned
  // can be told apart.
  LRESULT ok = -7;
  DWORD_PTR result = 0;
  DWORD error = 0;
  static DWORD Main(LPVOID p) {
    Sender* s = static_cast<Sender*>(p);
    s->ok = SendMessageTimeout(s->window, kSent, 21, 0, SMTO_NORMAL, s->timeout, &s->result);
    // The last error is kept per thread, so it has to be read here on the sending thread and
    // carried back in the struct.
    s->error = GetLastError();
    return 0;
  }
};

TEST_F(MessagesTest, PostedMessagesComeInOrderThenQuitThenTimers) {
  WinceClockHold();
  HWND w = Make();
  ASSERT_NE(SetTimer(w, 9, 10, nullptr), 0u);
  WinceClockAdvance(10);  // the timer is due before anything is posted
  PostMessageW(w, kPosted, 1, 0);
  PostMessageW(w, kPosted, 2, 0);
  PostQuitMessage(3);
  MSG msg;
  std::vector<std::pair<UINT, WPARAM>> got;
  // The timer came due first yet is fetched last: posts 1 and 2, then the quit with its code 3,
  // then timer 9. Only the WM_QUIT fetch returns 0.
  for (int i = 0; i < 4; ++i) {
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    got.emplace_back(msg.message, msg.wParam);
    EXPECT_EQ(r, msg.message == WM_QUIT ? 0 : 1);
  }
  std::vector<std::pair<UINT, WPARAM>> want{{kPosted, 1}, {kPosted, 2}, {WM_QUIT, 3}, {WM_TIMER, 9}};
  EXPECT_EQ(got, want);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "the timer fired once and is not due";
  WinceClockAdvance(10);
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, UINT{WM_TIMER});
  // The due timer was only looked at, not removed. Killing it also withdraws that pending
  // WM_TIMER, and a second kill finds nothing.
  EXPECT_TRUE(KillTimer(w, 9));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(KillTimer(w, 9));
}

TEST_F(MessagesTest, FiltersPickTheirMessagesAndRefuseForeignWindows) {
  HWND a = Make(), b = Make();
  PostMessageW(a, kPosted, 1, 0);
  PostMessageW(b, kSent, 2, 0);
  MSG msg;
  // The window filter skips the older post to the other window, so wParam 2 comes out first. The
  // next fetch filters by a message range of one value instead.
  ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, kPosted, kPosted, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  Receiver r;
  r.Start();
  EXPECT_EQ(GetMessageW(&msg, r.window, 0, 0), -1) << "another thread's window";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  r.Finish();
}

TEST_F(MessagesTest, AThreadTimerGoesToItsThreadWithItsCallback) {
  WinceClockHold();
  static int calls;
  // The callback captures nothing, as a plain function pointer requires, so it counts in a static,
  // which is reset here in case the test runs more than once in a process.
  calls = 0;
  UINT id = SetTimer(nullptr, 0, 5, [](HWND, UINT m, UINT, DWORD) { calls += m == WM_TIMER; });
  ASSERT_NE(id, 0u);
  WinceClockAdvance(5);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, WPARAM{id});
  // With no window to receive it, dispatching the timer message is what runs the callback.
  DispatchMessageW(&msg);
  EXPECT_EQ(calls, 1);
  EXPECT_NE(SetTimer(nullptr, 0, 5, nullptr), id) << "thread timers get ids of their own";
}

TEST_F(MessagesTest, SentMessagesRunInsideTheReceiversGetMessageBeforeItsPosts) {
  WinceClockHold();
  Receiver r;
  r.Start();
  Sender s{r.window, 10000};
  HANDLE t = CreateThread(nullptr, 0, Sender::Main, &s, 0, nullptr);
  // Without this wait the empty log below could merely mean that the sender had not started yet.
  // The clock is held, so its 10000 ms cannot run out meanwhile.
  AwaitWaiters(1);  // the send waits: the receiver has not pumped
  EXPECT_TRUE(Messages().empty());
  SetEvent(r.go);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(s.ok, 1);
  EXPECT_EQ(s.result, DWORD_PTR{42});
  r.Finish();
  std::vector<UINT> order = Messages();
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], kSent) << "the sent message runs before the posted one is answered";
  EXPECT_EQ(order[1], kPosted);
  std::lock_guard<std::mutex> g(log_lock);
  EXPECT_EQ(proc_log[0].thread, r.thread) << "on the receiver's thread";
  EXPECT_EQ(r.fetched[0], kPosted) << "GetMessageW never hands out a sent message";
}

TEST_F(MessagesTest, PeekMessageRunsSentMessagesToo) {
  WinceClockHold();
  struct Peeker {
    HWND window = nullptr;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Starts true and is ANDed with the negated result of each peek, so a single message handed
    // out makes it false for good.
    BOOL peeked = TRUE;
    static DWORD Main(LPVOID p) {
      Peeker* k = static_cast<Peeker*>(p);
      k->window = Make();
      SetEvent(k->ready);
      MSG msg;
      while (WaitForSingleObject(k->stop, 0) == WAIT_TIMEOUT) k->peeked &= !PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
      DestroyWindow(k->window);
      return 0;
    }
  } k;
  HANDLE kt = CreateThread(nullptr, 0, Peeker::Main, &k, 0, nullptr);
  WaitForSingleObject(k.ready, INFINITE);
  EXPECT_EQ(SendMessageW(k.window, kSent, 5, 0), 10);
  SetEvent(k.stop);
  WaitForSingleObject(kt, INFINITE);
  CloseHandle(kt);
  EXPECT_TRUE(k.peeked) << "PeekMessageW answered the sent message as if posted";
  CloseHandle(k.ready);
  CloseHandle(k.stop);
}

TEST_F(MessagesTest, SendMessageTimeoutToAHungWindowGivesUpAfterItsTime) {
  WinceClockHold();
  Receiver r;
  r.Start();  // never pumps until Finish
  Sender s{r.window, 200};
  HANDLE t = CreateThread(nullptr, 0, Sender::Main, &s, 0, nullptr);
  // The send must already be waiting before the clock moves, or its 200 ms would be counted from
  // the later time. Advancing 199 and then 1 pins the exact moment it gives up.
  AwaitWaiters(1);
  WinceClockAdvance(199);
  EXPECT_EQ(WinceClockWaiters(), 1) << "gave up before 200 ms";
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  WinceClockAdvance(1);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(s.ok, 0);
  EXPECT_EQ(s.error, ERROR_TIMEOUT);
  EXPECT_EQ(s.result, 0u) << "no answer is stored";
  EXPECT_TRUE(Messages().empty());
  r.Finish();  // the message still runs, later, and its answer goes nowhere
  EXPECT_EQ(Messages()[0], kSent);
}

HWND asker_target;
// Answers kSent with whatever the nested send brought back, so the outer sender's result shows
// whether its own thread served kAsk while it waited.
LRESULT Asker(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m != kSent) return DefWindowProcW(w, m, wp, lp);
  DWORD_PTR answer = 0;
  // Back to the thread that is waiting for this very message.
  SendMessageTimeout(asker_target, kAsk, 0, 0, SMTO_NORMAL, 5000, &answer);
  return static_cast<LRESULT>(answer);
}

// This thread sends kSent to the other, whose procedure sends kAsk back here before answering. The
// reply 0x1234 then travels through both sends. If a waiting sender did not run incoming messages,
// each side would wait for the other until a timeout.
TEST_F(MessagesTest, ASenderRunsWhatIsSentToItWhileItWaits) {
  WNDCLASSW c{};
  c.lpfnWndProc = Asker;
  c.lpszClassName = u"n7qAskClass";
  RegisterClassW(&c);
  asker_target = Make();
  struct Other {
    HWND window = nullptr;
    DWORD thread = 0;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    static DWORD Main(LPVOID p) {
      Other* o = static_cast<Other*>(p);
      o->thread = GetCurrentThreadId();
      o->window = CreateWindowExW(0, u"n7qAskClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      SetEvent(o->ready);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      return 0;
    }
  } o;
  HANDLE t = CreateThread(nullptr, 0, Other::Main, &o, 0, nullptr);
  WaitForSingleObject(o.ready, INFINITE);
  DWORD_PTR result = 0;
  EXPECT_EQ(SendMessageTimeout(o.window, kSent, 0, 0, SMTO_NORMAL, 5000, &result), 1);
  EXPECT_EQ(result, DWORD_PTR{0x1234}) << "the message sent back ran here while this thread waited";
  EXPECT_EQ(Messages(), std::vector<UINT>{kAsk});
  DWORD other = 0;
  // The check above expects a single entry, so the last thread seen is the one that ran kAsk.
  for (const Entry& e : proc_log) other = e.thread;
  EXPECT_EQ(other, GetCurrentThreadId());
  PostThreadMessageW(o.thread, WM_QUIT, 0, 0);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  CloseHandle(o.ready);
}

// A long queue read from its front while posts keep coming stays in order, with a filtered
// fetch from its middle among them.
TEST_F(MessagesTest, ALongQueueReadWhileItFillsKeepsItsOrder) {
  HWND w = Make();
  WPARAM next_posted = 0, next_read = 0;
  // A fatal assertion inside these lambdas returns only from the lambda, not from the test. The
  // counters carry on from call to call, so each read expects exactly the next number posted.
  auto post = [&](int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(PostMessageW(w, kPosted, next_posted++, 0));
  };
  auto read = [&](int n) {
    MSG m;
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "message " << next_read;
      ASSERT_EQ(m.wParam, next_read++);
    }
  };
  post(600);
  read(300);
  ASSERT_TRUE(PostMessageW(w, kSent, 99, 0));  // one of another kind, taken out of the middle
  post(100);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, kSent, kSent, PM_REMOVE));
  EXPECT_EQ(m.wParam, 99u);
  // Posts 0 to 599 went in and 0 to 299 came out before the odd message. Those still queued, 300
  // to 699, must now follow without a gap.
  read(400);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  post(3);
  read(3);
}

// A post wakes the thread whose queue it joins and no other waiter; a set event wakes its own.
TEST_F(MessagesTest, AMessageWakesOnlyTheThreadItIsFor) {
  struct Side {
    HWND window = nullptr;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<DWORD> thread{0};
    std::atomic<int> fetched{0};
  } pump, other;
  auto pumpMain = [](LPVOID p) -> DWORD {
    Side* s = static_cast<Side*>(p);
    s->window = Make();
    SetTimer(s->window, 1, 600000, nullptr);  // a timed wait, which the clock counts
    // Stored after the window, so a nonzero id tells the main thread that the window is ready.
    s->thread.store(GetCurrentThreadId());
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) s->fetched.fetch_add(1);
    return 0;
  };
  auto otherMain = [](LPVOID p) -> DWORD {
    Side* s = static_cast<Side*>(p);
    s->thread.store(GetCurrentThreadId());
    return WaitForSingleObject(s->event, 600000);
  };
  HANDLE a = CreateThread(nullptr, 0, pumpMain, &pump, 0, nullptr);
  HANDLE b = CreateThread(nullptr, 0, otherMain, &other, 0, nullptr);
  EXPECT_TRUE(AwaitWaiters(2, "both threads' timed waits"));
  // The counts are taken once both threads are asleep, so wakes from their start-up do not enter
  // the comparison.
  int otherBefore = WinceThreadWakes(other.thread.load());
  int pumpBefore = WinceThreadWakes(pump.thread.load());
  for (int i = 0; i < 20; ++i) {
    PostMessageW(pump.window, kPosted, static_cast<WPARAM>(i), 0);
    for (int n = 0; n < 5000 && pump.fetched.load() <= i; ++n) Sleep(1);  // waits again before the next
  }
  EXPECT_EQ(pump.fetched.load(), 20) << "the pumping thread did not get every post";
  EXPECT_GT(WinceThreadWakes(pump.thread.load()), pumpBefore);
  EXPECT_EQ(WinceThreadWakes(other.thread.load()), otherBefore) << "a post to one queue woke another waiter";
  SetEvent(other.event);
  EXPECT_EQ(WaitForSingleObject(b, 10000), WAIT_OBJECT_0);
  // Starts at a value other than WAIT_OBJECT_0, so a failed query cannot pass for success.
  DWORD code = 1;
  GetExitCodeThread(b, &code);
  EXPECT_EQ(code, WAIT_OBJECT_0) << "the event woke its waiter";
  PostMessageW(pump.window, WM_QUIT, 0, 0);
  EXPECT_EQ(WaitForSingleObject(a, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WinceThreadWakes(0x7FFFFFF0), -1);
  CloseHandle(a), CloseHandle(b), CloseHandle(pump.event), CloseHandle(other.event);
}

// Threads post to one window while its thread takes the messages, in PeekMessageW and
// asleep in GetMessageW by turns, and another thread sends to it meanwhile: the layer's lock
// and waits under contention. Every post arrives once and each poster's in its order, every
// send is answered; a wake-up lost leaves the receiver asleep and a bounded wait fails.
TEST_F(MessagesTest, PostsFromManyThreadsWhileTheReceiverPeeksArriveOnceAndInOrder) {
  constexpr int kPosters = 4, kEach = 1500, kSends = 150;
  struct Shared {
    std::atomic<HWND> window{nullptr};
    std::atomic<DWORD> thread{0};
    std::vector<WPARAM> got;  // the receiver's posted messages, in the order it took them
    std::atomic<int> wrong_answers{0};
    int poster = 0;
  } shared;
  auto receive = [](LPVOID p) -> DWORD {
    Shared* s = static_cast<Shared*>(p);
    s->window.store(Make());
    s->thread.store(GetCurrentThreadId());
    MSG m;
    for (unsigned n = 0;; ++n) {
      // Even rounds may sleep in GetMessageW and odd ones only look. An empty peek or an error
      // starts the next round, while the 0 that GetMessageW returns for WM_QUIT passes on to the
      // check below.
      if (n % 2 ? !PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE) : GetMessageW(&m, nullptr, 0, 0) < 0) continue;
      if (m.message == WM_QUIT) return 0;  // GetMessageW answers it with 0, PeekMessageW with TRUE
      if (m.message == kPosted) s->got.push_back(m.wParam);
    }
  };
  auto post = [](LPVOID p) -> DWORD {
    Shared* s = static_cast<Shared*>(p);
    // Each poster claims its own number, 0 to 3, atomically because all of them start from the
    // same struct.
    WPARAM who = static_cast<WPARAM>(__atomic_fetch_add(&s->poster, 1, __ATOMIC_RELAXED));
    for (int i = 0; i < kEach; ++i) {
      // The poster goes in the high bits and its counter in the low 16, so poster 2's message 5 is
      // 0x20005. The counter stops at 1499 and cannot spill over.
      if (!PostMessageW(s->window.load(), kPosted, who << 16 | static_cast<WPARAM>(i), 0)) return 1;
      if (i % 64 == 0) Sleep(0);  // let the receiver catch up and wait again now and then
    }
    return 0;
  };
  auto send = [](LPVOID p) -> DWORD {
    Shared* s = static_cast<Shared*>(p);
    for (int i = 0; i < kSends; ++i) {
      if (SendMessageW(s->window.load(), kSent, static_cast<WPARAM>(i), 0) != static_cast<LRESULT>(2 * i)) {
        s->wrong_answers.fetch_add(1);
      }
    }
    return 0;
  };
  HANDLE receiver = CreateThread(nullptr, 0, receive, &shared, 0, nullptr);
  WaitUntil("the receiver's window", [&] { return shared.thread.load() != 0; });
  std::vector<HANDLE> others;
  for (int i = 0; i < kPosters; ++i) others.push_back(CreateThread(nullptr, 0, post, &shared, 0, nullptr));
  others.push_back(CreateThread(nullptr, 0, send, &shared, 0, nullptr));
  for (size_t i = 0; i < others.size(); ++i) {
    ASSERT_EQ(WaitForSingleObject(others[i], 60000), WAIT_OBJECT_0)
        << (i < kPosters ? "a poster" : "the sender (its receiver slept through a send)") << " never finished";
    DWORD code = 1;
    GetExitCodeThread(others[i], &code);
    EXPECT_EQ(code, 0u) << "a post was refused";
    CloseHandle(others[i]);
  }
  // Sent only after the posters and the sender have ended, because a send still under way needs
  // the receiver alive to answer it.
  ASSERT_TRUE(PostThreadMessageW(shared.thread.load(), WM_QUIT, 0, 0));
  ASSERT_EQ(WaitForSingleObject(receiver, 60000), WAIT_OBJECT_0) << "the receiver slept through WM_QUIT";
  CloseHandle(receiver);
  EXPECT_EQ(shared.wrong_answers.load(), 0);
  ASSERT_EQ(shared.got.size(), size_t{kPosters * kEach});
  // Posters may interleave freely, so each has its own expected counter. Together with the total
  // of 6000 this rules out losses and duplicates.
  std::vector<WPARAM> next(kPosters, 0);
  for (WPARAM v : shared.got) {
    WPARAM who = v >> 16;
    ASSERT_LT(who, WPARAM{kPosters});
    ASSERT_EQ(v & 0xFFFF, next[who]) << "poster " << who << "'s messages out of order";
    ++next[who];
  }
}

TEST_F(MessagesTest, SameThreadSendsRunAtOnceAndGoneWindowsRefuse) {
  HWND w = Make();
  DWORD_PTR result = 0;
  // Nothing pumps here: a send to the thread's own window calls the procedure directly.
  EXPECT_EQ(SendMessageTimeout(w, kAsk, 0, 0, SMTO_NORMAL, 200, &result), 1);
  EXPECT_EQ(result, DWORD_PTR{0x1234});
  DestroyWindow(w);
  EXPECT_EQ(SendMessageTimeout(w, kAsk, 0, 0, SMTO_NORMAL, 200, &result), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostMessageW(w, kPosted, 0, 0));
}

TEST_F(MessagesTest, AWindowOfAnEndedThreadIsGone) {
  Receiver r;
  r.Start();
  HWND w = r.window;
  r.Finish();
  EXPECT_FALSE(IsWindow(w));
  // The procedure would have answered 2 for wParam 1, so 0 shows that it never ran.
  EXPECT_EQ(SendMessageW(w, kSent, 1, 0), 0);
}

TEST_F(MessagesTest, DestroyingTheWindowEndsThePumpThroughWmQuit) {
  WNDCLASSW c{};
  c.lpfnWndProc = Quitter;
  c.lpszClassName = u"n7qQuitClass";
  RegisterClassW(&c);
  HWND w = CreateWindowExW(0, u"n7qQuitClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  PostMessageW(w, WM_CLOSE, 0, 0);  // DefWindowProcW destroys, WM_DESTROY posts the quit
  MSG msg;
  int dispatched = 0;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg), ++dispatched;
  // Only WM_CLOSE passes through the loop. WM_DESTROY is sent straight to the procedure while the
  // window is being destroyed, and WM_QUIT ends the loop undispatched.
  EXPECT_EQ(dispatched, 1);
  EXPECT_EQ(msg.message, UINT{WM_QUIT});
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(MessagesTest, TranslateMessagePostsTheCharacterOfAKey) {
  HWND w = Make();
  MSG key{w, WM_KEYDOWN, 'Q', 0, 0, {0, 0}};
  // True means the message was a key message, not that a character was posted: the volume key
  // below also returns true and leaves the queue empty. With no shift held, 'Q' becomes a
  // lowercase 'q'.
  EXPECT_TRUE(TranslateMessage(&key));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT{WM_CHAR});
  EXPECT_EQ(msg.wParam, WPARAM{'q'});
  MSG volume{w, WM_KEYDOWN, VK_TVOLUMEUP, 0, 0, {0, 0}};
  EXPECT_TRUE(TranslateMessage(&volume));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "a key without a character";
}

}  // namespace
