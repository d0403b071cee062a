/* Connects to 127.0.0.1 with the port word given as Test/Port, written the way this image's
   ABI writes ports, and prints what it sees of the connection and of its own records. */
#include "sdk/n7q_app.h"

static int connect_result = -1;

static int OnConnect(uint32_t socket, void* data, void* user) {
  (void)socket;
  (void)user;
  connect_result = *(int32_t*)data;
  return 0;
}

static int Same(const void* a, const void* b, int n) {
  const uint8_t* p = a;
  const uint8_t* q = b;
  for (int i = 0; i < n; ++i)
    if (p[i] != q[i]) return 0;
  return 1;
}

int AppMain(void) {
  int32_t port = 0;
  n7qConfigGetInt("Test", "Port", &port);
  SocketAddress to, before;
  memset(&to, 0, sizeof to);
  n7qSocketParseAddress(&to.ipv4, "127.0.0.1");
  to.port = (uint16_t)port;
  before = to;

  uint32_t s = n7qSocketCreate(0, 0);
  n7qSocketConnect(s, &to, OnConnect, 0);
  for (int i = 0; i < 300 && connect_result < 0; ++i) n7qDeviceYield(10);
  AppPrintInt("socket_ports: connect result ", connect_result);
  AppPrintInt("socket_ports: record unchanged ", Same(&to, &before, sizeof to));

  SocketAddress peer, local, bound;
  memset(&peer, 0, sizeof peer);
  if (connect_result == 0 && n7qSocketGetPeerName(s, &peer) == 0) {
    AppPrintInt("socket_ports: peer port word ", peer.port);
    char line[200] = "socket_ports: peer text ";
    n7qDebugOutputString(AppAppend(line, n7qSocketAddressToText(&peer)));
  }
  n7qSocketClose(s);

  /* A datagram socket bound to the same port word shows it back the same way. */
  memset(&bound, 0, sizeof bound);
  bound.ipv4 = to.ipv4;
  bound.port = (uint16_t)port;
  uint32_t d = n7qSocketCreate(1, 0);
  AppPrintInt("socket_ports: bind ", n7qSocketBind(d, &bound, 1));
  if (n7qSocketGetLocalName(d, &local) == 0) AppPrintInt("socket_ports: local port word ", local.port);
  n7qSocketClose(d);
  n7qDeviceExit(0);
  return 0;
}
