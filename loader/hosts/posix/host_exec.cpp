// The exec roles over plain POSIX, shared by the Linux hosts.
#include "host/host_exec.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "host/host_upcalls.h"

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
