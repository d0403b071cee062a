// A network namespace of the test's own with only loopback up, so that no packet or name
// lookup leaves the machine and no port is shared with other programs.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace n7q_test {

inline bool WriteText(const char* path, const char* text) {
  int fd = open(path, O_WRONLY);
  if (fd < 0) return false;
  bool ok = write(fd, text, strlen(text)) == ssize_t(strlen(text));
  close(fd);
  return ok;
}

// Moves the process into a network namespace of its own and brings loopback up; a
// non-root user gets a user namespace first. Empty on success, else what failed.
inline std::string EnterPrivateNetwork() {
  if (unshare(CLONE_NEWNET) != 0) {
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return std::string("unshare: ") + strerror(errno);
    char map[64];
    snprintf(map, sizeof map, "0 %u 1", unsigned(uid));
    WriteText("/proc/self/setgroups", "deny");
    if (!WriteText("/proc/self/uid_map", map)) return "uid_map";
    snprintf(map, sizeof map, "0 %u 1", unsigned(gid));
    if (!WriteText("/proc/self/gid_map", map)) return "gid_map";
  }
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request;
  memset(&request, 0, sizeof request);
  strcpy(request.ifr_name, "lo");
  bool up = ioctl(s, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ioctl(s, SIOCSIFFLAGS, &request) == 0;
  close(s);
  return up ? "" : std::string("loopback up: ") + strerror(errno);
}

// Made once, before any thread exists (unshare refuses a threaded process a user namespace).
inline const std::string& PrivateNetwork() {
  static const std::string why = EnterPrivateNetwork();
  return why;
}

}  // namespace n7q_test
