// The device's side of WinSock: a name service without a network (a table of names, reverse
// entries, the host name, a gate that holds lookups) and how a repeated connect answers.
#pragma once

namespace wce {

// How gethostbyname answers a name: its address (network order), or an error.
void WinceResolverAdd(const char* name, uint32_t ipv4);
void WinceResolverFail(const char* name, int error);  // WSAHOST_NOT_FOUND, WSATRY_AGAIN ...
// gethostbyaddr of ipv4 answers name; an address without an entry is not found.
void WinceResolverAddReverse(uint32_t ipv4, const char* name);
void WinceSetHostName(const char* name);  // what gethostname answers ("device" at first)
// Closed, every lookup waits at the gate until it is opened again (as after a reset).
void WinceResolverGate(bool open);
int WinceResolverWaiting();  // lookups now held at the gate
// What a connect answers while an earlier one on the socket still goes on: WSAEALREADY
// (as after a reset) or WSAEINVAL, as older stacks answer.
void WinceConnectRepeatError(int error);
// A port-0 bind (or a first use unbound) takes the next free port of the device's dynamic
// range 1025..5000, in turn; this sets the next one to try (1025 after a reset).
void WinceSocketsNextPort(uint16_t port);
int WinceSocketsOpen();  // sockets made and not closed yet

}  // namespace wce
