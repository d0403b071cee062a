// WinSock over the machine's BSD sockets (bsd_sockets.cpp), loopback only: the device's
// socket values, blocking modes and WinSock's connect answers, select over 64-socket sets,
// and a name service without a network (a table the device's side fills, a gate that holds
// lookups until it opens).

#include <pthread.h>
#include <string.h>

#include <map>
#include <string>

#include "bsd_sockets.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Carries out WinSock calls on the host's descriptors: a SOCKET is a key into a table, and a call
// typically copies its entry out, checks the arguments and works on the descriptor with the table
// lock released. The bsd functions report failure as a negative WinSock code, which Fail turns
// into the last error and SOCKET_ERROR. WSAStartup has to come first, or Find and socket refuse.
// Name lookups use the layer lock instead, because they may have to wait at the gate. The Wince
// functions and WinsockReset prepare, observe and clear this state from outside the program.
struct SocketEntry {
  int fd;
  bool datagram;
  bool blocking;    // WinSock sockets start blocking
  bool bound;       // bound, connected or sent from
  bool connecting;  // a non-blocking connect goes on
};

struct NameAnswer {
  uint32_t ipv4;
  int error;  // 0: the address
};

struct WinsockState {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;  // the socket table; never held in a system call
  std::map<SOCKET, SocketEntry> sockets;
  // Values go up in steps of 4 and are not given out again before WinsockReset, so a closed
  // socket's value does not turn into a newer socket.
  SOCKET next = 0x40;
  // Counts nested startups; the sockets are usable while it is above zero.
  int started = 0;
  // What connect answers when an earlier non-blocking attempt on the same socket is still under
  // way; WinceConnectRepeatError changes it.
  int repeat_error = WSAEALREADY;
  // The name service, under the layer lock (its gate waits through LayerWait).
  std::map<std::string, NameAnswer> names;
  // Filled separately from names: adding a name does not make its address resolvable back to it.
  std::map<uint32_t, std::string> reverse;
  std::string host_name = "device";
  bool gate_open = true;
  int waiting = 0;
  // The device's dynamic ports, 1025 to 5000, handed out in turn (host order).
  uint16_t next_port = 1025;
};
WinsockState ws;

// The lookup answers of one thread, valid until its next lookup.
struct HostAnswer {
  // Its pointers lead into the other members of the same object, so the object is filled in place
  // and must not be copied.
  hostent entry;
  char name[256];
  // One slot that stays null, an empty alias list; the address list below has two so that the
  // address is followed by its null end.
  char* aliases[1];
  char* addresses[2];
  uint32_t address;
};
thread_local HostAnswer host_answer;
thread_local char dotted_text[16];

// Gives back SOCKET_ERROR so that a call can set the error and return in one statement; calls that
// answer a SOCKET or a pointer put their own value after a comma.
int Fail(int error) {
  SetLastError(static_cast<DWORD>(error));
  return SOCKET_ERROR;
}

bool Started() {
  pthread_mutex_lock(&ws.lock);
  bool on = ws.started > 0;
  pthread_mutex_unlock(&ws.lock);
  return on;
}

// A copy of the socket's entry; false (WSAENOTSOCK, or WSANOTINITIALISED) when it is none.
bool Find(SOCKET s, SocketEntry* out) {
  pthread_mutex_lock(&ws.lock);
  int error = 0;
  // A missing startup is reported ahead of a bad socket. The caller gets a copy, which can go out
  // of date as soon as the lock is released, so changes go back through the table.
  if (ws.started == 0) {
    error = WSANOTINITIALISED;
  } else {
    auto it = ws.sockets.find(s);
    if (it == ws.sockets.end()) error = WSAENOTSOCK;
    else *out = it->second;
  }
  pthread_mutex_unlock(&ws.lock);
  if (error) Fail(error);
  return error == 0;
}

// Applies a change to the table entry, not to a caller's copy, and does nothing if the socket was
// closed meanwhile. The plain function pointer cannot carry a value, so ioctlsocket and connect
// edit the table themselves.
void Update(SOCKET s, void (*change)(SocketEntry*)) {
  pthread_mutex_lock(&ws.lock);
  auto it = ws.sockets.find(s);
  if (it != ws.sockets.end()) change(&it->second);
  pthread_mutex_unlock(&ws.lock);
}

void MarkBound(SocketEntry* e) { e->bound = true; }

SOCKET AddSocket(const SocketEntry& entry) {
  pthread_mutex_lock(&ws.lock);
  SOCKET s = ws.next;
  ws.next += 4;
  ws.sockets[s] = entry;
  pthread_mutex_unlock(&ws.lock);
  return s;
}

