// Controls of the BSD socket back end beyond its host roles.
#pragma once

#include <stdint.h>

// A blocking IPv4 name lookup: 0 with *ipv4 (network order) set, 1 when not found. It runs
// on the lookup thread for lookups with a callback.
typedef int (*PosixLookupFunction)(const char* name, uint32_t* ipv4);
// Replaces the system's lookup (getaddrinfo); NULL puts it back. Tests steer lookups with it.
void PosixSocketLookupSet(PosixLookupFunction lookup);
// Lookup threads that have not finished yet, dropped ones included.
int PosixResolverThreadsRunning();
