// The device's shell at the end of a run. SIGINT, SIGTERM, SIGHUP and SIGQUIT are blocked in
// every thread but the shell's, whose handler only writes the signal's number into a pipe; the shell's thread
// reads it, closes the program as the shell of a device does (WM_CLOSE, the close box's
// close) and waits at most kDeviceCloseWaitMs for the program's end. A second signal, or the
// time running out, ends the process from the shell's thread: the device's threads stopped,
// every output written, then _exit, for the program still runs and nothing of it may be torn
// down under it.
#include "device_end.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "device_screen.h"
#include "wince_control.h"

namespace {

// What the pipe carries besides a signal's number.
enum : unsigned char { kWakeStop = 0, kWakeWindowGone = 255 };

struct ShellState {
  int pipe[2] = {-1, -1};
  pthread_t thread;
  bool running = false;
  void (*outputs)() = nullptr;
  std::mutex lock;
  bool ending = false;  // the end has begun, on the thread that claimed it
  int signal = 0;       // the signal that closed the program, 0 when none did
};
ShellState shell;

const char* const kShellClasses[] = {"DesktopExplorerWindow", "PhoneWindow", "menu_worker"};

// The signals on which the shell closes the program: an interrupt, a termination, the
// terminal hung up, a quit. A broken pipe is none of them: it fails the write that met it.
const struct {
  int number;
  const char* name;
} kCloseSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};

void CloseSignalSet(sigset_t* set) {
  sigemptyset(set);
  for (const auto& s : kCloseSignals) sigaddset(set, s.number);
}

const char* SignalName(int number) {
  for (const auto& s : kCloseSignals)
    if (s.number == number) return s.name;
  return "a signal";
}

bool ShellWindow(wce::HWND window) {
  wce::WCHAR name[64];
  int n = wce::GetClassNameW(window, name, 64);
  for (const char* shellClass : kShellClasses) {
    int i = 0;
    while (i < n && shellClass[i] != 0 && name[i] == static_cast<wce::WCHAR>(shellClass[i])) ++i;
    if (i == n && shellClass[i] == 0) return true;
  }
  return false;
}

wce::BOOL CollectWindow(wce::HWND window, wce::LPARAM context) {
  reinterpret_cast<std::vector<wce::HWND>*>(context)->push_back(window);
  return wce::TRUE;
}

void OnSignal(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  if (write(shell.pipe[1], &b, 1) < 0) {
    // A full pipe already holds a wake-up.
  }
  errno = saved;
}

void Wake(unsigned char what) {
  if (shell.pipe[1] >= 0 && write(shell.pipe[1], &what, 1) < 0) {
    // As above.
  }
}

// The next wake-up within ms (-1: for ever); -1 when the time ran out.
int NextWake(int ms) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int left = ms;
    if (ms >= 0) {
      struct timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      left = spent >= ms ? 0 : ms - static_cast<int>(spent);
    }
    struct pollfd p = {shell.pipe[0], POLLIN, 0};
    int n = poll(&p, 1, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    unsigned char b;
    ssize_t got = read(shell.pipe[0], &b, 1);
    if (got == 1) return b;
    if (got < 0 && errno == EINTR) continue;
    return kWakeStop;
  }
}

// Whoever claims the end writes the outputs; false when another already did.
bool ClaimEnd() {
  std::lock_guard<std::mutex> hold(shell.lock);
  if (shell.ending) return false;
  shell.ending = true;
  return true;
}

// The device's threads stopped, then its outputs.
void StopAndWrite() {
  wce::WinceScenarioStop();
  DeviceScreenEnd();
  if (shell.outputs != nullptr) shell.outputs();
}

int SignalStatus(int status) {
  std::lock_guard<std::mutex> hold(shell.lock);
  return shell.signal != 0 ? 128 + shell.signal : status;
}

// On the shell's thread: the program still runs, so the process ends from here.
void EndNow(int status) {
  if (!ClaimEnd()) return;  // the program's own end came first and writes
  StopAndWrite();
  fflush(stdout);
  fflush(stderr);
  _exit(SignalStatus(status));
}