// The address of a sockaddr the caller gave; 0 or its WinSock error.
int AddressOf(const sockaddr* name, int length, uint32_t* ipv4, uint16_t* port) {
  // Address and port are passed on in network order. On an error the outputs keep the caller's
  // zeros, which lets the callers hand them to CallFails before they look at the result.
  if (name == nullptr || length < static_cast<int>(sizeof(sockaddr_in))) return WSAEFAULT;
  const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(name);
  if (in->sin_family != AF_INET) return WSAEAFNOSUPPORT;
  *ipv4 = in->sin_addr.s_addr;
  *port = in->sin_port;
  return 0;
}

// The device reaches only its own loopback network.
bool Loopback(uint32_t ipv4) { return (ipv4 & 0xFF) == 127; }

int FillName(sockaddr* name, int* length, uint32_t ipv4, uint16_t port) {
  // A null name means the caller does not want the address, and that is no error; length is not
  // looked at then.
  if (name == nullptr) return 0;
  if (length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in))) return WSAEFAULT;
  sockaddr_in in;
  memset(&in, 0, sizeof in);
  in.sin_family = AF_INET;
  in.sin_port = port;
  in.sin_addr.s_addr = ipv4;
  memcpy(name, &in, sizeof in);
  *length = sizeof in;
  return 0;
}

hostent* Answer(const char* name, const uint32_t* address) {
  HostAnswer& a = host_answer;
  // Wipes this thread's previous answer. The zeroes also end both pointer lists and the name,
  // which is copied one byte short of the buffer.
  memset(&a, 0, sizeof a);
  strncpy(a.name, name, sizeof a.name - 1);
  a.entry.h_name = a.name;
  a.entry.h_aliases = a.aliases;
  a.entry.h_addrtype = AF_INET;
  a.entry.h_length = 4;
  a.entry.h_addr_list = a.addresses;
  // Without an address the list is empty, its first pointer being null.
  if (address != nullptr) {
    a.address = *address;
    a.addresses[0] = reinterpret_cast<char*>(&a.address);
  }
  return &a.entry;
}

bool ParseDotted(const char* text, uint32_t* out) {
  uint32_t parts[4];
  int n = 0;
  const char* p = text;
  while (n < 4) {
    if (*p < '0' || *p > '9') return false;
    uint32_t v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + static_cast<uint32_t>(*p++ - '0');
      // Tested at every digit, so v cannot grow beyond four digits and overflow however long the
      // text is.
      if (++digits > 3 || v > 255) return false;
    }
    parts[n++] = v;
    if (n < 4) {
      if (*p != '.') return false;
      ++p;
    }
  }
  // Rejects anything after the fourth part, a further dot included.
  if (*p != 0) return false;
  *out = parts[0] | (parts[1] << 8) | (parts[2] << 16) | (parts[3] << 24);
  return true;
}

enum : uint16_t { kFirstDynamicPort = 1025, kLastDynamicPort = 5000 };

// Binds fd to ipv4 and the next free dynamic port, as the device's stack chooses them.
int BindDynamic(int fd, uint32_t ipv4) {
  // Starts as "in use" so that the loop is entered; any other result, success or a different
  // error, ends it.
  int rc = -WSAEADDRINUSE;
  // Goes round the range once at most: 5000 - 1025 + 1 = 3976 ports.
  for (int tries = 0; tries <= kLastDynamicPort - kFirstDynamicPort && rc == -WSAEADDRINUSE; ++tries) {
    pthread_mutex_lock(&ws.lock);
    uint16_t port = ws.next_port;
    // The counter moves on whether or not the port turns out to be free, and 5000 is followed by
    // 1025. Taking the number under the lock keeps two threads from trying the same one at once,
    // while the bind itself runs outside it.
    ws.next_port = port >= kLastDynamicPort ? uint16_t{kFirstDynamicPort} : static_cast<uint16_t>(port + 1);
    pthread_mutex_unlock(&ws.lock);
    rc = bsd::Bind(fd, ipv4, htons(port));
  }
  // When the whole range is taken, the caller hears that there is no buffer space, not that an
  // address it never chose is in use.
  return rc == -WSAEADDRINUSE ? -WSAENOBUFS : rc;
}

// A socket used unbound is bound first, to a dynamic port. 0 or the WinSock error.
int BindImplicitly(SOCKET s, const SocketEntry& e) {
  // The result is positive, so callers can test and pass it on in one condition. Only the table
  // learns of the binding; the caller's copy still says unbound.
  if (e.bound) return 0;
  int rc = BindDynamic(e.fd, INADDR_ANY);
  if (rc < 0) return -rc;
  Update(s, MarkBound);
  return 0;
}

