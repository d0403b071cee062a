// Resolver roles: name lookups.
#pragma once

#include "host/host_socket.h"

// Name lookup: with a callback (an application function) the result comes as Socket event 0
// later; without one it runs at once. 0 / 1.
// result is the application's record: it is written only on the application thread, when
// the result is delivered.
int HostResolverStart(const char* name, SocketAddress* result, const void* callback,
                      void* userData);

// Drops the running lookup's result; its thread is left to end on its own.
void HostResolverCancel();
