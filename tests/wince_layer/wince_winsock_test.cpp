// The layer's WinSock: loopback sockets, the non-blocking connect's answers, 64-socket
// select sets, option translation, and the name service without a network.
#include <string.h>

#include <thread>

#include "../support/wait_until.h"
#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

// Moves the test into a network of its own (private_network.cpp); empty on success.
std::string WincePrivateNetwork();

namespace {

// Runs the WinSock calls on loopback sockets and checks each failure by the error WSAGetLastError
// gives. The fixture first enters a private network, then does the base setup, then starts
// WinSock; sockets can be made only after that last step. Servers bind to port 0 and read the
// chosen port back with getsockname, so no test depends on a fixed port. Results that may arrive
// late are polled for with a bounded number of tries. Name lookups are answered from a table the
// test fills, and chosen calls can be made to fail by name.
uint32_t Loopback() { return inet_addr("127.0.0.1"); }

// The address is expected in network order, as inet_addr returns it, while the port comes in host
// order and is swapped here.
sockaddr_in Address(uint32_t ipv4, uint16_t port_host_order) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ipv4;
  a.sin_port = htons(port_host_order);
  return a;
}

class WinsockTest : public WinceTest {
 protected:
  void SetUp() override {
    // A fatal failure leaves SetUp at once and gtest then skips the test body, so no test opens a
    // socket outside the private network.
    ASSERT_EQ("", WincePrivateNetwork()) << "socket tests run in a network of their own";
    WinceTest::SetUp();
    WSADATA data;
    // Asks for version 2.2: the low byte is the major number, the high byte the minor one.
    ASSERT_EQ(0, WSAStartup(0x0202, &data));
    EXPECT_EQ(0x0202, data.wVersion);
  }
  SOCKET NonBlocking(int type) {
    SOCKET s = socket(AF_INET, type, 0);
    unsigned long on = 1;
    EXPECT_EQ(0, ioctlsocket(s, FIONBIO, &on));
    return s;
  }
  // A listener on loopback; its port (host order).
  uint16_t Listen(SOCKET s) {
    // Port 0 lets the system choose a free one; getsockname below writes the chosen port back into
    // a.
    sockaddr_in a = Address(Loopback(), 0);
    EXPECT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
    EXPECT_EQ(0, listen(s, 4));
    int n = sizeof a;
    EXPECT_EQ(0, getsockname(s, reinterpret_cast<sockaddr*>(&a), &n));
    return ntohs(a.sin_port);
  }
  // Selects s for writing until it is ready (a loopback connect needs no time of the clock).
  void AwaitWritable(SOCKET s) {
    // At most 1000 rounds of 10,000 microseconds, so a connect that never completes fails the test
    // after about ten seconds instead of hanging it.
    for (int i = 0; i < 1000; ++i) {
      // select overwrites the set with the ready sockets, leaving it empty after a timeout, so it
      // is filled afresh each round.
      wce::fd_set w{};
      w.fd_count = 1;
      w.fd_array[0] = s;
      wce::timeval t{0, 10000};
      if (select(0, nullptr, &w, nullptr, &t) == 1) return;
    }
    ADD_FAILURE() << "never writable";
  }
};

TEST_F(WinsockTest, ANonBlockingConnectAnswersAsWinSockDoes) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  uint16_t port = Listen(listener);
  SOCKET c = NonBlocking(SOCK_STREAM);
  sockaddr_in to = Address(Loopback(), port);
  EXPECT_EQ(SOCKET_ERROR, connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to));
  EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
  AwaitWritable(c);
  // Repeating a connect that has completed does not return 0; it fails with WSAEISCONN, which a
  // polling program reads as success.
  EXPECT_EQ(SOCKET_ERROR, connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to));
  EXPECT_EQ(WSAEISCONN, WSAGetLastError());
  sockaddr_in peer;
  int n = sizeof peer;
  SOCKET a = accept(listener, reinterpret_cast<sockaddr*>(&peer), &n);
  ASSERT_NE(INVALID_SOCKET, a);
  EXPECT_EQ(Loopback(), peer.sin_addr.s_addr);
  EXPECT_EQ(5, send(c, "hello", 5, 0));
  // Zero-filled, so the five received bytes are already terminated for the string comparison.
  char got[8] = {};
  EXPECT_EQ(5, recv(a, got, sizeof got, 0));  // accepted from a blocking listener: blocking
  EXPECT_STREQ("hello", got);
}