// A lookup waits while the gate is closed. Lock held.
void PassGate() {
  // Counted even when the gate is open, and announced through LayerChanged so that a thread
  // watching WinceResolverWaiting can notice. The wait is a loop because LayerWait may return for
  // some other change.
  ++ws.waiting;
  LayerChanged();
  while (!ws.gate_open) LayerWait(kForever);
  --ws.waiting;
  LayerChanged();
}

}  // namespace

// WinSock errors and the system's last error are one and the same value here, which is why Fail
// only needs SetLastError.
int WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

// Errors are returned directly and not left for WSAGetLastError, because a program may not ask
// that before a successful startup.
int WSAStartup(WORD version, WSADATA* data) {
  if (CallFails("WSAStartup", {version})) return static_cast<int>(GetLastError());
  if (data == nullptr) return WSAEFAULT;
  // The low byte is the major version and the high byte the minor one: 0x0101 asks for 1.1 and
  // 0x0002 for 2.0.
  if ((version & 0xFF) < 1) return WSAVERNOTSUPPORTED;
  memset(data, 0, sizeof *data);
  WORD highest = 0x0202;
  // A request beyond 2.2 is answered with 2.2: 0x0003 has major 3 and 0x0302 has minor 3, so both
  // get 0x0202. Lower requests come back as they were.
  bool above = (version & 0xFF) > 2 || ((version & 0xFF) == 2 && (version >> 8) > 2);
  data->wVersion = above ? highest : version;
  data->wHighVersion = highest;
  strcpy(data->szDescription, "WinSock 2.2");
  strcpy(data->szSystemStatus, "Running");
  data->iMaxSockets = 100;
  data->iMaxUdpDg = 0;
  pthread_mutex_lock(&ws.lock);
  // Counted only once the checks have passed, so a refused startup needs no WSACleanup.
  ++ws.started;
  pthread_mutex_unlock(&ws.lock);
  return 0;
}

int WSACleanup() {
  if (CallFails("WSACleanup")) return SOCKET_ERROR;
  pthread_mutex_lock(&ws.lock);
  bool was = ws.started > 0;
  // Only the count drops; the table keeps its sockets, but at zero Find turns them away with
  // WSANOTINITIALISED.
  if (was) --ws.started;
  pthread_mutex_unlock(&ws.lock);
  return was ? 0 : Fail(WSANOTINITIALISED);
}

SOCKET socket(int family, int type, int protocol) {
  if (CallFails("socket", {static_cast<uint32_t>(family), static_cast<uint32_t>(type),
                           static_cast<uint32_t>(protocol)}))
    return INVALID_SOCKET;
  if (!Started()) return Fail(WSANOTINITIALISED), INVALID_SOCKET;
  if (family != AF_INET) return Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
  if (type != SOCK_STREAM && type != SOCK_DGRAM) return Fail(WSAESOCKTNOSUPPORT), INVALID_SOCKET;
  bool datagram = type == SOCK_DGRAM;
  // Protocol 0 takes the one that goes with the type; otherwise it has to be TCP for a stream and
  // UDP for a datagram socket.
  if (protocol != 0 && protocol != (datagram ? IPPROTO_UDP : IPPROTO_TCP))
    return Fail(WSAEPROTONOSUPPORT), INVALID_SOCKET;
  int fd = bsd::Open(datagram);
  if (fd < 0) return Fail(-fd), INVALID_SOCKET;
  // A new socket begins blocking, unbound and with no connect under way.
  return AddSocket(SocketEntry{fd, datagram, true, false, false});
}

int closesocket(SOCKET s) {
  if (CallFails("closesocket", {static_cast<uint32_t>(s)})) return SOCKET_ERROR;
  SocketEntry e;
  if (!Find(s, &e)) return SOCKET_ERROR;
  pthread_mutex_lock(&ws.lock);
  // The entry goes before the descriptor is closed. In the other order the host could give the
  // same descriptor number to a new socket while the old entry still led to it.
  ws.sockets.erase(s);
  pthread_mutex_unlock(&ws.lock);
  bsd::Close(e.fd);
  return 0;
}

