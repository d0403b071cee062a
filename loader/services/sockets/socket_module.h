// Socket module: the handle table and argument checks of the application's non-blocking
// sockets; the socket work is the host's (host/host_socket.h).
#pragma once

#include <stdint.h>

#include "callback/callback_registry.h"
#include "host/host_network.h"
#include "host/host_socket.h"
#include "host/host_upcalls.h"
#include "n7q_abi.h"

int SocketInit();
void SocketStop();
// The Socket row's poll: the back end turns readiness into socket events.
void SocketPoll(int64_t now);

// The address's text field filled ("a.b.c.d:port", the path, or "@" and the abstract name);
// returns it.
char* SocketAddressFormat(SocketAddress* address);

N7Q_APPCALL int32_t n7qSocketParseAddress(uint32_t* out, const char* text);
N7Q_APPCALL uint32_t n7qSocketHostToNet32(uint32_t value);
N7Q_APPCALL uint32_t n7qSocketNetToHost32(uint32_t value);
N7Q_APPCALL uint16_t n7qSocketHostToNet16(uint16_t value);
N7Q_APPCALL uint16_t n7qSocketNetToHost16(uint16_t value);
N7Q_APPCALL int32_t n7qSocketLookupHost(const char* name, SocketAddress* address, AppFunction callback,
                                        uintptr_t user);
N7Q_APPCALL void n7qSocketLookupHostCancel();
N7Q_APPCALL char* n7qSocketFormatAddress(uint32_t address, char* buffer, int32_t length);
N7Q_APPCALL char* n7qSocketAddressToText(SocketAddress* address);
N7Q_APPCALL uint32_t n7qSocketAccept(uint32_t socket, SocketAddress* address, AppFunction callback,
                                     uintptr_t user);
N7Q_APPCALL int32_t n7qSocketBind(uint32_t socket, const SocketAddress* address, int32_t reuse);
N7Q_APPCALL int32_t n7qSocketClose(uint32_t socket);
N7Q_APPCALL int32_t n7qSocketConnect(uint32_t socket, const SocketAddress* address, AppFunction callback,
                                     uintptr_t user);
N7Q_APPCALL uint32_t n7qSocketCreate(int32_t type, int32_t kind);
N7Q_APPCALL int32_t n7qSocketGetInt(int32_t property);
N7Q_APPCALL int32_t n7qSocketGetLocalName(uint32_t socket, SocketAddress* address);
N7Q_APPCALL int32_t n7qSocketGetPeerName(uint32_t socket, SocketAddress* address);
N7Q_APPCALL const char* n7qSocketGetString(int32_t property);
N7Q_APPCALL int32_t n7qSocketListen(uint32_t socket, int32_t backlog);
N7Q_APPCALL int32_t n7qSocketSetReadableCallback(uint32_t socket, AppFunction callback, uintptr_t user);
N7Q_APPCALL int32_t n7qSocketSetWritableCallback(uint32_t socket, AppFunction callback, uintptr_t user);
N7Q_APPCALL int32_t n7qSocketRecv(uint32_t socket, void* buffer, int32_t length, int32_t flags);
N7Q_APPCALL int32_t n7qSocketRecvFrom(uint32_t socket, void* buffer, int32_t length, int32_t flags,
                                      SocketAddress* address);
N7Q_APPCALL int32_t n7qSocketSend(uint32_t socket, const void* data, int32_t length, int32_t flags);
N7Q_APPCALL int32_t n7qSocketSendTo(uint32_t socket, const void* data, int32_t length, int32_t flags,
                                    const SocketAddress* address);

// The socket options extension (n7qSocketOpt, also registered as n7qExtSocketOpt).
N7Q_APPCALL int32_t n7qSocketSetOpt(uint32_t socket, int32_t option, const void* value, int32_t length);
N7Q_APPCALL int32_t n7qSocketGetOpt(uint32_t socket, int32_t option, void* value, int32_t* length);
// Function addresses in table order: 0 n7qSocketSetOpt, 1 n7qSocketGetOpt.
N7Q_EXT_TABLE_DECLARE(kSocketOptExtTable);
