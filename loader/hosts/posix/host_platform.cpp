// Platform roles over plain POSIX, shared by the Linux hosts (the real one and the test one):
// the console prompt, the crash path's output, the desktop opener and the data folder's facts.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "posix_console_prompt.h"
#include "clib/strings.h"
#include "host/host_platform.h"
#include "host/host_upcalls.h"

namespace {

// The crash path's writer serves the prompt too: every byte, retried when interrupted.
void WriteAll(int fd, const char* text) { HostCrashWrite(fd, text, StrLen(text)); }

// One byte, or -1 at the end of the input or on an error.
int ReadByte(int fd) {
  for (;;) {
    unsigned char c;
    ssize_t r = read(fd, &c, 1);
    if (r == 1) return c;
    if (r < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace

int ConsolePrompt(int in, int out, int choiceSet, const char* text, int debugStarted) {
  WriteAll(out, text ? text : "");
  if (debugStarted) {
    WriteAll(out, "\n");
    return 0;
  }
  for (;;) {
    WriteAll(out, choiceSet == 2 ? "\nContinue? (Y/n/i) " : "\nContinue? (Y/n) ");
    int c = ReadByte(in);
    if (c < 0) return 0;
    if (c == '\n') return 0;
    int rest;
    do {
      rest = ReadByte(in);
    } while (rest >= 0 && rest != '\n');
    switch (c) {
      case 'Y': case 'y': return 0;
      case 'I': case 'i': return 2;
      case 'N': case 'n': return 1;
      default:
        if (rest < 0) return 0;
        break;
    }
  }
}

int HostErrorPrompt(int choiceSet, const char* text) {
  return ConsolePrompt(0, 1, choiceSet, text, DebugModuleStarted());
}

// The crash path's output: plain system calls only, as it runs inside the signal handler.
void HostCrashWrite(int fd, const char* text, uint32_t length) {
  while (length > 0) {
    ssize_t w = write(fd, text, length);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    length -= static_cast<uint32_t>(w);
  }
}

int HostCrashLogCreate(const char* hostPath) {
  return open(hostPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

void HostCrashLogClose(int fd) { close(fd); }

void HostCrashExit(int status) { _exit(status); }

// The desktop opener: xdg-open found on PATH and started with the path as its one argument.
// No shell is involved, so the path is never interpreted; a path that begins with '-' is
// refused, so the opener never reads it as an option. The child reads the null device and
// inherits no descriptor of the loader beyond standard output and error.
extern char** environ;

namespace {

const char kOpener[] = "xdg-open";

// Starts the opener; 0 with *pid set, or 1 when it could not be started.
int SpawnOpener(const char* path, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return 1;
  int failed = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
               posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0;
  char* argv[] = {const_cast<char*>(kOpener), const_cast<char*>(path), nullptr};
  if (!failed) failed = posix_spawnp(pid, kOpener, &actions, nullptr, argv, environ) != 0;
  posix_spawn_file_actions_destroy(&actions);
  return failed;
}

}  // namespace

int HostExec(const char* path, int /*exitAfter*/) {
  if (!path || !path[0] || path[0] == '-') return 1;
  pid_t pid;
  if (SpawnOpener(path, &pid) != 0) return 1;
  // The wait may be long: other application threads run meanwhile.
  AppLockRelease();
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  AppLockAcquire();
  return done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

// The data folder's facts over POSIX: the current folder, its writability and $HOME; and
// the environment's request to run without a display.
int HostPlatformCurrentFolder(char* out, uint32_t size) { return getcwd(out, size) ? 0 : 1; }

int HostPlatformFolderWritable(const char* folder) { return access(folder, W_OK) == 0 ? 1 : 0; }

const char* HostPlatformHomeFolder() {
  const char* home = getenv("HOME");
  return home && home[0] ? home : nullptr;
}

int HostPlatformHeadlessRequested() { return getenv("N7Q_HEADLESS") != nullptr ? 1 : 0; }