int shutdown(SOCKET s, int how) {
  if (CallFails("shutdown", {static_cast<uint32_t>(s), static_cast<uint32_t>(how)})) return SOCKET_ERROR;
  SocketEntry e;
  if (!Find(s, &e)) return SOCKET_ERROR;
  if (how < SD_RECEIVE || how > SD_BOTH) return Fail(WSAEINVAL);
  int rc = bsd::Shutdown(e.fd, how);
  return rc < 0 ? Fail(-rc) : 0;
}

int ioctlsocket(SOCKET s, long command, unsigned long* argument) {
  if (CallFails("ioctlsocket", {static_cast<uint32_t>(s), static_cast<uint32_t>(command),
                                argument ? static_cast<uint32_t>(*argument) : 0u}))
    return SOCKET_ERROR;
  SocketEntry e;
  if (!Find(s, &e)) return SOCKET_ERROR;
  if (argument == nullptr) return Fail(WSAEFAULT);
  if (command == FIONBIO) {
    // A nonzero argument asks for non-blocking mode, the reverse of the flag kept here.
    bool blocking = *argument == 0;
    int rc = bsd::SetBlocking(e.fd, blocking);
    if (rc < 0) return Fail(-rc);
    pthread_mutex_lock(&ws.lock);
    auto it = ws.sockets.find(s);
    // Recorded only after the host accepted the mode. connect uses the flag to choose its answers
    // and accept hands it on to new sockets.
    if (it != ws.sockets.end()) it->second.blocking = blocking;
    pthread_mutex_unlock(&ws.lock);
    return 0;
  }
  if (command == FIONREAD) {
    // Zero is a valid answer, meaning nothing is waiting; only a negative value is an error.
    int n = bsd::Readable(e.fd);
    if (n < 0) return Fail(-n);
    *argument = static_cast<unsigned long>(n);
    return 0;
  }
  return Fail(WSAEINVAL);
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
  uint32_t first = 0;
  // The option's first four bytes are taken for CallFails with memcpy, as value may not be
  // aligned; a null or shorter value is passed as 0.
  if (value != nullptr && length >= 4) memcpy(&first, value, 4);
  if (CallFails("setsockopt", {static_cast<uint32_t>(s), static_cast<uint32_t>(level),
                               static_cast<uint32_t>(name), first}))
    return SOCKET_ERROR;
  SocketEntry e;
  if (!Find(s, &e)) return SOCKET_ERROR;
  if (value == nullptr || length < 0) return Fail(WSAEFAULT);
  int rc = bsd::SetOption(e.fd, level, name, value, length);
  return rc < 0 ? Fail(-rc) : 0;
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
  if (CallFails("getsockopt", {static_cast<uint32_t>(s), static_cast<uint32_t>(level),
                               static_cast<uint32_t>(name)}))
    return SOCKET_ERROR;
  SocketEntry e;
  if (!Find(s, &e)) return SOCKET_ERROR;
  if (value == nullptr || length == nullptr || *length < 0) return Fail(WSAEFAULT);
  int rc = bsd::GetOption(e.fd, level, name, value, length);
  return rc < 0 ? Fail(-rc) : 0;
}

int bind(SOCKET s, const sockaddr* name, int length) {
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  // The verdict on the address is held back until after Find, so a bad socket is reported before a
  // bad address.
  int bad = AddressOf(name, length, &ipv4, &port);
  if (CallFails("bind", {static_cast<uint32_t>(s), ipv4, port})) return SOCKET_ERROR;
  SocketEntry e;
  if (!Find(s, &e)) return SOCKET_ERROR;
  if (bad) return Fail(bad);
  // A socket bound earlier, even implicitly by connect or sendto, cannot be bound again.
  if (e.bound) return Fail(WSAEINVAL);
  if (ipv4 != INADDR_ANY && !Loopback(ipv4)) return Fail(WSAEADDRNOTAVAIL);
  // Port 0 asks for any free one, which comes from the device's own range and not from the host's
  // choice.
  int rc = port == 0 ? BindDynamic(e.fd, ipv4) : bsd::Bind(e.fd, ipv4, port);
  if (rc < 0) return Fail(-rc);
  Update(s, MarkBound);
  return 0;
}

int listen(SOCKET s, int backlog) {
  if (CallFails("listen", {static_cast<uint32_t>(s), static_cast<uint32_t>(backlog)})) return SOCKET_ERROR;
  SocketEntry e;
  if (!Find(s, &e)) return SOCKET_ERROR;
  if (e.datagram) return Fail(WSAEOPNOTSUPP);
  // listen does not bind by itself, unlike connect and sendto: the socket must have its address
  // already.
  if (!e.bound) return Fail(WSAEINVAL);
  int rc = bsd::Listen(e.fd, backlog);
  return rc < 0 ? Fail(-rc) : 0;
}

