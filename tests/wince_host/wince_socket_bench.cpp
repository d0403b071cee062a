// loader_wince's sockets under qemu-arm: a 64 MB loopback stream through the Socket module
// against plain WinSock send and recv of the same blocks, and the per-yield poll over 32
// idle sockets. Prints MB/s, polls per second and the ratio (best of 5 interleaved passes).
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "callback/callback_registry.h"
#include "device/device_state.h"
#include "host/host_network.h"
#include "memory/memory.h"
#include "module_table.h"
#include "sockets/socket_module.h"
#include "thread_state_fixture.h"
#include "wince_api.h"
#include "wince_control.h"

std::string WincePrivateNetwork();

namespace {

const uint32_t kTotal = 64u << 20;
const int kBlock = 16384;
const int kPasses = 5;
const wce::GUID kInternet = {0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

N7Q_APPCALL int Ignore(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; }

SocketAddress Loopback(uint16_t port) {
  SocketAddress a;
  memset(&a, 0, sizeof a);
  a.ipv4 = wce::inet_addr("127.0.0.1");
  a.port = wce::htons(port);
  return a;
}

// One direction of a stream, both ends non-blocking on this thread: send what fits, then
// receive what came, until the whole count arrived. false on a transfer error.
template <typename Send, typename Recv>
bool Stream(Send send, Recv recv, std::vector<char>& out, std::vector<char>& in) {
  uint32_t sent = 0, got = 0;
  while (got < kTotal) {
    while (sent < kTotal) {
      int n = send(out.data(), int(std::min<uint32_t>(kBlock, kTotal - sent)));
      if (n <= 0) break;
      sent += uint32_t(n);
    }
    int n = recv(in.data(), kBlock);
    if (n == 0) return false;
    if (n > 0) got += uint32_t(n);
  }
  return true;
}

// Each pass listens on a port of its own: port-0 binds walk the same ports as the client
// sockets, and a port of an earlier pass may still be in its closing wait.
double ModulePass(std::vector<char>& out, std::vector<char>& in, uint16_t port) {
  uint32_t listener = n7qSocketCreate(0, 0);
  SocketAddress here = Loopback(port);
  n7qSocketBind(listener, &here, 1);
  n7qSocketListen(listener, 1);
  SocketAddress name;
  n7qSocketGetLocalName(listener, &name);
  uint32_t client = n7qSocketCreate(0, 0);
  n7qSocketConnect(client, &name, nullptr, 0);
  uint32_t server = 0;
  while (!(server = n7qSocketAccept(listener, nullptr, nullptr, 0))) {}
  // Connected once a repeated connect says so.
  while (n7qSocketConnect(client, &name, nullptr, 0) != 0) {}
  double start = Now();
  bool ok = Stream([&](const char* d, int n) { return n7qSocketSend(client, d, n, 0); },
                   [&](char* b, int n) { return n7qSocketRecv(server, b, n, 0); }, out, in);
  double seconds = Now() - start;
  n7qSocketClose(client);
  n7qSocketClose(server);
  n7qSocketClose(listener);
  return ok ? kTotal / seconds / 1048576.0 : 0;
}

double PlainPass(std::vector<char>& out, std::vector<char>& in, uint16_t port) {
  using namespace wce;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  a.sin_port = htons(port);
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  int length = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
  SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
  SOCKET server = accept(listener, nullptr, nullptr);
  unsigned long on = 1;
  ioctlsocket(client, FIONBIO, &on);
  ioctlsocket(server, FIONBIO, &on);
  double start = Now();
  bool ok = Stream([&](const char* d, int n) { return send(client, d, n, 0); },
                   [&](char* b, int n) { return recv(server, b, n, 0); }, out, in);
  double seconds = Now() - start;
  closesocket(client);
  closesocket(server);
  closesocket(listener);
  return ok ? kTotal / seconds / 1048576.0 : 0;
}

double PollsPerSecond() {
  uint32_t sockets[kSocketCount];
  for (int i = 0; i < kSocketCount; ++i) {
    sockets[i] = n7qSocketCreate(1, 0);
    SocketAddress here = Loopback(0);
    n7qSocketBind(sockets[i], &here, 0);
    n7qSocketSetReadableCallback(sockets[i], Ignore, 0);
  }
  const int kPolls = 20000;
  double start = Now();
  for (int i = 0; i < kPolls; ++i) HostSocketPoll();
  double seconds = Now() - start;
  for (uint32_t s : sockets) n7qSocketClose(s);
  return kPolls / seconds;
}

}  // namespace

int main() {
  std::string why = WincePrivateNetwork();
  if (!why.empty()) {
    fprintf(stderr, "no network of its own: %s\n", why.c_str());
    return 1;
  }
  wce::WinceReset();
  if (LoaderHeapInit() != 0) return 1;
  n7q_test::AttachTestThread(false);
  if (ModuleStart(kModCallbacks | kModMemory | kModSocket) != 0) return 1;
  DeviceStateGet()->appRunningFlag = 1;
  DeviceStateGet()->abiMajor = 4;
  wce::WinceNetworkEstablish(kInternet, wce::S_OK, wce::CONNMGR_STATUS_CONNECTED, 0);
  HostNetworkEnsure(0);
  while (HostNetworkIsConnecting()) wce::Sleep(1);
  std::vector<char> out(kBlock, 'x'), in(kBlock);
  double module = 0, plain = 0;
  // Interleaved, each side first in turn, so that the machine's load and the layer's growing
  // call log weigh on both alike.
  for (int pass = 0; pass < kPasses; ++pass) {
    if (pass % 2) plain = std::max(plain, PlainPass(out, in, uint16_t(4700 + pass)));
    module = std::max(module, ModulePass(out, in, uint16_t(4600 + pass)));
    if (!(pass % 2)) plain = std::max(plain, PlainPass(out, in, uint16_t(4700 + pass)));
  }
  double polls = PollsPerSecond();
  printf("64 MB loopback stream, %d-byte blocks (best of %d)\n", kBlock, kPasses);
  printf("  Socket module   %8.1f MB/s\n", module);
  printf("  plain WinSock   %8.1f MB/s\n", plain);
  printf("  ratio           %8.2f (target at least 0.90)\n", plain > 0 ? module / plain : 0);
  printf("SocketPoll, 32 idle sockets: %.0f polls/s\n", polls);
  CallbackRemoveAll();
  ModuleStop(kAllModules);
  wce::WinceAwaitThreadsEnded();
  return module > 0 && plain > 0 ? 0 : 1;
}
