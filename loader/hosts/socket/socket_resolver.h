// The half of the socket back end that every host builds (host_resolver.cpp and
// host_socket.cpp here): name lookups on a thread of their own and the dotted address text.
// Each host gives the lock, the thread and the blocking lookup below; the shared poll
// (socket_poll.cpp) takes a finished lookup with ResolverTakeFinished and delivers it with
// HostResolverComplete.
#pragma once

#include "host/host_socket.h"

#include <stdint.h>

struct SocketAddress;

// ---- Given by each host
void ResolverLock();
void ResolverUnlock();
// Runs body(job) on a new thread; 0 with *thread set, 1 when no thread could be made.
int ResolverThreadStart(void (*body)(void* job), void* job, uintptr_t* thread);
// The application side lets go of a lookup's thread: finished 1 after the thread stored its
// answer (it may be joined), 0 when the lookup was dropped (it ends on its own).
void ResolverThreadRelease(uintptr_t thread, int finished);
// The blocking lookup: 0 with *ipv4 (network order), 1 when not found. onThread is 1 on the
// lookup thread, 0 for a lookup without a callback (on the application thread).
int ResolverLookup(const char* name, uint32_t* ipv4, int onThread);

// ---- Given to the hosts
// The finished lookup of the current generation handed to the application thread, or false.
bool ResolverTakeFinished(uint32_t* ipv4, SocketAddress** result);
// Lookup threads that have not finished yet, dropped ones included.
int ResolverThreadsRunning();

// The socket back ends' own steps (no role: the shared code never calls them).
// Wraps an existing descriptor (non-blocking, close-on-exec) in a record.
SocketRecord* HostSocketAdopt(int descriptor);

// One connect attempt on the record's target; 1 connected / 0 not (yet). report records
// the errno error too.
int HostSocketConnectAttempt(SocketRecord* record, int report);

// Delivers the finished lookup (event 0 with result, or without data when not found).
void HostResolverComplete(SocketAddress* result, int quiet);
