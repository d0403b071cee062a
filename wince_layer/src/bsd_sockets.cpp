// The layer's WinSock over the machine's BSD sockets: errno turned into WinSock errors, and
// WinSock's levels and options translated one by one (none passes through unchanged).

#include "bsd_sockets.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wce {
namespace bsd {
namespace {

// WinSock's numbers, repeated here because this file cannot see the WinSock header.
enum : int {
  // Numbers repeat across levels: 6 is the TCP level and also the option that drops a membership.
  // An option therefore means something only together with its level.
  kWsaLevelSocket = 0xFFFF, kWsaLevelTcp = 6, kWsaLevelIp = 0,
  kWsaReuse = 0x0004, kWsaKeepAlive = 0x0008, kWsaBroadcast = 0x0020, kWsaSendBuffer = 0x1001,
  kWsaReceiveBuffer = 0x1002, kWsaError = 0x1007, kWsaNoDelay = 1, kWsaAddMembership = 5,
  kWsaDropMembership = 6,
};

// Gives the positive WinSock number; Failed negates it, while GetOption stores it as it is. Zero
// has its own case because a socket with no pending error reads as 0 there, and the default would
// turn that into 10050.
int WsaError(int e) {
  switch (e) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    // EWOULDBLOCK has the same value as EAGAIN on Linux, so a separate case for it would not
    // compile.
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    // EPIPE arrives here as an error because the sends pass MSG_NOSIGNAL.
    case ECONNRESET: case EPIPE: return 10054;
    case ENOBUFS: case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    default: return 10050;  // the network failed in a way WinSock has no number for
  }
}

// Reads errno, so it has to run straight after the call that failed, before anything else can
// change it. ECONNREFUSED comes out as -10061, which no descriptor or byte count can be mistaken
// for.
int Failed() { return -WsaError(errno); }

// WinSock level and option to the machine's; false for one outside the table.
bool Translate(int level, int name, int* bsd_level, int* bsd_name) {
  struct Row { int level, name, bsd_level, bsd_name; };
  static const Row rows[] = {
      {kWsaLevelSocket, kWsaReuse, SOL_SOCKET, SO_REUSEADDR},
      {kWsaLevelSocket, kWsaKeepAlive, SOL_SOCKET, SO_KEEPALIVE},
      {kWsaLevelSocket, kWsaBroadcast, SOL_SOCKET, SO_BROADCAST},
      {kWsaLevelSocket, kWsaSendBuffer, SOL_SOCKET, SO_SNDBUF},
      {kWsaLevelSocket, kWsaReceiveBuffer, SOL_SOCKET, SO_RCVBUF},
      {kWsaLevelSocket, kWsaError, SOL_SOCKET, SO_ERROR},
      {kWsaLevelTcp, kWsaNoDelay, IPPROTO_TCP, TCP_NODELAY},
      {kWsaLevelIp, kWsaAddMembership, IPPROTO_IP, IP_ADD_MEMBERSHIP},
      {kWsaLevelIp, kWsaDropMembership, IPPROTO_IP, IP_DROP_MEMBERSHIP},
  };
  for (const Row& r : rows) {
    // Both numbers must match: name 6 is found under level 0 but not under level 6. Without a
    // match the outputs stay untouched.
    if (r.level != level || r.name != name) continue;
    *bsd_level = r.bsd_level;
    *bsd_name = r.bsd_name;
    return true;
  }
  return false;
}

// Address and port are already in network order, so they are stored without htonl or htons;
// converting here would swap them on a little-endian processor.
sockaddr_in Name(uint32_t ipv4, uint16_t port) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = port;
  a.sin_addr.s_addr = ipv4;
  return a;
}

}  // namespace

int Open(bool datagram) {
  // Close-on-exec is set as the socket is made, so no other thread can fork and exec between the
  // two steps and leak the descriptor.
  int fd = ::socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC,
                    datagram ? IPPROTO_UDP : IPPROTO_TCP);
  return fd < 0 ? Failed() : fd;
}

void Close(int fd) { ::close(fd); }

int SetBlocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return Failed();
  // Only the one bit changes; the other status flags go back as F_GETFL gave them.
  flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  return fcntl(fd, F_SETFL, flags) == 0 ? 0 : Failed();
}

int Shutdown(int fd, int how) {
  // 0 ends receiving and 1 ends sending; every other value ends both.
  int h = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  return ::shutdown(fd, h) == 0 ? 0 : Failed();
}

int SetOption(int fd, int level, int name, const void* value, int length) {
  int bsd_level = 0, bsd_name = 0;
  // A known level with an unknown option gives -10042, an unknown level -10022: level 6 with name
  // 5 is the first case, level 41 the second.
  if (!Translate(level, name, &bsd_level, &bsd_name)) return level == kWsaLevelSocket || level == kWsaLevelTcp || level == kWsaLevelIp ? -10042 : -10022;
  // Compares the machine's name without its level, so a new table row whose option shares
  // SO_ERROR's number would be refused here too.
  if (bsd_name == SO_ERROR) return -10042;  // read only
  return ::setsockopt(fd, bsd_level, bsd_name, value, socklen_t(length)) == 0 ? 0 : Failed();
}

