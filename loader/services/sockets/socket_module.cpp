// Socket module: stays off until the socket service is written.
#include "sockets/socket_module.h"

int SocketInit() { return 0; }
void SocketStop() {}
