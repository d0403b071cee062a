// Datagram sockets in the device's folder: one per program, named after it.

#include "device_socket.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace wce {
namespace devsock {
namespace {

bool AddressOf(const char* path, sockaddr_un* a) {
  *a = sockaddr_un{};
  a->sun_family = AF_UNIX;
  // The terminator needs room as well, so a path as long as sun_path itself is refused; snprintf
  // would cut it short and the address would name a different file.
  if (strlen(path) >= sizeof a->sun_path) return false;
  snprintf(a->sun_path, sizeof a->sun_path, "%s", path);
  return true;
}

}  // namespace

int OpenBound(const char* path) {
  sockaddr_un self;
  if (!AddressOf(path, &self)) return -1;
  // bind fails while a file stands at the path, even one left by a program that has ended, so it
  // is removed first.
  unlink(path);
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Close(int fd) {
  if (fd >= 0) close(fd);
}

Sent SendTo(int fd, const char* path, const void* data, size_t length) {
  sockaddr_un to;
  if (!AddressOf(path, &to)) return Sent::Gone;
  ssize_t n = sendto(fd, data, length, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (n == static_cast<ssize_t>(length)) return Sent::Ok;
  // A full queue and an interrupted call are worth another try; other errors count as Gone, as
  // does a path too long for an address.
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? Sent::Full : Sent::Gone;
}

bool Receive(int fd, void* buffer, size_t length) {
  return recv(fd, buffer, length, MSG_DONTWAIT) == static_cast<ssize_t>(length);
}

bool WaitReadable(int fd, int ms) {
  pollfd in{fd, POLLIN, 0};
  // A timeout (0) and an error (-1) both read as no datagram.
  return poll(&in, 1, ms) > 0;
}

}  // namespace devsock
}  // namespace wce
