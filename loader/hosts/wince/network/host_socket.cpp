// WinSock back end of loader_wince: IPv4 sockets over WS2, non-blocking connects that wait
// for the device's data connection, readiness by select for the shared per-yield poll
// (socket/socket_poll.cpp), the WinSock error map, port picking for port-0 binds, and the host
// strings. Name lookups are the shared half's (socket/host_resolver.cpp) over the lock, thread
// and lookup given here.
#include "host/host_socket.h"

#include "clib/strings.h"
#include "host/host_network.h"
#include "host/host_upcalls.h"
#include "socket_poll.h"
#include "socket_resolver.h"
#include "wince_api.h"
#include "network/wince_cellular.h"

namespace {

// ---- Errors

int32_t CodeOfWsa(int e) {
  switch (e) {
    case 0: return kSocketErrOther;
    case wce::WSAEBADF:
    case wce::WSAEINVAL:
    case wce::WSAEADDRNOTAVAIL: return kSocketErrBadArgument;
    case wce::WSAEACCES: return kSocketErrNotStarted;
    case wce::WSAEWOULDBLOCK:
    case wce::WSATRY_AGAIN: return kSocketErrWouldBlock;
    case wce::WSAEINPROGRESS: return kSocketErrInProgress;
    case wce::WSAEALREADY: return kSocketErrAlready;
    case wce::WSAENOTSOCK: return kSocketErrNotSocket;
    case wce::WSAEPFNOSUPPORT:
    case wce::WSAEAFNOSUPPORT: return kSocketErrUnsupported;
    case wce::WSAEADDRINUSE: return kSocketErrAddressInUse;
    case wce::WSAENETUNREACH:
    case wce::WSAEHOSTUNREACH: return kSocketErrUnreachable;
    case wce::WSAECONNABORTED:
    case wce::WSAECONNRESET: return kSocketErrReset;
    case wce::WSAEISCONN: return kSocketErrConnected;
    case wce::WSAENOTCONN: return kSocketErrNotConnected;
    case wce::WSAETIMEDOUT: return kSocketErrTimedOut;
    default: return kSocketErrOther;  // refused, message size, network down, no buffers ...
  }
}

// The Socket error of a WinSock error: level 0 for would-block (and for accept failures).
void SetWsaError(int e, bool accepting = false) {
  int32_t level = accepting || e == wce::WSAEWOULDBLOCK ? kErrorLevelExpected : kErrorLevelRejected;
  SetError(kErrSocket, CodeOfWsa(e), level);
}

void SetLastWsaError(bool accepting = false) { SetWsaError(wce::WSAGetLastError(), accepting); }

int Refuse(int32_t code) {
  SetError(kErrSocket, code, kErrorLevelRejected);
  return 1;
}

wce::SOCKET SocketOf(const SocketRecord* record) { return wce::SOCKET(uint32_t(record->fd)); }

// ---- Port picking: port-0 binds walk upwards from the first one the system chose

struct PortPicking {
  bool on;           // WinMobSocketBindOK is 0
  uint16_t counter;  // network order: the port the last port-0 bind got; kept for the process
};
PortPicking picking;

uint16_t Swap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

// ---- Addresses (the Socket module hands ports over in network order)

wce::sockaddr_in NameOf(const SocketAddress& address) {
  wce::sockaddr_in name;
  MemZero(&name, sizeof name);
  name.sin_family = wce::AF_INET;
  name.sin_addr.s_addr = address.ipv4;
  name.sin_port = address.port;
  return name;
}

void FillAddress(const wce::sockaddr_in& name, SocketAddress* out) {
  out->local = 0;
  out->ipv4 = name.sin_addr.s_addr;
  out->port = name.sin_port;
}

wce::sockaddr* Any(wce::sockaddr_in* name) { return reinterpret_cast<wce::sockaddr*>(name); }

int Bind(SocketRecord* record, const SocketAddress* address, int reuse) {
  if (!record || record->bound) return Refuse(kSocketErrBadArgument);
  wce::sockaddr_in name = NameOf(*address);
  wce::SOCKET s = SocketOf(record);
  if (reuse) {
    int on = 1;
    if (wce::setsockopt(s, wce::SOL_SOCKET, wce::SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on) != 0) {
      SetLastWsaError();
      return 1;
    }
  }
  bool pick = picking.on && address->port == 0;
  if (pick && picking.counter != 0) {
    uint16_t next = uint16_t(Swap16(picking.counter) + 1);
    if (next > 5000) next = 1024;
    name.sin_port = Swap16(next);
  }
  if (wce::bind(s, Any(&name), sizeof name) != 0) {
    SetLastWsaError();
    return 1;
  }
  record->bound = 1;
  SocketAddress bound;
  MemZero(&bound, sizeof bound);
  if (HostSocketGetLocalName(record, &bound) == 0 && pick) picking.counter = bound.port;
  return 0;
}

// ---- Options

struct OptionRow {
  int level;
  int name;
};
const OptionRow kOptionRows[] = {
    {0, 0},
    {wce::IPPROTO_TCP, wce::TCP_NODELAY},
    {wce::SOL_SOCKET, wce::SO_KEEPALIVE},
    {wce::SOL_SOCKET, wce::SO_BROADCAST},
    {wce::IPPROTO_IP, wce::IP_ADD_MEMBERSHIP},
    {wce::IPPROTO_IP, wce::IP_DROP_MEMBERSHIP},
};
const int kOptionCount = int(sizeof kOptionRows / sizeof kOptionRows[0]);

// ---- select over the records' interest (kSocketPollRead / kSocketPollWrite asked in, ready
// out), at most the device's 64 sockets a set; timeout -1 blocks, the poll passes 0. 0 when
// something is ready, 1 when nothing is or select failed.

void AddOnce(wce::fd_set* set, wce::SOCKET s) {
  for (unsigned i = 0; i < set->fd_count; ++i)
    if (set->fd_array[i] == s) return;
  if (set->fd_count < wce::kWinsockSetSize) set->fd_array[set->fd_count++] = s;
}

int SocketSelect(SocketRecord* const* records, int* interest, int count, int timeoutMs) {
  wce::fd_set readSet, writeSet;
  readSet.fd_count = 0;
  writeSet.fd_count = 0;
  for (int i = 0; i < count; ++i) {
    if (!records[i]) continue;
    if (interest[i] & kSocketPollRead) AddOnce(&readSet, SocketOf(records[i]));
    if (interest[i] & kSocketPollWrite) AddOnce(&writeSet, SocketOf(records[i]));
  }
  wce::timeval wait;
  wait.tv_sec = timeoutMs / 1000;
  wait.tv_usec = (timeoutMs % 1000) * 1000;
  int ready = wce::select(0, readSet.fd_count ? &readSet : nullptr, writeSet.fd_count ? &writeSet : nullptr,
                          nullptr, timeoutMs < 0 ? nullptr : &wait);
  if (ready == wce::SOCKET_ERROR) {
    SetLastWsaError();
    return 1;
  }
  if (ready == 0) return 1;
  for (int i = 0; i < count; ++i) {
    if (!records[i]) continue;
    wce::SOCKET s = SocketOf(records[i]);
    interest[i] = (wce::__WSAFDIsSet(s, &readSet) ? kSocketPollRead : 0) |
                  (wce::__WSAFDIsSet(s, &writeSet) ? kSocketPollWrite : 0);
  }
  return 0;
}

// ---- The name lookups' lock, thread and lookup

wce::CRITICAL_SECTION* ResolverSection() {
  // Made once and kept for the process: a dropped lookup thread can end after the module
  // stopped.
  static wce::CRITICAL_SECTION section;
  static bool made = [] {
    wce::InitializeCriticalSection(&section);
    return true;
  }();
  (void)made;
  return &section;
}

struct ThreadStart {
  void (*body)(void*);
  void* job;
};

wce::DWORD LookupThreadMain(wce::LPVOID argument) {
  ThreadStart* start = static_cast<ThreadStart*>(argument);
  ThreadStart copy = *start;
  delete start;
  copy.body(copy.job);
  return 0;
}

char host_text[64];  // the host-name, domain-name and connection-name answers

}  // namespace

