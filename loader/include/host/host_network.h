// The device's data connection under the socket roles. A host whose device reaches the
// network without one (loader_linux) does nothing here and is never connecting.
#pragma once

// Makes sure a data connection is being made (started when none is); with wait set, also
// waits until it is connected or its attempt ended.
void HostNetworkEnsure(int wait);
// 1 while the data connection is still being made, else 0.
int HostNetworkIsConnecting();
// Ends the data connection (the Socket module's stop, after its sockets are closed).
void HostNetworkShutdown();
// Network properties of n7qSocketGetInt: 1, 2 (the kind of network), 6 (not a desktop
// pass-through); others -1 with (12, 1, 1).
int HostNetworkGetInt(int property);
