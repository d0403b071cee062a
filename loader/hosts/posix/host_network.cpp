// The device reaches its network directly: no data connection to make, and the network
// properties all answer 1.
#include "host/host_network.h"

#include "host/host_upcalls.h"
#include "host/host_socket.h"

void HostNetworkEnsure(int) {}
int HostNetworkIsConnecting() { return 0; }
void HostNetworkShutdown() {}

int HostNetworkGetInt(int property) {
  if (property == 1 || property == 2 || property == 6) return 1;
  SetError(kErrSocket, kSocketErrBadArgument, kErrorLevelRejected);
  return -1;
}
