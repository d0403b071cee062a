/* Two listening sockets on loopback; a client connects to the second, and its connect handler
   closes the first and asks for the client's writable event. Yielding one step at a time,
   prints the connect's result, whether the writable event came in the same step as the
   connect's, and the Socket error left behind by that step after the handler ran. A receive
   straight after the connect, before its result, would block: it prints that error. */
#include "sdk/n7q_app.h"

static int steps;
static int connect_step = -1, connect_result = -1, writable_step = -1;
static int error_after = -1;
static uint32_t first, client;

static int OnWritable(uint32_t socket, void* data, void* user) {
  (void)socket;
  (void)data;
  (void)user;
  if (writable_step < 0) writable_step = steps;
  return 0;
}

static int OnConnectClosing(uint32_t socket, void* data, void* user) {
  (void)socket;
  (void)user;
  connect_result = *(int32_t*)data;
  connect_step = steps;
  n7qSocketGetError(); /* what the attempts before left */
  n7qSocketClose(first);
  n7qSocketSetWritableCallback(client, OnWritable, 0);
  return 0;
}

static uint32_t Listener(SocketAddress* name) {
  SocketAddress here;
  memset(&here, 0, sizeof here);
  n7qSocketParseAddress(&here.ipv4, "127.0.0.1");
  uint32_t s = n7qSocketCreate(0, 0);
  if (n7qSocketBind(s, &here, 1) != 0 || n7qSocketListen(s, 4) != 0 || n7qSocketGetLocalName(s, name) != 0) return 0;
  return s;
}

int AppMain(void) {
  SocketAddress unused, to;
  first = Listener(&unused);
  uint32_t second = Listener(&to);
  AppPrintInt("socket_close: listeners ", first && second);
  client = n7qSocketCreate(0, 0);
  n7qSocketConnect(client, &to, OnConnectClosing, 0);
  char byte;
  int32_t early = n7qSocketRecv(client, &byte, 1, 0);
  AppPrintInt("socket_close: early recv ", early);
  AppPrintInt("socket_close: early recv error ", n7qSocketGetError());
  for (int i = 0; i < 200000 && (connect_step < 0 || writable_step < 0); ++i) {
    ++steps;
    n7qDeviceYield(0);
    if (connect_step == steps && error_after < 0) error_after = n7qSocketGetError();
  }
  AppPrintInt("socket_close: connect result ", connect_result);
  AppPrintInt("socket_close: writable in the connect's step ", writable_step == connect_step);
  AppPrintInt("socket_close: error after the handler ", error_after);
  AppPrintInt("socket_close: first closed ", n7qSocketClose(first));
  n7qDeviceExit(0);
  return 0;
}
