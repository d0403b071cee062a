// BSD socket back end: non-blocking IPv4 and local sockets, the errno map, and readiness by
// poll() for the shared per-yield poll (socket/socket_poll.cpp). Name lookups are the shared
// half's (socket/host_resolver.cpp) over the lock, thread and lookup given here.
#include "host/host_socket.h"

#include "posix_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "clib/strings.h"
#include "posix_thread.h"
#include "host/host_upcalls.h"
#include "socket_poll.h"
#include "socket_resolver.h"

namespace {

// ---- Errors

int32_t CodeOfErrno(int e) {
  switch (e) {
    case EBADF:
    case EINVAL:
    case EADDRNOTAVAIL: return kSocketErrBadArgument;
    case EACCES: return kSocketErrNotStarted;
    case EAFNOSUPPORT:
    case EPFNOSUPPORT: return kSocketErrUnsupported;
    case EAGAIN: return kSocketErrWouldBlock;
    case EINPROGRESS: return kSocketErrInProgress;
    case EALREADY: return kSocketErrAlready;
    case ENOTSOCK: return kSocketErrNotSocket;
    case EADDRINUSE: return kSocketErrAddressInUse;
    case ENETUNREACH:
    case EHOSTUNREACH: return kSocketErrUnreachable;
    case ECONNABORTED:
    case ECONNRESET: return kSocketErrReset;
    case EISCONN: return kSocketErrConnected;
    case ENOTCONN: return kSocketErrNotConnected;
    case EPIPE: return kSocketErrBrokenPipe;
    case ETIMEDOUT: return kSocketErrTimedOut;
    case ECONNREFUSED: return kSocketErrRefused;
    default: return kSocketErrOther;
  }
}

// Records errno as a Socket error (level 0 when quiet or would-block) and gives it back.
int SocketErrorFromErrno(int quiet) {
  int e = errno;
  SetError(kErrSocket, CodeOfErrno(e), quiet || e == EAGAIN ? kErrorLevelExpected : kErrorLevelRejected);
  return e;
}

int Refuse(int32_t code) {
  SetError(kErrSocket, code, kErrorLevelRejected);
  return 1;
}

// ---- Addresses

union SocketName {
  sockaddr any;
  sockaddr_in ipv4;
  sockaddr_un local;
  sockaddr_storage storage;
};

const uint32_t kUnixPathRoom = sizeof(sockaddr_un::sun_path);  // 108, terminator or NUL lead included

// A local address as sockaddr_un: the path with its terminator, or a leading NUL and the
// abstract name; an empty path gives the family alone (the system picks an abstract name).
// 1 with (12, 1, 1) when the name does not fit: a cut name would be another file.
int BuildLocal(const SocketAddress& address, SocketName* name, socklen_t* length) {
  MemZero(name, sizeof *name);
  name->local.sun_family = AF_UNIX;
  uint32_t n = StrNLen(address.path, sizeof address.path);
  if (n + 1 > kUnixPathRoom) return Refuse(kSocketErrBadArgument);
  uint32_t base = offsetof(sockaddr_un, sun_path);
  if (address.abstract && n > 0) {
    MemCopy(name->local.sun_path + 1, address.path, n);
    *length = socklen_t(base + 1 + n);
  } else if (n > 0) {
    MemCopy(name->local.sun_path, address.path, n);
    *length = socklen_t(base + n + 1);
  } else {
    *length = socklen_t(sizeof(sa_family_t));
  }
  return 0;
}

void BuildIpv4(const SocketAddress& address, uint16_t port, SocketName* name, socklen_t* length) {
  MemZero(name, sizeof *name);
  name->ipv4.sin_family = AF_INET;
  name->ipv4.sin_port = port;
  name->ipv4.sin_addr.s_addr = address.ipv4;
  *length = sizeof(sockaddr_in);
}

int BuildName(const SocketRecord* record, const SocketAddress& address, SocketName* name, socklen_t* length) {
  if (record->local) return BuildLocal(address, name, length);
  BuildIpv4(address, address.port, name, length);
  return 0;
}

// A system address into the record's fields (the text is left alone).
void FillAddress(const SocketName& name, socklen_t length, SocketAddress* out) {
  out->abstract = 0;
  MemZero(out->path, sizeof out->path);
  if (name.any.sa_family == AF_UNIX) {
    out->local = 1;
    out->ipv4 = 0;
    out->port = 0;
    uint32_t base = offsetof(sockaddr_un, sun_path);
    uint32_t n = uint32_t(length) > base ? uint32_t(length) - base : 0;
    if (n > kUnixPathRoom) n = kUnixPathRoom;
    const char* p = name.local.sun_path;
    if (n > 0 && p[0] == 0) {
      out->abstract = 1;
      ++p;
      --n;
    } else {
      n = StrNLen(p, n);
    }
    if (n > uint32_t(kSocketNameMax)) n = kSocketNameMax;
    MemCopy(out->path, p, n);
    return;
  }
  out->local = 0;
  out->ipv4 = name.ipv4.sin_addr.s_addr;
  out->port = name.ipv4.sin_port;
}

// QD_CLIENT_PORT as a port in network order: only a plain decimal 1 .. 65535, else 0.
uint16_t ClientPort() {
  const char* text = getenv("QD_CLIENT_PORT");
  if (!text || !*text || StrLen(text) > 5) return 0;
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') return 0;
  int32_t value = StrToL(text, nullptr, 10);
  if (value < 1 || value > 65535) return 0;
  return htons(uint16_t(value));
}

// ---- Name lookups

// The blocking lookup of the lookup thread; tests put their own in.
int SystemLookup(const char* name, uint32_t* ipv4) {
  addrinfo hints;
  MemZero(&hints, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return 1;
  *ipv4 = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return 0;
}

PosixLookupFunction lookup_function = SystemLookup;

// Lives as long as the process: a dropped thread can end after the module stopped.
pthread_mutex_t resolver_lock = PTHREAD_MUTEX_INITIALIZER;

struct ThreadStart {
  void (*body)(void*);
  void* job;
};

void* LookupThreadMain(void* argument) {
  ThreadStart start = *static_cast<ThreadStart*>(argument);
  free(argument);
  start.body(start.job);
  return nullptr;
}

// ---- Options

struct OptionRow {
  int level;
  int name;
};

const OptionRow kOptionRows[] = {
    {0, 0},
    {IPPROTO_TCP, TCP_NODELAY},
    {SOL_SOCKET, SO_KEEPALIVE},
    {SOL_SOCKET, SO_BROADCAST},
    {IPPROTO_IP, IP_ADD_MEMBERSHIP},
    {IPPROTO_IP, IP_DROP_MEMBERSHIP},
};
const int kOptionCount = int(sizeof kOptionRows / sizeof kOptionRows[0]);

}  // namespace

void PosixSocketLookupSet(PosixLookupFunction lookup) { lookup_function = lookup ? lookup : SystemLookup; }

int PosixResolverThreadsRunning() { return ResolverThreadsRunning(); }

void ResolverLock() { pthread_mutex_lock(&resolver_lock); }
void ResolverUnlock() { pthread_mutex_unlock(&resolver_lock); }

int ResolverThreadStart(void (*body)(void*), void* job, uintptr_t* thread) {
  ThreadStart* start = static_cast<ThreadStart*>(malloc(sizeof(ThreadStart)));
  if (!start) return 1;
  start->body = body;
  start->job = job;
  *thread = PosixThreadCreate(LookupThreadMain, start, nullptr, 0);
  if (!*thread) {
    free(start);
    return 1;
  }
  return 0;
}

void ResolverThreadRelease(uintptr_t thread, int finished) {
  // The ids of PosixThreadCreate are pthread ids in this host; a dropped thread is detached,
  // so its resources go when it ends.
  if (finished)
    PosixThreadJoin(thread);
  else
    pthread_detach(static_cast<pthread_t>(thread));
}

int ResolverLookup(const char* name, uint32_t* ipv4, int) { return lookup_function(name, ipv4); }

int HostSocketInit() {
  // A peer that went away must show as EPIPE, not end the loader.
  signal(SIGPIPE, SIG_IGN);
  return 0;
}

void HostSocketTerminate() {}

SocketRecord* HostSocketOpen(int type, int kind) {
  if (kind < 0 || kind > 1) {
    Refuse(kSocketErrUnsupported);
    return nullptr;
  }
  int protocol = kind == 0 && type == 1 ? IPPROTO_UDP : 0;
  int fd = socket(kind == 1 ? AF_UNIX : AF_INET, type == 1 ? SOCK_DGRAM : SOCK_STREAM, protocol);
  if (fd < 0) {
    SocketErrorFromErrno(0);
    return nullptr;
  }
  SocketRecord* record = HostSocketAdopt(fd);
  if (!record) {
    close(fd);
    return nullptr;
  }
  record->type = uint8_t(type);
  record->local = uint8_t(kind);
  return record;
}

SocketRecord* HostSocketAdopt(int descriptor) {
  SocketRecord* record = SocketRecordClaim();
  if (!record) return nullptr;
  int keepAlive = ConfigGetBoolDefault("SO_KEEPALIVE", 1) ? 1 : 0;
  setsockopt(descriptor, SOL_SOCKET, SO_KEEPALIVE, &keepAlive, sizeof keepAlive);
  fcntl(descriptor, F_SETFD, fcntl(descriptor, F_GETFD) | FD_CLOEXEC);
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
  record->fd = descriptor;
  SocketActiveAppend(record);
  return record;
}

int HostSocketBind(SocketRecord* record, const SocketAddress* address, int reuse) {
  if (record->bound) return Refuse(kSocketErrBadArgument);
  SocketName name;
  socklen_t length = 0;
  if (record->local) {
    if (BuildLocal(*address, &name, &length)) return 1;
    bool path = !address->abstract && address->path[0] != 0;
    if (path) {
      // Only a socket left by an earlier run is cleared away, never a file of the user's.
      struct stat st;
      if (lstat(name.local.sun_path, &st) == 0 && S_ISSOCK(st.st_mode)) unlink(name.local.sun_path);
    }
    if (bind(record->fd, &name.any, length) != 0) {
      SocketErrorFromErrno(0);
      return 1;
    }
    record->ownsPath = path ? 1 : 0;
  } else {
    uint16_t port = address->port;
    if (port == 0) {
      uint16_t client = ClientPort();
      if (client) port = client;
    }
    BuildIpv4(*address, port, &name, &length);
    if (reuse) {
      int on = 1;
      setsockopt(record->fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (bind(record->fd, &name.any, length) != 0) {
      SocketErrorFromErrno(0);
      return 1;
    }
  }
  record->bound = 1;
  return 0;
}

int HostSocketListen(SocketRecord* record, int backlog) {
  if (listen(record->fd, backlog) != 0) {
    SocketErrorFromErrno(0);
    return 1;
  }
  record->acceptArmed = 1;
  return 0;
}

int HostSocketConnect(SocketRecord* record, const SocketAddress* address) {
  MemCopy(&record->target, address, sizeof(SocketAddress));
  record->connectPending = 1;
  record->connectReported = 0;
  return HostSocketConnectAttempt(record, 1) ? 0 : 1;
}

int HostSocketConnectAttempt(SocketRecord* record, int report) {
  SocketName name;
  socklen_t length = 0;
  int failed = BuildName(record, record->target, &name, &length);
  record->connectPending = 0;
  int e = 0;
  if (!failed) {
    if (connect(record->fd, &name.any, length) == 0) {
      e = 0;
    } else {
      e = errno;
    }
  }
  if (!failed && (e == 0 || e == EISCONN)) {
    record->connectReported = 1;
    record->bound = 1;
    SocketPostConnectResult(record, 0);
    return 1;
  }
  if (!failed && (e == EAGAIN || e == EINPROGRESS || e == EALREADY)) {
    if (report) {
      errno = e == EALREADY ? EALREADY : EINPROGRESS;
      SocketErrorFromErrno(0);
    }
    return 0;
  }
  // The name did not fit (its error is recorded already) or the connect failed.
  record->connectReported = 1;
  if (report && !failed) {
    errno = e;
    SocketErrorFromErrno(0);
  }
  SocketPostConnectResult(record, 1);
  return 0;
}

SocketRecord* HostSocketAccept(SocketRecord* record, SocketAddress* addressOut) {
  SocketName peer;
  socklen_t length = sizeof peer;
  int fd = accept(record->fd, &peer.any, &length);
  // Armed again on every accept, so a connection that vanished before it was taken does
  // not leave the listener deaf.
  record->acceptArmed = 1;
  if (fd < 0) {
    SocketErrorFromErrno(1);
    return nullptr;
  }
  SocketRecord* accepted = HostSocketAdopt(fd);
  if (!accepted) {
    close(fd);
    return nullptr;
  }
  accepted->type = 0;
  accepted->local = record->local;
  accepted->bound = 1;
  if (addressOut) FillAddress(peer, length, addressOut);
  return accepted;
}

int HostSocketClose(SocketRecord* record) {
  // Only the record that bound a path removes it: an accepted socket reports the
  // listener's path as its own name.
  if (record->local && record->ownsPath) {
    SocketName name;
    socklen_t length = sizeof name;
    MemZero(&name, sizeof name);
    if (getsockname(record->fd, &name.any, &length) == 0 && name.any.sa_family == AF_UNIX &&
        name.local.sun_path[0] != 0)
      unlink(name.local.sun_path);
  }
  if (record->fd >= 0) close(record->fd);
  if (SocketActiveRemove(record)) Refuse(kSocketErrBadArgument);
  SocketRecordRelease(record);
  return 0;
}

int HostSocketRecv(SocketRecord* record, void* buffer, int length, int) {
  ssize_t n = recv(record->fd, buffer, size_t(length), 0);
  if (n < 0) {
    SocketErrorFromErrno(0);
    return -1;
  }
  return int(n);
}

int HostSocketSend(SocketRecord* record, const void* data, int length, int flags) {
  ssize_t n = send(record->fd, data, size_t(length), MSG_NOSIGNAL | ((flags & 1) ? MSG_MORE : 0));
  if (n < 0) {
    SocketErrorFromErrno(0);
    return -1;
  }
  return int(n);
}

int HostSocketRecvFrom(SocketRecord* record, void* buffer, int length, int, SocketAddress* addressOut) {
  if (record->type == 0) {
    Refuse(kSocketErrUnsupported);
    return -1;
  }
  if (!record->bound) {
    Refuse(kSocketErrBadArgument);
    return -1;
  }
  SocketName from;
  socklen_t fromLength = sizeof from;
  MemZero(&from, sizeof from);
  // MSG_TRUNC: the datagram's whole length, also when only the buffer's part was kept.
  ssize_t n = recvfrom(record->fd, buffer, size_t(length), MSG_TRUNC, &from.any, &fromLength);
  if (n < 0) {
    SocketErrorFromErrno(0);
    return -1;
  }
  if (addressOut) FillAddress(from, fromLength, addressOut);
  return int(n);
}

int HostSocketSendTo(SocketRecord* record, const void* data, int length, int flags,
                     const SocketAddress* address) {
  if (record->type == 0) {
    Refuse(kSocketErrUnsupported);
    return -1;
  }
  SocketName name;
  socklen_t nameLength = 0;
  if (BuildName(record, *address, &name, &nameLength)) return -1;
  ssize_t n = sendto(record->fd, data, size_t(length), MSG_NOSIGNAL | ((flags & 1) ? MSG_MORE : 0), &name.any,
                     nameLength);
  record->bound = 1;
  if (n < 0) {
    SocketErrorFromErrno(0);
    return -1;
  }
  return int(n);
}

namespace {

int GetName(SocketRecord* record, SocketAddress* addressOut, int peer) {
  SocketName name;
  socklen_t length = sizeof name;
  MemZero(&name, sizeof name);
  int rc = peer ? getpeername(record->fd, &name.any, &length) : getsockname(record->fd, &name.any, &length);
  if (rc != 0) {
    SocketErrorFromErrno(0);
    return 1;
  }
  FillAddress(name, length, addressOut);
  return 0;
}

}  // namespace

int HostSocketGetLocalName(SocketRecord* record, SocketAddress* addressOut) { return GetName(record, addressOut, 0); }

int HostSocketGetPeerName(SocketRecord* record, SocketAddress* addressOut) { return GetName(record, addressOut, 1); }

int HostSocketSetOption(SocketRecord* record, int option, const void* value, int length) {
  if (option < 1 || option >= kOptionCount) return Refuse(kSocketErrBadArgument);
  const OptionRow& row = kOptionRows[option];
  return setsockopt(record->fd, row.level, row.name, value, socklen_t(length)) == 0 ? 0 : 1;
}

int HostSocketGetOption(SocketRecord* record, int option, void* value, int* length) {
  if (option < 1 || option >= kOptionCount) return Refuse(kSocketErrBadArgument);
  const OptionRow& row = kOptionRows[option];
  socklen_t n = socklen_t(*length);
  if (getsockopt(record->fd, row.level, row.name, value, &n) != 0) return 1;
  *length = int(n);
  return 0;
}

int HostSocketParseAddress(uint32_t* out, const char* text) {
  in_addr address;
  if (inet_aton(text, &address) == 0) return Refuse(kSocketErrBadArgument);
  *out = address.s_addr;
  return 0;
}

const char* HostSocketGetString(int property) {
  static char text[64];
  text[0] = 0;
  int rc = -1;
  if (property == 4) {
    rc = gethostname(text, sizeof text - 1);
  } else if (property == 3) {
    rc = getdomainname(text, sizeof text - 1);
  } else if (property == 5) {
    return text;
  }
  text[sizeof text - 1] = 0;
  if (rc != 0) {
    text[0] = 0;
    Refuse(kSocketErrBadArgument);
  }
  return text;
}

int HostSocketWatchReadable(SocketRecord*, int) { return 0; }
int HostSocketWatchWritable(SocketRecord*, int) { return 0; }

namespace {

// poll() rather than select(): a descriptor number above FD_SETSIZE is still polled. An error
// or a hang-up counts as ready for what was asked, so that the handler's call finds it.
int PollReady(SocketRecord* const* records, int* interest, int count) {
  pollfd fds[kSocketCount];
  for (int i = 0; i < count; ++i) {
    fds[i].fd = records[i]->fd;
    short events = 0;
    if (interest[i] & kSocketPollRead) events |= POLLIN;
    if (interest[i] & kSocketPollWrite) events |= POLLOUT;
    fds[i].events = events;
    fds[i].revents = 0;
  }
  int ready = poll(fds, nfds_t(count), 0);
  if (ready < 0) {
    SocketErrorFromErrno(0);
    return 1;
  }
  if (ready == 0) return 1;
  const short kBroken = POLLERR | POLLHUP;
  for (int i = 0; i < count; ++i) {
    short got = fds[i].revents;
    int now = 0;
    if ((interest[i] & kSocketPollRead) && (got & (POLLIN | kBroken))) now |= kSocketPollRead;
    if ((interest[i] & kSocketPollWrite) && (got & (POLLOUT | kBroken))) now |= kSocketPollWrite;
    interest[i] = now;
  }
  return 0;
}

}  // namespace

const SocketPollHost kSocketPollHost = {PollReady};