void ResolverLock() { wce::EnterCriticalSection(ResolverSection()); }
void ResolverUnlock() { wce::LeaveCriticalSection(ResolverSection()); }

int ResolverThreadStart(void (*body)(void*), void* job, uintptr_t* thread) {
  ThreadStart* start = new ThreadStart{body, job};
  wce::HANDLE handle = wce::CreateThread(nullptr, 0, LookupThreadMain, start, 0, nullptr);
  if (!handle) {
    delete start;
    return 1;
  }
  // The thread is never waited for: its handle goes at once.
  wce::CloseHandle(handle);
  *thread = 1;
  return 0;
}

void ResolverThreadRelease(uintptr_t, int) {}

int ResolverLookup(const char* name, uint32_t* ipv4, int onThread) {
  // The lookup thread waits for the data connection first; the application thread never
  // blocks on it.
  if (onThread) CellularWaitConnected();
  wce::hostent* entry = wce::gethostbyname(name);
  if (!entry || !entry->h_addr_list || !entry->h_addr_list[0]) return 1;
  MemCopy(ipv4, entry->h_addr_list[0], 4);
  return 0;
}

int HostSocketInit() {
  wce::WSADATA data;
  if (wce::WSAStartup(0x0202, &data) != 0) return Refuse(kSocketErrNotStarted);
  picking.on = ConfigGetIntDefault("WinMobSocketBindOK", 0) == 0;
  return 0;
}