TEST_F(WinsockTest, ARefusedConnectIsToldOnTheRepeatedConnect) {
  SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
  // Listening briefly is a way to learn a port that was free a moment ago; closing the socket
  // makes a connect to it fail.
  uint16_t port = Listen(probe);
  closesocket(probe);  // nothing listens there now
  SOCKET c = NonBlocking(SOCK_STREAM);
  sockaddr_in to = Address(Loopback(), port);
  int first = connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to);
  int error = WSAGetLastError();
  EXPECT_EQ(SOCKET_ERROR, first);
  // The refusal may come with the first connect or only later. Each repeat asks again while the
  // answer is still "pending", and the loop does not run when the first call was already refused.
  for (int i = 0; i < 1000 && (error == WSAEWOULDBLOCK || error == WSAEALREADY); ++i) {
    connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to);
    error = WSAGetLastError();
  }
  EXPECT_EQ(WSAECONNREFUSED, error);
}

TEST_F(WinsockTest, OnlyTheLoopbackNetworkIsReached) {
  SOCKET c = NonBlocking(SOCK_STREAM);
  sockaddr_in away = Address(inet_addr("192.0.2.1"), 80);
  // The socket does not block, yet the answer is not WSAEWOULDBLOCK: an unreachable network is
  // reported at once.
  EXPECT_EQ(SOCKET_ERROR, connect(c, reinterpret_cast<sockaddr*>(&away), sizeof away));
  EXPECT_EQ(WSAENETUNREACH, WSAGetLastError());
  SOCKET d = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  // INADDR_NONE has all bits set, the same value as the limited broadcast address.
  sockaddr_in broadcast = Address(INADDR_NONE, 9);
  EXPECT_EQ(SOCKET_ERROR, sendto(d, "x", 1, 0, reinterpret_cast<sockaddr*>(&broadcast), sizeof broadcast));
  EXPECT_EQ(WSAENETUNREACH, WSAGetLastError());
  // An address that belongs to no local interface cannot be bound, which is a different error from
  // not reaching it.
  EXPECT_EQ(SOCKET_ERROR, bind(d, reinterpret_cast<sockaddr*>(&away), sizeof away));
  EXPECT_EQ(WSAEADDRNOTAVAIL, WSAGetLastError());
}

