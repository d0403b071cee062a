// The machine's BSD sockets under the layer's WinSock, apart so that neither side sees the
// other's headers. Addresses and ports in network order; failures give a negative WinSock
// error (-WSAE...), never errno.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace wce {
namespace bsd {

int Open(bool datagram);  // a descriptor
void Close(int fd);
int SetBlocking(int fd, bool blocking);
int Shutdown(int fd, int how);  // WinSock's SD_ values
// Level and option in WinSock's numbering, translated one by one; other ones fail.
int SetOption(int fd, int level, int name, const void* value, int length);
int GetOption(int fd, int level, int name, void* value, int* length);
int Bind(int fd, uint32_t ipv4, uint16_t port);
int Listen(int fd, int backlog);
int Connect(int fd, uint32_t ipv4, uint16_t port);
int Accept(int fd, uint32_t* ipv4, uint16_t* port);
long Send(int fd, const void* data, size_t length);
long Recv(int fd, void* buffer, size_t length);
long SendTo(int fd, const void* data, size_t length, uint32_t ipv4, uint16_t port);
long RecvFrom(int fd, void* buffer, size_t length, uint32_t* ipv4, uint16_t* port);
int Name(int fd, bool peer, uint32_t* ipv4, uint16_t* port);
int Readable(int fd);  // bytes waiting
// Readiness of count descriptors: want bit 0 read, bit 1 write, 2 error; got the same bits.
// timeout_ms -1 waits without limit. The number ready.
int Poll(const int* fds, const int* want, int* got, int count, int timeout_ms);

}  // namespace bsd
}  // namespace wce