int connect(SOCKET s, const sockaddr* name, int length) {
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  int bad = AddressOf(name, length, &ipv4, &port);
  if (CallFails("connect", {static_cast<uint32_t>(s), ipv4, port})) return SOCKET_ERROR;
  SocketEntry e;
  if (!Find(s, &e)) return SOCKET_ERROR;
  if (bad) return Fail(bad);
  if (ipv4 == INADDR_ANY) return Fail(WSAEADDRNOTAVAIL);
  if (!Loopback(ipv4)) return Fail(WSAENETUNREACH);
  // Done before the host's connect, so the local port comes from the dynamic range and not from
  // the host.
  if (int unbound = BindImplicitly(s, e)) return Fail(unbound);
  int rc = bsd::Connect(e.fd, ipv4, port);
  int error = 0;
  bool connecting = false;
  if (e.blocking) {
    // A blocking connect has finished when it returns, so its result is passed on as it is.
    error = rc < 0 ? -rc : 0;
  } else if (rc == 0) {
    // WinSock answers a non-blocking connect with would-block, done or not; once done,
    // a repeated connect tells it as WSAEISCONN.
    error = e.connecting ? WSAEISCONN : WSAEWOULDBLOCK;
    // At the first immediate success the caller hears WSAEWOULDBLOCK and this becomes true; when a
    // later connect succeeds again, it hears WSAEISCONN and this becomes false.
    connecting = !e.connecting;
  } else if (-rc == WSAEINPROGRESS) {
    // The host says "in progress" where WinSock programs expect would-block, the cue to wait with
    // select.
    error = WSAEWOULDBLOCK;
    connecting = true;
  } else if (-rc == WSAEALREADY) {
    pthread_mutex_lock(&ws.lock);
    error = ws.repeat_error;
    pthread_mutex_unlock(&ws.lock);
    connecting = true;
  } else {
    error = -rc;
  }
  pthread_mutex_lock(&ws.lock);
  auto it = ws.sockets.find(s);
  // e is only a copy, and the socket may have been closed while a blocking connect waited, so the
  // entry is looked up again. It counts as bound even if the connect failed, since the implicit
  // binding has taken place.
  if (it != ws.sockets.end()) {
    it->second.connecting = connecting;
    it->second.bound = true;
  }
  pthread_mutex_unlock(&ws.lock);
  return error ? Fail(error) : 0;
}

SOCKET accept(SOCKET s, sockaddr* address, int* length) {
  if (CallFails("accept", {static_cast<uint32_t>(s)})) return INVALID_SOCKET;
  SocketEntry e;
  if (!Find(s, &e)) return INVALID_SOCKET;
  // Checked before accepting; afterwards a failure would lose a connection already taken from the
  // queue.
  if (address != nullptr && (length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in))))
    return Fail(WSAEFAULT), INVALID_SOCKET;
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  int fd = bsd::Accept(e.fd, &ipv4, &port);
  if (fd < 0) return Fail(-fd), INVALID_SOCKET;
  // The new socket has the listener's blocking mode, as WinSock gives it.
  bsd::SetBlocking(fd, e.blocking);
  FillName(address, length, ipv4, port);
  // The accepted socket is a connected stream, hence marked bound, and getsockname will answer for
  // it.
  return AddSocket(SocketEntry{fd, false, e.blocking, true, false});
}

int send(SOCKET s, const char* data, int length, int flags) {
  if (CallFails("send", {static_cast<uint32_t>(s), static_cast<uint32_t>(length),
                         static_cast<uint32_t>(flags)}))
    return SOCKET_ERROR;
  SocketEntry e;
  if (!Find(s, &e)) return SOCKET_ERROR;
  if (data == nullptr || length < 0) return Fail(WSAEFAULT);
  // No flag is supported, so a call with one is refused before any data moves; recv, sendto and
  // recvfrom do the same.
  if (flags != 0) return Fail(WSAEOPNOTSUPP);
  // The table lock is not held here, so a send that blocks does not stop other threads from using
  // their sockets.
  long n = bsd::Send(e.fd, data, static_cast<size_t>(length));
  return n < 0 ? Fail(static_cast<int>(-n)) : static_cast<int>(n);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
  if (CallFails("recv", {static_cast<uint32_t>(s), static_cast<uint32_t>(length),
                         static_cast<uint32_t>(flags)}))
    return SOCKET_ERROR;
  SocketEntry e;
  if (!Find(s, &e)) return SOCKET_ERROR;
  if (buffer == nullptr || length < 0) return Fail(WSAEFAULT);
  if (flags != 0) return Fail(WSAEOPNOTSUPP);
  // Zero is passed on as success; for a stream that is how the end of the other side's data shows.
  long n = bsd::Recv(e.fd, buffer, static_cast<size_t>(length));
  return n < 0 ? Fail(static_cast<int>(-n)) : static_cast<int>(n);
}