TEST_F(WinsockTest, DatagramsNeedABindOrASendBeforeReceiving) {
  SOCKET a = NonBlocking(SOCK_DGRAM);
  char buffer[16];
  sockaddr_in from;
  int n = sizeof from;
  // This socket has no local port yet, so receiving is an error in the call and not merely a lack
  // of data.
  EXPECT_EQ(SOCKET_ERROR, recvfrom(a, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
  SOCKET b = NonBlocking(SOCK_DGRAM);
  sockaddr_in here = Address(Loopback(), 0);
  ASSERT_EQ(0, bind(b, reinterpret_cast<sockaddr*>(&here), sizeof here));
  // The length is both input and output, so it is set again before each call that takes it.
  n = sizeof here;
  ASSERT_EQ(0, getsockname(b, reinterpret_cast<sockaddr*>(&here), &n));
  EXPECT_EQ(3, sendto(a, "abc", 3, 0, reinterpret_cast<sockaddr*>(&here), sizeof here));
  wce::fd_set r{};
  r.fd_count = 1;
  r.fd_array[0] = b;
  // Without a timeout, select waits until the datagram has arrived; b does not block, so receiving
  // earlier could find nothing.
  EXPECT_EQ(1, select(0, &r, nullptr, nullptr, nullptr));
  n = sizeof from;
  EXPECT_EQ(3, recvfrom(b, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n));
  // The sender was bound by its send and now receives too (nothing there yet).
  EXPECT_EQ(SOCKET_ERROR, recvfrom(a, buffer, sizeof buffer, 0, nullptr, nullptr));
  EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
}

TEST_F(WinsockTest, SelectKeepsOnlyTheReadySocketsOfEachSet) {
  SOCKET idle = NonBlocking(SOCK_DGRAM);
  SOCKET busy = NonBlocking(SOCK_DGRAM);
  sockaddr_in here = Address(Loopback(), 0);
  ASSERT_EQ(0, bind(idle, reinterpret_cast<sockaddr*>(&here), sizeof here));
  here = Address(Loopback(), 0);
  ASSERT_EQ(0, bind(busy, reinterpret_cast<sockaddr*>(&here), sizeof here));
  int n = sizeof here;
  getsockname(busy, reinterpret_cast<sockaddr*>(&here), &n);
  // Sent from idle to busy: busy becomes readable, while idle has nothing to read but can be
  // written to.
  sendto(idle, "x", 1, 0, reinterpret_cast<sockaddr*>(&here), sizeof here);
  wce::fd_set r{}, w{};
  r.fd_count = 2;
  r.fd_array[0] = idle;
  r.fd_array[1] = busy;
  w.fd_count = 1;
  w.fd_array[0] = idle;
  wce::timeval zero{0, 0};
  // The datagram may take a moment to arrive. Since idle is writable, select would return at once
  // whatever the timeout, so the test polls, refilling both sets because each call cuts them down
  // to the ready sockets.
  for (int i = 0; i < 100; ++i) {
    r.fd_count = 2;
    r.fd_array[0] = idle;
    r.fd_array[1] = busy;
    w.fd_count = 1;
    w.fd_array[0] = idle;
    select(0, &r, &w, nullptr, &zero);
    if (r.fd_count == 1) break;
  }
  EXPECT_EQ(1u, r.fd_count);
  EXPECT_TRUE(__WSAFDIsSet(busy, &r));
  EXPECT_FALSE(__WSAFDIsSet(idle, &r));
  EXPECT_TRUE(__WSAFDIsSet(idle, &w));
  // Three empty sets, or a set claiming more than 64 sockets, are refused.
  wce::fd_set empty{};
  EXPECT_EQ(SOCKET_ERROR, select(0, &empty, nullptr, nullptr, &zero));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
  wce::fd_set over{};
  // One more than the 64 sockets a set can hold.
  over.fd_count = 65;
  EXPECT_EQ(SOCKET_ERROR, select(0, &over, nullptr, nullptr, &zero));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
}

TEST_F(WinsockTest, OptionsAreTranslatedOneByOne) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  struct Case { int level, name; bool known; };
  const Case cases[] = {
      {SOL_SOCKET, SO_KEEPALIVE, true}, {SOL_SOCKET, SO_BROADCAST, true},
      {SOL_SOCKET, SO_REUSEADDR, true}, {IPPROTO_TCP, TCP_NODELAY, true},
      // The machine's own numbers mean nothing here.
      {1, 9, false}, {SOL_SOCKET, 2, false}, {IPPROTO_IP, 35, false}, {IPPROTO_TCP, 3, false},
  };
  for (const Case& c : cases) {
    int on = 1;
    int rc = setsockopt(s, c.level, c.name, reinterpret_cast<const char*>(&on), sizeof on);
    EXPECT_EQ(c.known ? 0 : SOCKET_ERROR, rc) << c.level << "/" << c.name;
    if (!c.known) continue;
    // Starts at 0, so a non-zero value afterwards must have come from getsockopt. The check asks
    // only for non-zero, as a system need not report a set flag as 1.
    int value = 0, length = sizeof value;
    EXPECT_EQ(0, getsockopt(s, c.level, c.name, reinterpret_cast<char*>(&value), &length));
    EXPECT_NE(0, value) << c.level << "/" << c.name;
  }
  EXPECT_EQ(SOCKET_ERROR, setsockopt(s, 1, 9, "\1\0\0\0", 4));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());  // an unknown level
  // Level and option are told apart: an unknown option at a known level gives WSAENOPROTOOPT, not
  // the WSAEINVAL of an unknown level.
  EXPECT_EQ(SOCKET_ERROR, setsockopt(s, SOL_SOCKET, 2, "\1\0\0\0", 4));
  EXPECT_EQ(WSAENOPROTOOPT, WSAGetLastError());
  // Membership in WinSock 1.1's numbering (5 add, 6 drop) on a datagram socket.
  SOCKET d = socket(AF_INET, SOCK_DGRAM, 0);
  // The group comes first, then the local interface that joins it.
  ip_mreq m{{inet_addr("239.1.2.3")}, {Loopback()}};
  int add = setsockopt(d, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&m), sizeof m);
  // The private network may not allow joining a group, so a failure is accepted as long as it is
  // not the error for an option the layer does not know.
  if (add == 0) {
    EXPECT_EQ(0, setsockopt(d, IPPROTO_IP, IP_DROP_MEMBERSHIP, reinterpret_cast<const char*>(&m), sizeof m));
  } else {
    EXPECT_NE(WSAENOPROTOOPT, WSAGetLastError()) << "membership reached the system";
  }
}

