// The socket roles every host shares: the per-yield poll (socket_poll.cpp) over the host's
// readiness call, and the dotted address text.
#include "host/host_socket.h"

#include "clib/format.h"
#include "clib/strings.h"
#include "socket_poll.h"

char* HostSocketFormatAddress(uint32_t address, char* buffer, int length) {
  // The address is in network order: its first byte in memory is the first number.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
  char text[16];
  StrNPrintf(text, sizeof text, "%d.%d.%d.%d", int(b[0]), int(b[1]), int(b[2]), int(b[3]));
  if (int(StrLen(text)) >= length) return nullptr;
  StrCopy(buffer, text);
  return buffer;
}

void HostSocketPoll() { SocketPollRun(kSocketPollHost); }
