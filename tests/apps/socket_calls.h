/* Socket calls of the socket test applications. */
#ifndef SOCKET_CALLS_H
#define SOCKET_CALLS_H

#include "sdk/n7q_app.h"

/* 268 bytes; the port in network order, in host order for images of ABI 2.0 to 2.4. */
typedef struct SocketAddress {
  uint8_t local;
  char path[128];
  uint8_t abstract;
  uint8_t padding[2];
  uint32_t ipv4;
  uint16_t port;
  char text[130];
} SocketAddress;

/* Event 0 handlers get (data, user); the socket events 1-4 (owner socket, data, user). */
typedef int (*SocketLookupFunction)(void* data, void* user);
typedef int (*SocketEventFunction)(uint32_t socket, void* data, void* user);

int n7qSocketParseAddress(uint32_t* out, const char* text);
int n7qSocketLookupHost(const char* name, SocketAddress* address, SocketLookupFunction callback, void* user);
void n7qSocketLookupHostCancel(void);
char* n7qSocketFormatAddress(uint32_t address, char* buffer, int length);
char* n7qSocketAddressToText(SocketAddress* address);
uint32_t n7qSocketCreate(int type, int kind);
int n7qSocketConnect(uint32_t socket, const SocketAddress* address, SocketEventFunction callback, void* user);
int n7qSocketBind(uint32_t socket, const SocketAddress* address, int reuse);
int n7qSocketClose(uint32_t socket);
int n7qSocketGetLocalName(uint32_t socket, SocketAddress* address);
int n7qSocketGetPeerName(uint32_t socket, SocketAddress* address);
int n7qSocketGetError(void);
int n7qConfigGetInt(const char* section, const char* key, int32_t* out);
void n7qDeviceYield(int ms);
int n7qExtGet(const char* name, void* table, uint32_t tableBytes);

/* The n7qSocketOpt extension's table (also n7qExtSocketOpt). */
typedef struct SocketOptTable {
  int (*setOpt)(uint32_t socket, int option, const void* value, int length);
  int (*getOpt)(uint32_t socket, int option, void* value, int* length);
} SocketOptTable;

#endif