TEST_F(WinsockTest, TheResolverAnswersFromItsTable) {
  WinceResolverAdd("h.example.org", inet_addr("127.0.0.9"));
  WinceResolverFail("later.example.org", WSATRY_AGAIN);
  WinceResolverAddReverse(inet_addr("127.0.0.9"), "h.example.org");
  hostent* h = gethostbyname("h.example.org");
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(4, h->h_length);
  uint32_t a;
  // Copied out before the later lookups, because WinSock may reuse the returned record on the
  // thread's next call.
  memcpy(&a, h->h_addr_list[0], 4);
  EXPECT_EQ(inet_addr("127.0.0.9"), a);
  // The address list ends with a null pointer, so this name has exactly one address.
  EXPECT_EQ(nullptr, h->h_addr_list[1]);
  EXPECT_EQ(nullptr, gethostbyname("nowhere.example.org"));
  EXPECT_EQ(WSAHOST_NOT_FOUND, WSAGetLastError());
  EXPECT_EQ(nullptr, gethostbyname("later.example.org"));
  EXPECT_EQ(WSATRY_AGAIN, WSAGetLastError());
  hostent* r = gethostbyaddr(reinterpret_cast<const char*>(&a), 4, AF_INET);
  ASSERT_NE(nullptr, r);
  EXPECT_STREQ("h.example.org", r->h_name);
  uint32_t other = inet_addr("127.0.0.8");
  EXPECT_EQ(nullptr, gethostbyaddr(reinterpret_cast<const char*>(&other), 4, AF_INET));
  EXPECT_EQ(WSAHOST_NOT_FOUND, WSAGetLastError());
  char name[64];
  WinceSetHostName("handheld");
  EXPECT_EQ(0, wce::gethostname(name, sizeof name));
  EXPECT_STREQ("handheld", name);
  // "handheld" has 8 characters and needs 9 bytes with its terminator, so a buffer of 8 is one too
  // small.
  EXPECT_EQ(SOCKET_ERROR, wce::gethostname(name, 8));
  EXPECT_EQ(WSAEFAULT, WSAGetLastError());
}

TEST_F(WinsockTest, AClosedGateHoldsLookupsUntilItOpens) {
  WinceResolverAdd("h.example.org", inet_addr("127.0.0.9"));
  // The gate must be closed before the thread starts, or the lookup could finish before the test
  // looks.
  WinceResolverGate(false);
  bool answered = false;
  std::thread lookup([&] { answered = gethostbyname("h.example.org") != nullptr; });
  // Without this wait, the check below could pass merely because the thread had not yet begun its
  // lookup.
  WaitUntil("the lookup at the resolver's gate", [] { return WinceResolverWaiting() != 0; });
  EXPECT_FALSE(answered);
  WinceResolverGate(true);
  lookup.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(0, WinceResolverWaiting());
}