int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr* to, int to_length) {
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  int bad = AddressOf(to, to_length, &ipv4, &port);
  if (CallFails("sendto", {static_cast<uint32_t>(s), static_cast<uint32_t>(length), ipv4, port}))
    return SOCKET_ERROR;
  SocketEntry e;
  if (!Find(s, &e)) return SOCKET_ERROR;
  // The destination is required: a null address has already become WSAEFAULT in AddressOf.
  if (bad) return Fail(bad);
  if (data == nullptr || length < 0) return Fail(WSAEFAULT);
  if (flags != 0) return Fail(WSAEOPNOTSUPP);
  if (!Loopback(ipv4)) return Fail(WSAENETUNREACH);
  if (int unbound = BindImplicitly(s, e)) return Fail(unbound);
  long n = bsd::SendTo(e.fd, data, static_cast<size_t>(length), ipv4, port);
  Update(s, MarkBound);  // the system bound it, sent or not
  return n < 0 ? Fail(static_cast<int>(-n)) : static_cast<int>(n);
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* from_length) {
  if (CallFails("recvfrom", {static_cast<uint32_t>(s), static_cast<uint32_t>(length),
                             static_cast<uint32_t>(flags)}))
    return SOCKET_ERROR;
  SocketEntry e;
  if (!Find(s, &e)) return SOCKET_ERROR;
  if (buffer == nullptr || length < 0) return Fail(WSAEFAULT);
  // Looked at before receiving, since a datagram taken and then refused would be lost.
  if (from != nullptr && (from_length == nullptr || *from_length < static_cast<int>(sizeof(sockaddr_in))))
    return Fail(WSAEFAULT);
  if (flags != 0) return Fail(WSAEOPNOTSUPP);
  if (!e.bound) return Fail(WSAEINVAL);  // WinSock refuses an unbound socket
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  long n = bsd::RecvFrom(e.fd, buffer, static_cast<size_t>(length), &ipv4, &port);
  // A datagram larger than the buffer is not an ordinary failure: the sender is still filled in
  // below before the call reports WSAEMSGSIZE.
  if (n < 0 && n != -WSAEMSGSIZE) return Fail(static_cast<int>(-n));
  FillName(from, from_length, ipv4, port);
  return n < 0 ? Fail(WSAEMSGSIZE) : static_cast<int>(n);
}

namespace {

int NameOf(const char* call, SOCKET s, sockaddr* name, int* length, bool peer) {
  if (CallFails(call, {static_cast<uint32_t>(s)})) return SOCKET_ERROR;
  SocketEntry e;
  if (!Find(s, &e)) return SOCKET_ERROR;
  if (name == nullptr || length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in)))
    return Fail(WSAEFAULT);
  // An unbound socket has no address of its own to tell. For the peer's name the decision is left
  // to the host.
  if (!peer && !e.bound) return Fail(WSAEINVAL);
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  int rc = bsd::Name(e.fd, peer, &ipv4, &port);
  if (rc < 0) return Fail(-rc);
  FillName(name, length, ipv4, port);
  return 0;
}

}  // namespace

int getsockname(SOCKET s, sockaddr* name, int* length) { return NameOf("getsockname", s, name, length, false); }
int getpeername(SOCKET s, sockaddr* name, int* length) { return NameOf("getpeername", s, name, length, true); }

