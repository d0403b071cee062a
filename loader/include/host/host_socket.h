// Socket roles over the host's network stack. Records and addresses belong to the Socket
// module; counts are -1 on failure, other roles 1 or NULL, each with the error triple set.
#pragma once

#include <stddef.h>
#include <stdint.h>

// An address as applications hand it over (part of the application interface). The port is
// in network order; images of ABI 2.0 to 2.4 give it in host order, which the Socket module
// turns round on a copy, so the back end always sees network order.
struct SocketAddress {
  uint8_t local;       // 1 local socket, 0 IPv4
  char path[128];      // local path, or the abstract name
  uint8_t abstract;    // 1: path is a name in the abstract namespace
  uint8_t padding[2];
  uint32_t ipv4;       // network order
  uint16_t port;
  char text[130];      // written by n7qSocketAddressToText
};
static_assert(sizeof(SocketAddress) == 268, "SocketAddress is part of the application interface");
static_assert(offsetof(SocketAddress, abstract) == 129 && offsetof(SocketAddress, ipv4) == 132 &&
                  offsetof(SocketAddress, port) == 136 && offsetof(SocketAddress, text) == 138,
              "SocketAddress field offsets");

// One socket; the Socket module owns the table of them, the back end fills them.
struct SocketRecord {
  int32_t fd;
  uint8_t type;            // 0 stream, 1 datagram
  uint8_t connectPending;
  uint8_t bound;           // bound, connected or has sent
  uint8_t local;           // a local socket
  uint8_t acceptArmed;     // set by listen and after each accept, cleared when event 2 is posted
  uint8_t ownsPath;        // this record bound the path it reports (an accepted one did not)
  uint8_t connectReported; // event 1 of the current connect was posted
  SocketAddress target;    // the connect destination
};

// Socket events (callback device 12).
enum SocketEventId : int32_t {
  kSocketEventLookup = 0,
  kSocketEventConnect = 1,
  kSocketEventAccept = 2,
  kSocketEventReadable = 3,
  kSocketEventWritable = 4,
  kSocketEventCount = 5,
};

// SocketError codes (device 12).
enum SocketErrorCode : int32_t {
  kSocketErrOther = 0,
  kSocketErrBadArgument = 1,
  kSocketErrTooMany = 2,
  kSocketErrNotStarted = 5,  // also EACCES
  kSocketErrUnsupported = 7,
  kSocketErrWouldBlock = 1000,
  kSocketErrInProgress = 1001,
  kSocketErrAlready = 1002,
  kSocketErrNotSocket = 1003,
  kSocketErrAddressInUse = 1005,
  kSocketErrUnreachable = 1006,
  kSocketErrReset = 1007,
  kSocketErrConnected = 1008,
  kSocketErrNotConnected = 1009,
  kSocketErrBrokenPipe = 1010,
  kSocketErrTimedOut = 1011,
  kSocketErrRefused = 1012,
  kSocketErrLookup = 1013,
};

// Option numbers of n7qSocketSetOpt / n7qSocketGetOpt.
enum SocketOption : int32_t {
  kSocketOptNoDelay = 1,
  kSocketOptKeepAlive = 2,
  kSocketOptBroadcast = 3,
  kSocketOptAddMembership = 4,
  kSocketOptDropMembership = 5,
};

enum : int32_t { kSocketCount = 32, kSocketHandleBase = 3000, kSocketNameMax = 127 };

int HostSocketInit();
void HostSocketTerminate();
// type 0 stream / 1 datagram, kind 0 IPv4 / 1 local.
SocketRecord* HostSocketOpen(int type, int kind);
int HostSocketBind(SocketRecord* record, const SocketAddress* address, int reuse);
int HostSocketListen(SocketRecord* record, int backlog);
// 0 when connected at once, else 1 (the result comes later as event 1).
int HostSocketConnect(SocketRecord* record, const SocketAddress* address);
SocketRecord* HostSocketAccept(SocketRecord* record, SocketAddress* addressOut);
int HostSocketClose(SocketRecord* record);
int HostSocketRecv(SocketRecord* record, void* buffer, int length, int flags);
int HostSocketSend(SocketRecord* record, const void* data, int length, int flags);
int HostSocketRecvFrom(SocketRecord* record, void* buffer, int length, int flags,
                       SocketAddress* addressOut);
int HostSocketSendTo(SocketRecord* record, const void* data, int length, int flags,
                     const SocketAddress* address);
int HostSocketGetLocalName(SocketRecord* record, SocketAddress* addressOut);
int HostSocketGetPeerName(SocketRecord* record, SocketAddress* addressOut);
// option 1 TCP no-delay, 2 keep-alive, 3 broadcast, 4 / 5 multicast membership.
int HostSocketSetOption(SocketRecord* record, int option, const void* value, int length);
int HostSocketGetOption(SocketRecord* record, int option, void* value, int* length);
// Dotted text to a network-order IPv4 address; 0 / 1.
int HostSocketParseAddress(uint32_t* out, const char* text);
// Network-order IPv4 address to dotted text in buffer; NULL when it does not fit.
char* HostSocketFormatAddress(uint32_t address, char* buffer, int length);
// 3 domain name, 4 host name, 5 ""; others "" with an error.
const char* HostSocketGetString(int property);
// cleared is 1 when the application removed its readable / writable callback, 0 when set.
int HostSocketWatchReadable(SocketRecord* record, int cleared);
int HostSocketWatchWritable(SocketRecord* record, int cleared);
// First poll of every HostPollEvents: turns readiness into socket events.
void HostSocketPoll();