TEST_F(WinsockTest, AddressTextAndByteOrder) {
  // The result holds the bytes in network order; read as a little-endian number, 7F 00 00 01
  // becomes 0x0100007F.
  EXPECT_EQ(0x0100007Fu, inet_addr("127.0.0.1"));
  // The all-ones address equals the failure value, so the result alone cannot tell it from bad
  // text.
  EXPECT_EQ(INADDR_NONE, inet_addr("255.255.255.255"));
  // Exactly four decimal parts up to 255 are accepted, with nothing after them, not even a space.
  for (const char* bad : {"", "1.2.3", "1.2.3.256", "a.b.c.d", "1.2.3.4 "}) EXPECT_EQ(INADDR_NONE, inet_addr(bad)) << bad;
  EXPECT_STREQ("10.1.2.3", inet_ntoa(in_addr{inet_addr("10.1.2.3")}));
  EXPECT_EQ(0x3412, htons(0x1234));
  EXPECT_EQ(0x78563412u, htonl(0x12345678u));
}

TEST_F(WinsockTest, StartupCleanupAndInjectedFailures) {
  // Matches the one WSAStartup of SetUp, so WinSock counts as not started and a second cleanup
  // fails too.
  ASSERT_EQ(0, WSACleanup());
  EXPECT_EQ(INVALID_SOCKET, socket(AF_INET, SOCK_STREAM, 0));
  EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
  EXPECT_EQ(SOCKET_ERROR, WSACleanup());
  // Only the next WSAStartup fails; the one after it succeeds and starts WinSock for the rest of
  // the test.
  WinceFailCall("WSAStartup", 1, WSASYSNOTREADY);
  WSADATA data;
  EXPECT_EQ(WSASYSNOTREADY, WSAStartup(0x0202, &data));
  ASSERT_EQ(0, WSAStartup(0x0202, &data));
  // The count of 2 lets the first send through to the system and makes the second one fail.
  WinceFailCall("send", 2, WSAENOBUFS);
  SOCKET d = NonBlocking(SOCK_DGRAM);
  EXPECT_EQ(1, WinceSocketsOpen() - 0);
  EXPECT_EQ(SOCKET_ERROR, send(d, "x", 1, 0));  // not connected: the system's own error
  EXPECT_NE(WSAENOBUFS, WSAGetLastError());
  EXPECT_EQ(SOCKET_ERROR, send(d, "x", 1, 0));
  EXPECT_EQ(WSAENOBUFS, WSAGetLastError());
  EXPECT_EQ(0, closesocket(d));
  EXPECT_EQ(SOCKET_ERROR, closesocket(d));
  EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
  EXPECT_EQ(0, WinceSocketsOpen());
}

TEST_F(WinsockTest, OlderStacksMayAnswerAPendingConnectWithEinval) {
  // Sets what a repeated connect answers while the first is still pending.
  WinceConnectRepeatError(WSAEINVAL);
  // A listener whose backlog is full keeps a new connect pending.
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Address(Loopback(), 0);
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, listen(listener, 0));
  int n = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
  std::vector<SOCKET> clients;
  int repeat = 0;
  // The first few clients may still connect and answer WSAEISCONN. They stay open to keep the
  // backlog occupied, and the loop stops at the first client whose repeat gives another error.
  for (int i = 0; i < 8 && repeat == 0; ++i) {
    SOCKET c = NonBlocking(SOCK_STREAM);
    clients.push_back(c);
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int e = WSAGetLastError();
    if (e != WSAEISCONN) repeat = e;
  }
  // If all eight clients had connected, repeat would still be 0 and this check would fail.
  EXPECT_EQ(WSAEINVAL, repeat);
}

}  // namespace