void HostSocketTerminate() { wce::WSACleanup(); }

SocketRecord* HostSocketOpen(int type, int kind) {
  if (kind != 0) {
    Refuse(kSocketErrUnsupported);
    return nullptr;
  }
  wce::SOCKET s = type == 1 ? wce::socket(wce::AF_INET, wce::SOCK_DGRAM, wce::IPPROTO_UDP)
                            : wce::socket(wce::AF_INET, wce::SOCK_STREAM, wce::IPPROTO_TCP);
  if (s == wce::INVALID_SOCKET) {
    SetLastWsaError();
    return nullptr;
  }
  SocketRecord* record = HostSocketAdopt(int(s));
  if (!record) {
    wce::closesocket(s);
    return nullptr;
  }
  record->type = uint8_t(type);
  return record;
}

SocketRecord* HostSocketAdopt(int descriptor) {
  SocketRecord* record = SocketRecordClaim();
  if (!record) return nullptr;
  record->fd = descriptor;
  wce::SOCKET s = SocketOf(record);
  unsigned long on = 1;
  wce::ioctlsocket(s, wce::FIONBIO, &on);
  int noDelay = ConfigGetIntDefault("SO_NODELAY", -1);
  if (noDelay != -1)
    wce::setsockopt(s, wce::IPPROTO_TCP, wce::TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  SocketActiveAppend(record);
  return record;
}

int HostSocketBind(SocketRecord* record, const SocketAddress* address, int reuse) {
  return Bind(record, address, reuse);
}

int HostSocketListen(SocketRecord* record, int backlog) {
  if (wce::listen(SocketOf(record), backlog) != 0) {
    SetLastWsaError();
    return 1;
  }
  record->acceptArmed = 1;
  return 0;
}

int HostSocketConnect(SocketRecord* record, const SocketAddress* address) {
  if (!record) return Refuse(kSocketErrBadArgument);
  HostNetworkEnsure(0);
  MemCopy(&record->target, address, sizeof(SocketAddress));
  record->connectPending = 1;
  record->connectReported = 0;
  return HostSocketConnectAttempt(record, 1) ? 0 : 1;
}

int HostSocketConnectAttempt(SocketRecord* record, int report) {
  if (HostNetworkIsConnecting()) {
    // Tried again by the poll once the data connection is up.
    SetError(kErrSocket, report ? kSocketErrInProgress : kSocketErrWouldBlock,
                            report ? kErrorLevelRejected : kErrorLevelExpected);
    return 0;
  }
  if (!record->bound) {
    // Bound as the application would bind it, so that port picking covers client sockets;
    // without SO_REUSEADDR, so that no other socket can take over its traffic.
    SocketAddress any;
    MemZero(&any, sizeof any);
    Bind(record, &any, 0);
  }
  wce::sockaddr_in name = NameOf(record->target);
  int rc = wce::connect(SocketOf(record), Any(&name), sizeof name);
  int e = rc == 0 ? 0 : wce::WSAGetLastError();
  record->connectPending = 0;
  if (rc == 0 || e == wce::WSAEISCONN) {
    record->connectReported = 1;
    record->bound = 1;
    SocketPostConnectResult(record, 0);
    return 1;
  }
  if (e == wce::WSAEINVAL) e = wce::WSAEALREADY;
  if (e == wce::WSAEWOULDBLOCK) e = wce::WSAEINPROGRESS;
  if (report) SetWsaError(e);
  if (e == wce::WSAEINPROGRESS || e == wce::WSAEALREADY) return 0;
  record->connectReported = 1;
  SocketPostConnectResult(record, 1);
  return 0;
}

SocketRecord* HostSocketAccept(SocketRecord* record, SocketAddress* addressOut) {
  wce::sockaddr_in peer;
  MemZero(&peer, sizeof peer);
  int length = sizeof peer;
  wce::SOCKET s = wce::accept(SocketOf(record), Any(&peer), &length);
  // Armed again on every accept, so a connection that vanished before it was taken does
  // not leave the listener deaf.
  record->acceptArmed = 1;
  if (s == wce::INVALID_SOCKET) {
    SetLastWsaError(true);
    return nullptr;
  }
  SocketRecord* accepted = HostSocketAdopt(int(s));
  if (!accepted) {
    wce::closesocket(s);
    return nullptr;
  }
  accepted->type = 0;
  accepted->bound = 1;
  if (addressOut) FillAddress(peer, addressOut);
  return accepted;
}

int HostSocketClose(SocketRecord* record) {
  wce::SOCKET s = SocketOf(record);
  wce::shutdown(s, wce::SD_BOTH);
  wce::closesocket(s);
  record->fd = -1;
  if (SocketActiveRemove(record)) Refuse(kSocketErrBadArgument);
  SocketRecordRelease(record);
  return 0;
}

// A transfer on a stream socket whose connect waits for the data connection would block,
// as it does once the connect has reached the system and as on loader_linux: the program
// tries again later rather than taking the socket for broken.
namespace {
int ConnectStillPending() {
  SetError(kErrSocket, kSocketErrWouldBlock, kErrorLevelExpected);
  return -1;
}
}  // namespace

int HostSocketRecv(SocketRecord* record, void* buffer, int length, int) {
  if (record->connectPending) return ConnectStillPending();
  int n = wce::recv(SocketOf(record), static_cast<char*>(buffer), length, 0);
  if (n == wce::SOCKET_ERROR) {
    SetLastWsaError();
    return -1;
  }
  return n;
}

int HostSocketSend(SocketRecord* record, const void* data, int length, int) {
  if (record->connectPending) return ConnectStillPending();
  int n = wce::send(SocketOf(record), static_cast<const char*>(data), length, 0);
  if (n == wce::SOCKET_ERROR) {
    SetLastWsaError();
    return -1;
  }
  return n;
}

int HostSocketRecvFrom(SocketRecord* record, void* buffer, int length, int, SocketAddress* addressOut) {
  if (!record || (record->type != 0 && !record->bound)) {
    Refuse(kSocketErrBadArgument);
    return -1;
  }
  if (record->type == 0) {
    Refuse(kSocketErrUnsupported);
    return -1;
  }
  wce::sockaddr_in from;
  MemZero(&from, sizeof from);
  int fromLength = sizeof from;
  int n = wce::recvfrom(SocketOf(record), static_cast<char*>(buffer), length, 0, Any(&from), &fromLength);
  if (n == wce::SOCKET_ERROR) {
    SetLastWsaError();
    return -1;
  }
  if (addressOut) FillAddress(from, addressOut);
  return n;
}

int HostSocketSendTo(SocketRecord* record, const void* data, int length, int, const SocketAddress* address) {
  if (!record) {
    Refuse(kSocketErrBadArgument);
    return -1;
  }
  if (record->type == 0) {
    Refuse(kSocketErrUnsupported);
    return -1;
  }
  wce::sockaddr_in to = NameOf(*address);
  int n = wce::sendto(SocketOf(record), static_cast<const char*>(data), length, 0, Any(&to), sizeof to);
  record->bound = 1;
  if (n == wce::SOCKET_ERROR) {
    SetLastWsaError();
    return -1;
  }
  return n;
}

namespace {

int GetName(SocketRecord* record, SocketAddress* addressOut, bool peer) {
  wce::sockaddr_in name;
  MemZero(&name, sizeof name);
  int length = sizeof name;
  int rc = peer ? wce::getpeername(SocketOf(record), Any(&name), &length)
                : wce::getsockname(SocketOf(record), Any(&name), &length);
  if (rc != 0) {
    SetLastWsaError();
    return 1;
  }
  FillAddress(name, addressOut);
  return 0;
}

}  // namespace

int HostSocketGetLocalName(SocketRecord* record, SocketAddress* addressOut) { return GetName(record, addressOut, false); }
int HostSocketGetPeerName(SocketRecord* record, SocketAddress* addressOut) { return GetName(record, addressOut, true); }

int HostSocketSetOption(SocketRecord* record, int option, const void* value, int length) {
  if (option < 1 || option >= kOptionCount) return Refuse(kSocketErrBadArgument);
  const OptionRow& row = kOptionRows[option];
  return wce::setsockopt(SocketOf(record), row.level, row.name, static_cast<const char*>(value), length) == 0 ? 0 : 1;
}

int HostSocketGetOption(SocketRecord* record, int option, void* value, int* length) {
  if (option < 1 || option >= kOptionCount) return Refuse(kSocketErrBadArgument);
  const OptionRow& row = kOptionRows[option];
  return wce::getsockopt(SocketOf(record), row.level, row.name, static_cast<char*>(value), length) == 0 ? 0 : 1;
}

int HostSocketParseAddress(uint32_t* out, const char* text) {
  uint32_t address = wce::inet_addr(text);
  *out = address;
  // WinSock cannot tell the broadcast address from no address.
  return address == wce::INADDR_NONE ? 1 : 0;
}

namespace {

// The machine's name (gethostname) into host_text; false (with (12, 1, 1) and an empty text) when it fails.
bool MachineName() {
  if (wce::gethostname(host_text, sizeof host_text) != 0) {
    host_text[0] = 0;
    Refuse(kSocketErrBadArgument);
    return false;
  }
  host_text[sizeof host_text - 1] = 0;
  return true;
}

void DomainName() {
  if (!MachineName()) return;
  wce::hostent* self = wce::gethostbyname(host_text);
  host_text[0] = 0;
  if (!self || !self->h_addr_list || !self->h_addr_list[0]) {
    Refuse(kSocketErrBadArgument);
    return;
  }
  if (self->h_addr_list[0][0] == 0) return;
  char address[4];
  MemCopy(address, self->h_addr_list[0], 4);
  wce::hostent* named = wce::gethostbyaddr(address, self->h_length, self->h_addrtype);
  if (!named) {
    if (wce::WSAGetLastError() != wce::WSAHOST_NOT_FOUND) Refuse(kSocketErrBadArgument);
    return;
  }
  const char* name = named->h_name;
  const char* dot = name;
  while (*dot && *dot != '.') ++dot;
  StrLCopy(host_text, *dot ? dot + 1 : name, sizeof host_text);
}

}  // namespace

const char* HostSocketGetString(int property) {
  host_text[0] = 0;
  if (property == 4) {
    MachineName();
  } else if (property == 3) {
    DomainName();
  } else if (property == 5) {
    CellularConnectionName(host_text, sizeof host_text);
  } else {
    Refuse(kSocketErrBadArgument);
  }
  return host_text;
}

int HostSocketWatchReadable(SocketRecord*, int) { return 0; }
int HostSocketWatchWritable(SocketRecord*, int) { return 0; }

namespace {

// The poll never waits: select with a zero timeout.
int SelectReady(SocketRecord* const* records, int* interest, int count) {
  return SocketSelect(records, interest, count, 0);
}

}  // namespace

const SocketPollHost kSocketPollHost = {SelectReady};
