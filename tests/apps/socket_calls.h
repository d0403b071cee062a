/* What the socket test applications use beyond the application header. */
#ifndef SOCKET_CALLS_H
#define SOCKET_CALLS_H

#include "sdk/n7q_app.h"

/* The n7qSocketOpt extension's table (also n7qExtSocketOpt): set and get one option
   (1 TCP no-delay, 2 keep-alive, 3 broadcast, 4 / 5 join / leave a multicast group). */
typedef struct SocketOptTable {
  int32_t (*setOpt)(uint32_t socket, int32_t option, const void* value, int32_t length);
  int32_t (*getOpt)(uint32_t socket, int32_t option, void* value, int32_t* length);
} SocketOptTable;

#endif
