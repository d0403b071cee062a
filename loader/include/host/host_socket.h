// Socket roles over the host's network stack. Records and addresses belong to the Socket
// module; counts are -1 on failure, other roles 1 or NULL, each with the error triple set.
#pragma once

#include <stdint.h>

struct SocketRecord;
struct SocketAddress;

int HostSocketInit();
void HostSocketTerminate();
// type 0 stream / 1 datagram, kind 0 IPv4 / 1 local.
SocketRecord* HostSocketOpen(int type, int kind);
// Wraps an existing descriptor (non-blocking, close-on-exec) in a record.
SocketRecord* HostSocketAdopt(int descriptor);
int HostSocketBind(SocketRecord* record, const SocketAddress* address, int reuse);
int HostSocketListen(SocketRecord* record, int backlog);
// 0 when connected at once, else 1 (the result comes later as event 1).
int HostSocketConnect(SocketRecord* record, const SocketAddress* address);
// One connect attempt on the record's target; 1 connected / 0 not (yet). report records
// the errno error too.
int HostSocketConnectAttempt(SocketRecord* record, int report);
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
int HostNetworkGetInt(int property);
// cleared is 1 when the application removed its readable / writable callback, 0 when set.
int HostSocketWatchReadable(SocketRecord* record, int cleared);
int HostSocketWatchWritable(SocketRecord* record, int cleared);
// Name lookup: with a callback (an application function) the result comes as Socket event 0
// later; without one it runs at once. 0 / 1.
int HostResolverStart(const char* name, SocketAddress* result, const void* callback,
                      void* userData);
void HostResolverCancel();
void HostResolverComplete(SocketAddress* result, int quiet);
// First poll of every HostPollEvents: turns readiness into socket events.
void SocketPoll();

// loader_wince only: the device's data connection.
int HostNetworkEnsure(int wait);
int HostNetworkIsConnecting();
void HostNetworkShutdown();