void* ShellMain(void*) {
  sigset_t mine;
  CloseSignalSet(&mine);
  pthread_sigmask(SIG_UNBLOCK, &mine, nullptr);
  int wake = NextWake(-1);
  if (wake == kWakeStop) return nullptr;
  if (wake == kWakeWindowGone) {
    fprintf(stderr, "loader_wince: the shell closes the program\n");
  } else {
    {
      std::lock_guard<std::mutex> hold(shell.lock);
      shell.signal = wake;
    }
    fprintf(stderr, "loader_wince: %s: the shell closes the program\n", SignalName(wake));
  }
  DeviceCloseProgram();
  int next = NextWake(kDeviceCloseWaitMs);
  while (next == kWakeWindowGone) next = NextWake(kDeviceCloseWaitMs);
  if (next == kWakeStop) return nullptr;
  if (next > 0) {
    std::lock_guard<std::mutex> hold(shell.lock);
    if (shell.signal == 0) shell.signal = next;
  }
  if (next < 0) {
    fprintf(stderr, "loader_wince: the program did not end within %d ms of the close: it is ended\n",
            static_cast<int>(kDeviceCloseWaitMs));
  } else {
    fprintf(stderr, "loader_wince: %s again: the program is ended now\n", SignalName(next));
  }
  EndNow(kDeviceNotClosedStatus);
  return nullptr;  // the program's end came first: it stops this thread
}

void EndAtExit() { DeviceEnd(0); }

}  // namespace

bool DeviceOutputUsable(const char* path, std::string* why) {
  struct stat st;
  // An output named through a link is written where the link leads, as the shell writes
  // through one: the link is the user's and stays, whether its target is there yet or not.
  bool named = lstat(path, &st) == 0;
  bool there = stat(path, &st) == 0;
  if (there && S_ISDIR(st.st_mode)) return *why = "it is a folder", false;
  // Only a file or a device takes the output: opening a FIFO would wait for a reader.
  if (there && S_ISFIFO(st.st_mode)) return *why = "it is a FIFO, not a plain file", false;
  if (there && S_ISSOCK(st.st_mode)) return *why = "it is a socket, not a plain file", false;
  // Only trying tells (root passes every permission test): made and, when new, taken away
  // again, so that nobody finds an empty output before the end.
  FILE* f = fopen(path, "a");
  if (f == nullptr) return *why = strerror(errno), false;
  fclose(f);
  if (!named) unlink(path);
  return true;
}

bool DeviceShellStart(void (*outputs)()) {
  shell.outputs = outputs;
  if (pipe(shell.pipe) != 0) {
    fprintf(stderr, "loader_wince: the shell: no pipe: %s\n", strerror(errno));
    return false;
  }
  sigset_t taken;
  CloseSignalSet(&taken);
  pthread_sigmask(SIG_BLOCK, &taken, nullptr);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const auto& s : kCloseSignals) sigaction(s.number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  if (pthread_create(&shell.thread, nullptr, ShellMain, nullptr) != 0) {
    fprintf(stderr, "loader_wince: the shell's thread could not start\n");
    return false;
  }
  shell.running = true;
  // An end through exit() (the program's own, from any thread) writes the outputs too.
  atexit(EndAtExit);
  return true;
}

void DeviceCloseProgram() {
  std::vector<wce::HWND> windows;
  wce::EnumWindows(CollectWindow, reinterpret_cast<wce::LPARAM>(&windows));
  for (wce::HWND w : windows) {
    if (!ShellWindow(w)) wce::PostMessageW(w, wce::WM_CLOSE, 0, 0);
  }
}

void DeviceShellClosed(const char* why) {
  fprintf(stderr, "loader_wince: %s\n", why);
  Wake(kWakeWindowGone);
}

int DeviceEnd(int status) {
  if (!ClaimEnd()) {
    // Ending already: from the shell's thread, which ends the process; or a second call.
    bool shell_ends = shell.running && !pthread_equal(pthread_self(), shell.thread);
    while (shell_ends) pause();
    return SignalStatus(status);
  }
  if (shell.running && !pthread_equal(pthread_self(), shell.thread)) {
    Wake(kWakeStop);
    pthread_join(shell.thread, nullptr);
    shell.running = false;
  }
  StopAndWrite();
  return SignalStatus(status);
}
