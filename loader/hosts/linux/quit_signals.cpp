// SIGTERM and SIGINT of loader_linux. SDL turns each into a quit event, which only an
// application that yields ever sees: one that spins without yielding would never end. So the
// first signal is SDL's quit request, and a second one, or the first one's grace period running
// out, ends the process with a message. Everything here is async-signal-safe.
#include <signal.h>
#include <unistd.h>

#include "clib/format.h"
#include "clib/strings.h"
#include "host/host_keyboard.h"
#include "sdl_host.h"

namespace {

// Long enough for an application that yields to end in order, short enough that whoever sent
// the signal need not send another.
constexpr unsigned kQuitGraceSeconds = 3;
const int kQuitSignals[] = {SIGTERM, SIGINT};
constexpr int kQuitSignalCount = sizeof(kQuitSignals) / sizeof(kQuitSignals[0]);

// SDL's handler of each signal, null for a signal left as it was (SDL did not take it).
void (*sdl_handler[kQuitSignalCount])(int);
// The signal of the quit request, 0 before one came.
volatile sig_atomic_t quit_signal;

int IndexOf(int signalNumber) {
  for (int i = 0; i < kQuitSignalCount; ++i)
    if (kQuitSignals[i] == signalNumber) return i;
  return -1;
}

void SetAction(int signalNumber, void (*handler)(int)) {
  struct sigaction action;
  MemZero(&action, sizeof(action));
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // The application's stack may be nearly used up; the thread's crash stack serves here too.
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  sigaction(signalNumber, &action, nullptr);
}

void Say(const char* line) {
  ssize_t unused = write(1, line, StrLen(line));
  (void)unused;
}

// Ends the process as the signal would have, the console given back first as at exit.
[[noreturn]] void EndBy(int signalNumber) {
  HostKeyboardTerminate();
  SetAction(signalNumber, SIG_DFL);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, signalNumber);
  sigprocmask(SIG_UNBLOCK, &self, nullptr);
  kill(getpid(), signalNumber);
  _exit(128 + signalNumber);
}

void OnQuitSignal(int signalNumber) {
  char line[96];
  if (quit_signal) {
    StrNPrintf(line, sizeof(line), "Signal %d before the application quit: ending the process\n", signalNumber);
    Say(line);
    EndBy(signalNumber);
  }
  quit_signal = signalNumber;
  StrNPrintf(line, sizeof(line), "Signal %d: asking the application to quit\n", signalNumber);
  Say(line);
  // SDL's handler posts the quit event (and may put itself back in this one's place).
  int index = IndexOf(signalNumber);
  if (index >= 0 && sdl_handler[index]) sdl_handler[index](signalNumber);
  SetAction(signalNumber, OnQuitSignal);
  alarm(kQuitGraceSeconds);
}

void OnGraceOver(int) {
  char line[96];
  StrNPrintf(line, sizeof(line), "The application has not quit %u s after signal %d: ending the process\n",
             kQuitGraceSeconds, static_cast<int>(quit_signal));
  Say(line);
  EndBy(quit_signal);
}

}  // namespace

void QuitSignalsInstall() {
  for (int i = 0; i < kQuitSignalCount; ++i) {
    struct sigaction current;
    sdl_handler[i] = nullptr;
    if (sigaction(kQuitSignals[i], nullptr, &current) != 0) continue;
    // A signal SDL left alone (ignored, or with its default end) needs nothing here.
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) continue;
    sdl_handler[i] = current.sa_handler;
    SetAction(kQuitSignals[i], OnQuitSignal);
  }
  SetAction(SIGALRM, OnGraceOver);
}

void QuitSignalsRelease() {
  alarm(0);
  for (int i = 0; i < kQuitSignalCount; ++i) {
    if (sdl_handler[i]) SetAction(kQuitSignals[i], SIG_DFL);
    sdl_handler[i] = nullptr;
  }
  SetAction(SIGALRM, SIG_DFL);
  quit_signal = 0;
}
