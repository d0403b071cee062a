// Socket roles of loader_wince until the Windows CE network layer lands: the network is
// unavailable, every request fails.
#include "host/host_socket.h"
#include "wince_least.h"

int HostSocketInit() { return 1; }
void HostSocketTerminate() {}
SocketRecord* HostSocketOpen(int, int) { return nullptr; }
SocketRecord* HostSocketAdopt(int) { return nullptr; }
int HostSocketBind(SocketRecord*, const SocketAddress*, int) { return 1; }
int HostSocketListen(SocketRecord*, int) { return 1; }
int HostSocketConnect(SocketRecord*, const SocketAddress*) { return 1; }
int HostSocketConnectAttempt(SocketRecord*, int) { return 0; }
SocketRecord* HostSocketAccept(SocketRecord*, SocketAddress*) { return nullptr; }
int HostSocketClose(SocketRecord*) { return 1; }
// Negative in all four transfer calls, so the result can't be taken for a byte count; the receive
// buffer is left as it was.
int HostSocketRecv(SocketRecord*, void*, int, int) { return -1; }
int HostSocketSend(SocketRecord*, const void*, int, int) { return -1; }
int HostSocketRecvFrom(SocketRecord*, void*, int, int, SocketAddress*) { return -1; }
int HostSocketSendTo(SocketRecord*, const void*, int, int, const SocketAddress*) { return -1; }
int HostSocketGetLocalName(SocketRecord*, SocketAddress*) { return 1; }
int HostSocketGetPeerName(SocketRecord*, SocketAddress*) { return 1; }
int HostSocketSetOption(SocketRecord*, int, const void*, int) { return 1; }
int HostSocketGetOption(SocketRecord*, int, void*, int*) { return 1; }
int HostSocketParseAddress(uint32_t*, const char*) { return 1; }
char* HostSocketFormatAddress(uint32_t, char*, int) { return nullptr; }
// Records the refusal under kErrSocket first, then returns static text rather than null; the
// caller must not free it.
const char* HostSocketGetString(int) {
  WinceRefuse(kErrSocket);
  return "";
}
int HostNetworkGetInt(int) { return WinceRefuse(kErrSocket); }
int HostSocketWatchReadable(SocketRecord*, int) { return 0; }
int HostSocketWatchWritable(SocketRecord*, int) { return 0; }
// Keeps none of the pointers passed in, so cancel and complete have no pending lookup to act on.
int HostResolverStart(const char*, SocketAddress*, const void*, void*) { return 1; }
void HostResolverCancel() {}
void HostResolverComplete(SocketAddress*, int) {}
void HostSocketPoll() {}
