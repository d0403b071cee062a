// The sockets that carry messages between the programs of one device (device_share.cpp),
// apart so that the machine's socket headers and the layer's WinSock never meet.
#pragma once

#include <stddef.h>

namespace wce {
namespace devsock {

// A datagram socket bound to that path (an old one there is removed first); -1 on failure.
int OpenBound(const char* path);
void Close(int fd);
enum class Sent { Ok, Full, Gone };
// One datagram to the socket at that path, without waiting.
Sent SendTo(int fd, const char* path, const void* data, size_t length);
// One waiting datagram of exactly that length, without waiting; false when none.
bool Receive(int fd, void* buffer, size_t length);
// Waits up to ms for a datagram; true when one waits.
bool WaitReadable(int fd, int ms);

}  // namespace devsock
}  // namespace wce