int select(int, fd_set* read, fd_set* write, fd_set* except, const timeval* timeout) {
  fd_set* sets[3] = {read, write, except};
  uint32_t counts[3];
  // Taken now because the sets are overwritten with the results later, and the second walk needs
  // the original lengths.
  for (int k = 0; k < 3; ++k) counts[k] = sets[k] ? sets[k]->fd_count : 0;
  if (CallFails("select", {counts[0], counts[1], counts[2],
                           timeout ? static_cast<uint32_t>(timeout->tv_sec * 1000 + timeout->tv_usec / 1000) : INFINITE}))
    return SOCKET_ERROR;
  if (!Started()) return Fail(WSANOTINITIALISED);
  // Room for three full sets; the count check in the loop below keeps the writes within it.
  int fds[3 * kWinsockSetSize], want[3 * kWinsockSetSize], got[3 * kWinsockSetSize];
  int count = 0;
  pthread_mutex_lock(&ws.lock);
  int error = 0;
  // Flattens the sets into one list, read first, then write, then except, marked 1, 2 and 4.
  // Descriptors are resolved under the lock so that the poll can run without it, and one unknown
  // socket fails the whole call.
  for (int k = 0; k < 3 && !error; ++k) {
    if (counts[k] > kWinsockSetSize) error = WSAEINVAL;
    for (uint32_t i = 0; i < counts[k] && !error; ++i) {
      auto it = ws.sockets.find(sets[k]->fd_array[i]);
      if (it == ws.sockets.end()) error = WSAENOTSOCK;
      else fds[count] = it->second.fd, want[count] = 1 << k, ++count;
    }
  }
  pthread_mutex_unlock(&ws.lock);
  if (error) return Fail(error);
  if (count == 0) return Fail(WSAEINVAL);  // WinSock refuses three empty sets
  // No timeout means waiting without limit, passed on as -1.
  int ms = -1;
  if (timeout != nullptr) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return Fail(WSAEINVAL);
    // Fractions of a millisecond are dropped: 1 s and 500000 us give 1500, while 900 us give 0, a
    // check without waiting.
    ms = static_cast<int>(timeout->tv_sec * 1000 + timeout->tv_usec / 1000);
  }
  int ready = bsd::Poll(fds, want, got, count, ms);
  if (ready < 0) return Fail(-ready);
  int n = 0;
  // Follows the same order as the flattening, with n advancing once per original entry, ready or
  // not, so got stays in step with the sets.
  for (int k = 0; k < 3; ++k) {
    if (sets[k] == nullptr) continue;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < counts[k]; ++i) {
      if (got[n++] == 0) continue;
      // Packs the ready sockets to the front in place, which works because kept does not run ahead
      // of i. For A B C with results 0, 1, 1 the set becomes B C with a count of 2.
      sets[k]->fd_array[kept++] = sets[k]->fd_array[i];
    }
    sets[k]->fd_count = kept;
  }
  int total = 0;
  // Counts places in the sets, so a socket ready both for reading and for writing adds two.
  for (int k = 0; k < 3; ++k) total += sets[k] ? static_cast<int>(sets[k]->fd_count) : 0;
  return total;
}

int __WSAFDIsSet(SOCKET s, fd_set* set) {
  if (set == nullptr) return 0;
  // The second bound protects the array if the caller's count is larger than the set can hold.
  for (unsigned i = 0; i < set->fd_count && i < kWinsockSetSize; ++i)
    if (set->fd_array[i] == s) return 1;
  return 0;
}

uint32_t inet_addr(const char* text) {
  uint32_t v = 0;
  if (text == nullptr || !ParseDotted(text, &v)) return INADDR_NONE;
  return v;
}

char* inet_ntoa(in_addr address) {
  uint32_t v = address.s_addr;
  std::string t = std::to_string(v & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) + "." +
                  std::to_string((v >> 16) & 0xFF) + "." + std::to_string(v >> 24);
  // The buffer belongs to the thread, and its next call overwrites the text; callers who need it
  // longer must copy it.
  strcpy(dotted_text, t.c_str());
  return dotted_text;
}