int GetOption(int fd, int level, int name, void* value, int* length) {
  int bsd_level = 0, bsd_name = 0;
  if (!Translate(level, name, &bsd_level, &bsd_name)) return level == kWsaLevelSocket || level == kWsaLevelTcp || level == kWsaLevelIp ? -10042 : -10022;
  // The length goes in as the room at value and comes back as the bytes stored; on failure the
  // caller's length keeps its old value.
  socklen_t n = socklen_t(*length);
  if (::getsockopt(fd, bsd_level, bsd_name, value, &n) != 0) return Failed();
  // The option's value is itself an errno number, so it needs translating too: a pending
  // ECONNREFUSED is handed over as 10061, positive. The size test makes sure a whole int is there.
  if (bsd_name == SO_ERROR && n == sizeof(int)) {
    int* e = static_cast<int*>(value);
    *e = WsaError(*e);
  }
  *length = int(n);
  return 0;
}

int Bind(int fd, uint32_t ipv4, uint16_t port) {
  sockaddr_in a = Name(ipv4, port);
  return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : Failed();
}

int Listen(int fd, int backlog) { return ::listen(fd, backlog) == 0 ? 0 : Failed(); }

int Connect(int fd, uint32_t ipv4, uint16_t port) {
  sockaddr_in a = Name(ipv4, port);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : Failed();
}

int Accept(int fd, uint32_t* ipv4, uint16_t* port) {
  sockaddr_in a;
  socklen_t n = sizeof a;
  memset(&a, 0, sizeof a);
  int got = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &n, SOCK_CLOEXEC);
  // On failure the caller's address and port are left as they were.
  if (got < 0) return Failed();
  *ipv4 = a.sin_addr.s_addr;
  *port = a.sin_port;
  return got;
}

long Send(int fd, const void* data, size_t length) {
  // Without MSG_NOSIGNAL, sending on a stream the peer has closed would raise SIGPIPE, which by
  // default ends the process. The count returned may be less than length.
  ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
  return n < 0 ? Failed() : long(n);
}

long Recv(int fd, void* buffer, size_t length) {
  ssize_t n = ::recv(fd, buffer, length, 0);
  return n < 0 ? Failed() : long(n);
}

long SendTo(int fd, const void* data, size_t length, uint32_t ipv4, uint16_t port) {
  sockaddr_in a = Name(ipv4, port);
  ssize_t n = ::sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return n < 0 ? Failed() : long(n);
}

long RecvFrom(int fd, void* buffer, size_t length, uint32_t* ipv4, uint16_t* port) {
  sockaddr_in a;
  socklen_t n = sizeof a;
  memset(&a, 0, sizeof a);
  // WinSock fails a datagram that does not fit (WSAEMSGSIZE) after keeping what fits.
  ssize_t got = ::recvfrom(fd, buffer, length, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &n);
  if (got < 0) return Failed();
  *ipv4 = a.sin_addr.s_addr;
  *port = a.sin_port;
  // MSG_TRUNC makes got the datagram's full size, not the bytes stored. A 1500-byte datagram read
  // into 512 bytes fills the buffer, sets the sender's address and returns -10040.
  if (size_t(got) > length) return -10040;
  return long(got);
}

int Name(int fd, bool peer, uint32_t* ipv4, uint16_t* port) {
  sockaddr_in a;
  socklen_t n = sizeof a;
  memset(&a, 0, sizeof a);
  // Asking for the peer of an unconnected socket fails with ENOTCONN, so the caller gets -10057.
  int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n)
                : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  if (rc != 0) return Failed();
  *ipv4 = a.sin_addr.s_addr;
  *port = a.sin_port;
  return 0;
}

int Readable(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : Failed();
}

int Poll(const int* fds, const int* want, int* got, int count, int timeout_ms) {
  pollfd list[128];
  // Must come before the loop, which would otherwise write past the end of list.
  if (count > 128) return -10022;
  for (int i = 0; i < count; ++i) {
    list[i].fd = fds[i];
    // Want 3 becomes POLLIN | POLLOUT. POLLHUP and POLLERR are not asked for, since poll reports
    // them regardless.
    list[i].events = short(((want[i] & 1) ? POLLIN : 0) | ((want[i] & 2) ? POLLOUT : 0) | ((want[i] & 4) ? POLLPRI : 0));
    list[i].revents = 0;
  }
  int n;
  do {
    // A signal restarts the wait, so the caller never gets -10004 from here.
    n = ::poll(list, nfds_t(count), timeout_ms);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Failed();
  // Counted afresh rather than taken from poll: a descriptor wanting only bit 2 that reports just
  // POLLHUP counts for poll but yields no bits here.
  int ready = 0;
  // Also runs after a timeout, so got is then all zeros; on failure got is not written.
  for (int i = 0; i < count; ++i) {
    short r = list[i].revents;
    int bits = 0;
    // A broken connection is readable (recv then tells) and, while connecting, failed.
    if (r & (POLLIN | POLLHUP | POLLERR)) bits |= want[i] & 1;
    // Masking with want reports only what was asked. A refused connect that reports POLLERR, with
    // want 6, gives bits 2 and 4.
    if (r & (POLLOUT | POLLHUP | POLLERR)) bits |= want[i] & 2;
    if (r & (POLLPRI | POLLERR)) bits |= want[i] & 4;
    got[i] = bits;
    // Adds one per descriptor, however many of its bits are set.
    ready += bits != 0;
  }
  return ready;
}

}  // namespace bsd
}  // namespace wce