// Swaps unconditionally, 0x1234 to 0x3412. Swapping twice restores the value, so ntohs can use the
// same function, as ntohl uses htonl.
uint16_t htons(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint16_t ntohs(uint16_t v) { return htons(v); }
uint32_t htonl(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
uint32_t ntohl(uint32_t v) { return htonl(v); }

hostent* gethostbyname(const char* name) {
  if (CallFails("gethostbyname")) return nullptr;
  if (!Started()) return Fail(WSANOTINITIALISED), nullptr;
  if (name == nullptr) return Fail(WSAEFAULT), nullptr;
  uint32_t dotted = 0;
  // A dotted address needs no lookup: it is answered at once, past the gate and the table.
  if (ParseDotted(name, &dotted)) return Answer(name, &dotted);
  LayerLock();
  PassGate();
  // Searched only after the gate has opened, so answers added while the lookup was held still
  // count. The name must match exactly, letter case included.
  auto it = ws.names.find(name);
  // Copied, because the table may change once the lock is released. An unlisted name counts as not
  // found.
  NameAnswer answer = it == ws.names.end() ? NameAnswer{0, WSAHOST_NOT_FOUND} : it->second;
  LayerUnlock();
  if (answer.error) return Fail(answer.error), nullptr;
  return Answer(name, &answer.ipv4);
}

hostent* gethostbyaddr(const char* address, int length, int type) {
  uint32_t ipv4 = 0;
  // The bytes are copied in the order given, network order, which is also how the reverse table is
  // keyed.
  if (address != nullptr && length == 4) memcpy(&ipv4, address, 4);
  if (CallFails("gethostbyaddr", {ipv4, static_cast<uint32_t>(length), static_cast<uint32_t>(type)}))
    return nullptr;
  if (!Started()) return Fail(WSANOTINITIALISED), nullptr;
  if (address == nullptr || length != 4) return Fail(WSAEFAULT), nullptr;
  if (type != AF_INET) return Fail(WSAEAFNOSUPPORT), nullptr;
  LayerLock();
  PassGate();
  auto it = ws.reverse.find(ipv4);
  bool found = it != ws.reverse.end();
  // Taken as a copy under the lock, since Answer runs after it is released.
  std::string name = found ? it->second : std::string();
  LayerUnlock();
  if (!found) return Fail(WSAHOST_NOT_FOUND), nullptr;
  return Answer(name.c_str(), &ipv4);
}

int gethostname(char* name, int length) {
  if (CallFails("gethostname", {static_cast<uint32_t>(length)})) return SOCKET_ERROR;
  if (!Started()) return Fail(WSANOTINITIALISED);
  LayerLock();
  std::string host = ws.host_name;
  LayerUnlock();
  // The terminator has to fit as well: "device" has 6 characters and needs a length of at least 7.
  // A short buffer is left untouched.
  if (name == nullptr || length <= static_cast<int>(host.size())) return Fail(WSAEFAULT);
  memcpy(name, host.c_str(), host.size() + 1);
  return 0;
}

// ---- The device's side ------------------------------------------------------------------------

void WinceResolverAdd(const char* name, uint32_t ipv4) {
  LayerLock();
  // Replaces an earlier answer for the same name, one set by WinceResolverFail included.
  ws.names[name] = NameAnswer{ipv4, 0};
  LayerUnlock();
}

void WinceResolverFail(const char* name, int error) {
  LayerLock();
  // The error should not be 0, because gethostbyname takes 0 to mean a usable address and would
  // answer 0.0.0.0.
  ws.names[name] = NameAnswer{0, error};
  LayerUnlock();
}

void WinceResolverAddReverse(uint32_t ipv4, const char* name) {
  LayerLock();
  ws.reverse[ipv4] = name;
  LayerUnlock();
}

void WinceSetHostName(const char* name) {
  LayerLock();
  ws.host_name = name;
  LayerUnlock();
}

void WinceResolverGate(bool open) {
  LayerLock();
  ws.gate_open = open;
  // Wakes the lookups waiting in PassGate so that they test the gate again; without it they could
  // sleep on after it opened.
  LayerChanged();
  LayerUnlock();
}

int WinceResolverWaiting() {
  LayerLock();
  // Lets the device's side see that a lookup has really reached a closed gate before it changes
  // the answers or opens it.
  int n = ws.waiting;
  LayerUnlock();
  return n;
}

void WinceConnectRepeatError(int error) {
  pthread_mutex_lock(&ws.lock);
  ws.repeat_error = error;
  pthread_mutex_unlock(&ws.lock);
}

void WinceSocketsNextPort(uint16_t port) {
  pthread_mutex_lock(&ws.lock);
  // In host order. A port outside the dynamic range is ignored, which keeps the counter where
  // BindDynamic expects it.
  if (port >= kFirstDynamicPort && port <= kLastDynamicPort) ws.next_port = port;
  pthread_mutex_unlock(&ws.lock);
}

int WinceSocketsOpen() {
  pthread_mutex_lock(&ws.lock);
  int n = static_cast<int>(ws.sockets.size());
  pthread_mutex_unlock(&ws.lock);
  return n;
}

void WinsockReset() {
  pthread_mutex_lock(&ws.lock);
  for (auto& s : ws.sockets) bsd::Close(s.second.fd);
  ws.sockets.clear();
  ws.next = 0x40;
  ws.started = 0;
  ws.repeat_error = WSAEALREADY;
  ws.next_port = kFirstDynamicPort;
  pthread_mutex_unlock(&ws.lock);
  // The two locks are taken one after the other and not nested. The waiting count is left alone,
  // because lookups still in PassGate lower it themselves once the opened gate lets them through.
  LayerLock();
  ws.names.clear();
  ws.reverse.clear();
  ws.host_name = "device";
  ws.gate_open = true;
  LayerChanged();
  LayerUnlock();
}

}  // namespace wce
