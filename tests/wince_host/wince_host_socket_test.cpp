// The WinSock back end of loader_wince through the Socket module: the WinSock error map,
// connects that wait for the data connection, port picking, the poll's order, name lookups
// on their own thread, host strings and datagram rules, over the layer's loopback WinSock.
#include <string.h>

#include <string>
#include <vector>

#include "network_fixture.h"
#include "wince_api.h"

namespace {

// One callback as it was heard. The ids are the ones the handlers below write: 1 connect, 2
// accept, 3 readable, 4 writable. Equality is defaulted so that whole vectors of events can be
// compared, order included.
struct Event {
  int id;
  uint32_t owner;
  int value;  // event 1's result, -1 for the others
  bool operator==(const Event&) const = default;
};
// Global because the callbacks are plain functions without a fixture to reach. SetUp empties these
// lists and clears the two handles that ask a handler to close a socket.
std::vector<Event> events;
// The handle that OnWritable closes when that same socket becomes writable; 0 closes none.
uint32_t close_in_writable = 0;
// Keeps the pointer the callback was given and a copy of the address found there at that moment.
struct Lookup {
  SocketAddress* address;
  uint32_t ipv4;
};
std::vector<Lookup> lookups;

// The first argument is the socket's handle. The second points to the 32-bit result, 0 for a
// connection made and 1 for a refused one.
N7Q_APPCALL int OnConnect(uintptr_t owner, uintptr_t data, uintptr_t, uintptr_t) {
  events.push_back({1, uint32_t(owner), *reinterpret_cast<int32_t*>(data)});
  return 0;
}
N7Q_APPCALL int OnAccept(uintptr_t owner, uintptr_t, uintptr_t, uintptr_t) {
  events.push_back({2, uint32_t(owner), -1});
  return 0;
}
N7Q_APPCALL int OnReadable(uintptr_t owner, uintptr_t, uintptr_t, uintptr_t) {
  events.push_back({3, uint32_t(owner), -1});
  return 0;
}
N7Q_APPCALL int OnWritable(uintptr_t owner, uintptr_t, uintptr_t, uintptr_t) {
  events.push_back({4, uint32_t(owner), -1});
  if (close_in_writable == owner) n7qSocketClose(uint32_t(owner));
  return 0;
}
// Unlike close_in_writable this is closed by whichever socket's connect is heard, so one socket's
// handler can close another.
uint32_t close_in_connect = 0;
N7Q_APPCALL int OnConnectClosing(uintptr_t owner, uintptr_t data, uintptr_t, uintptr_t) {
  events.push_back({1, uint32_t(owner), *reinterpret_cast<int32_t*>(data)});
  if (close_in_connect) n7qSocketClose(close_in_connect);
  return 0;
}
// A failed lookup hands over a null address, which is recorded as null with ipv4 0.
N7Q_APPCALL int OnLookup(uintptr_t data, uintptr_t, uintptr_t, uintptr_t) {
  SocketAddress* a = reinterpret_cast<SocketAddress*>(data);
  lookups.push_back({a, a ? a->ipv4 : 0});
  return 0;
}

// Both fields are in network order, as sockets expect them; the rest of the record is zeroed.
SocketAddress Ipv4(const char* dotted, uint16_t port_host_order) {
  SocketAddress a;
  memset(&a, 0, sizeof a);
  a.ipv4 = wce::inet_addr(dotted);
  a.port = wce::htons(port_host_order);
  return a;
}

// Each test starts with the modules running, the data connection up and no errors pending. Events
// are heard only when a test pumps, so it decides when the poll and the handlers run.
class WinceSocketTest : public NetworkTest {
 protected:
  // The lists are cleared before the modules start, and the errors taken last, so that nothing
  // from the start-up is counted as a test's own.
  void SetUp() override {
    NetworkTest::SetUp();
    events.clear();
    lookups.clear();
    close_in_writable = 0;
    close_in_connect = 0;
    StartModules();
    NetworkUp();
    TakeErrors();
  }
  // One yield's socket work: the poll, then the queued events.
  static void Pump() {
    // Here the poll merely queues its events. The handlers run in the drain, after the poll has
    // finished with all its sockets.
    HostSocketPoll();
    CallbackDrainQueue();
  }
  // The same inside a yield, where the poll's events reach their handlers as it posts them.
  static void PumpYielding() {
    // With the dispatch point set, handlers run inside HostSocketPoll and can change the sockets
    // it is still working through. The old value is restored before the drain.
    int was = ThreadDispatchPointExchange(1);
    HostSocketPoll();
    ThreadDispatchPointExchange(was);
    CallbackDrainQueue();
  }
  // Pumps before each look at the condition, since without a poll no event would ever arrive.
  static bool PumpUntil(const char* what, const std::function<bool()>& done) {
    return WaitUntil(what, [&] {
      Pump();
      return done();
    });
  }
  // A listening stream socket on loopback; its port in host order.
  uint16_t Listener(uint32_t* handle) {
    *handle = n7qSocketCreate(0, 0);
    // Port 0 leaves the choice of port to the host, so it has to be read back from the bound
    // socket.
    SocketAddress here = Ipv4("127.0.0.1", 0);
    EXPECT_EQ(0, n7qSocketBind(*handle, &here, 1));
    EXPECT_EQ(0, n7qSocketListen(*handle, 4));
    SocketAddress name;
    EXPECT_EQ(0, n7qSocketGetLocalName(*handle, &name));
    return wce::ntohs(name.port);
  }
  // A connected pair (client, accepted).
  void Pair(uint32_t* client, uint32_t* server) {
    uint32_t listener;
    uint16_t port = Listener(&listener);
    *client = n7qSocketCreate(0, 0);
    SocketAddress to = Ipv4("127.0.0.1", port);
    n7qSocketConnect(*client, &to, OnConnect, 0);
    ASSERT_TRUE(PumpUntil("a socket event", [] { return !events.empty(); }));
    *server = 0;
    // The client's connect event doesn't promise that the accept already succeeds, so it is
    // repeated until it gives a handle.
    ASSERT_TRUE(WaitUntil("the listener to accept the connection", [&] { return (*server = n7qSocketAccept(listener, nullptr, nullptr, 0)) != 0; }));
    n7qSocketClose(listener);
    // Drops the client's connect event, so a test that used Pair counts from an empty list.
    events.clear();
    TakeErrors();
  }
  uint16_t LocalPort(uint32_t handle) {
    SocketAddress name;
    EXPECT_EQ(0, n7qSocketGetLocalName(handle, &name));
    return wce::ntohs(name.port);
  }
};

// Plants each WinSock number in recv and reads back the module's code and level. Codes shared by
// several numbers, such as 1007 for aborted and reset, lose the difference; code 0 stands for a
// number without a mapping.
TEST_F(WinceSocketTest, WinSockErrorsBecomeSocketErrors) {
  struct Row { int wsa, code, level; };
  // WSAEWOULDBLOCK is the one row told at level 0. WSATRY_AGAIN shares its code 1000 but is told
  // at level 1.
  const Row rows[] = {
      {wce::WSAEBADF, 1, 1}, {wce::WSAEINVAL, 1, 1}, {wce::WSAEADDRNOTAVAIL, 1, 1},
      {wce::WSAEACCES, 5, 1}, {wce::WSAEWOULDBLOCK, 1000, 0}, {wce::WSATRY_AGAIN, 1000, 1},
      {wce::WSAEINPROGRESS, 1001, 1}, {wce::WSAEALREADY, 1002, 1}, {wce::WSAENOTSOCK, 1003, 1},
      {wce::WSAEPFNOSUPPORT, 7, 1}, {wce::WSAEAFNOSUPPORT, 7, 1}, {wce::WSAEADDRINUSE, 1005, 1},
      {wce::WSAENETUNREACH, 1006, 1}, {wce::WSAEHOSTUNREACH, 1006, 1},
      {wce::WSAECONNABORTED, 1007, 1}, {wce::WSAECONNRESET, 1007, 1}, {wce::WSAEISCONN, 1008, 1},
      {wce::WSAENOTCONN, 1009, 1}, {wce::WSAETIMEDOUT, 1011, 1},
      // Refused, message size, network down, no buffers and unknown numbers have no code.
      {wce::WSAECONNREFUSED, 0, 1}, {wce::WSAEMSGSIZE, 0, 1}, {wce::WSAENETDOWN, 0, 1},
      {wce::WSAENOBUFS, 0, 1}, {12345, 0, 1},
  };
  uint32_t d = n7qSocketCreate(1, 0);
  SocketAddress here = Ipv4("127.0.0.1", 0);
  ASSERT_EQ(0, n7qSocketBind(d, &here, 0));
  char byte = 0;
  for (const Row& r : rows) {
    TakeErrors();
    // The failure is planted for the next recv, so one socket serves all the rows.
    wce::WinceFailCall("recv", 1, wce::DWORD(r.wsa));
    EXPECT_EQ(-1, n7qSocketRecv(d, &byte, 1, 0));
    EXPECT_EQ((std::pair<int, int>{r.code, r.level}), LastError()) << r.wsa;
  }
  // Accept failures are told at level 0, whatever the error.
  uint32_t listener;
  Listener(&listener);
  // The same number gave 1007 at level 1 from recv above; from accept it keeps the code and drops
  // to level 0.
  wce::WinceFailCall("accept", 1, wce::WSAECONNRESET);
  EXPECT_EQ(0u, n7qSocketAccept(listener, nullptr, nullptr, 0));
  EXPECT_EQ((std::pair<int, int>{1007, 0}), LastError());
}

TEST_F(WinceSocketTest, AFailedStartupLeavesTheModuleOff) {
  StopModules();
  TakeErrors();
  // Planted while the modules are stopped, since WSAStartup is called as the Socket module starts.
  wce::WinceFailCall("WSAStartup", 1, wce::WSASYSNOTREADY);
  ASSERT_EQ(0, LoaderHeapInit());
  // The device core's start makes the thread-state key: the Socket module starts on a thread
  // that keeps its errors, as the application's does.
  ModuleStart(kModCallbacks | kModMemory);
  n7q_test::AttachTestThread();
  ModuleStart(kModSocket);
  // Set by hand, because this test starts the modules without the fixture's StartModules.
  started_ = true;
  EXPECT_EQ(0, SocketModuleStarted());
  EXPECT_EQ((std::pair<int, int>{5, 1}), LastError());
  // With the module off a create gives handle 0, the value for no socket.
  EXPECT_EQ(0u, n7qSocketCreate(0, 0));
}

TEST_F(WinceSocketTest, OptionsOutsideTheTableAreRefused) {
  // Works on the back end's record directly, below the module's handles, and so has to close it
  // itself at the end.
  SocketRecord* record = HostSocketOpen(0, 0);
  ASSERT_NE(nullptr, record);
  int on = 1;
  for (int option : {0, 6, -1}) {
    EXPECT_EQ(1, HostSocketSetOption(record, option, &on, 4)) << option;
    EXPECT_EQ((std::pair<int, int>{1, 1}), LastError()) << option;
  }
  EXPECT_EQ(0, HostSocketSetOption(record, kSocketOptBroadcast, &on, 4));
  std::vector<LoggedCall> set = CallsNamed({"setsockopt"});
  ASSERT_FALSE(set.empty());
  // In WinSock's terms this is level SOL_SOCKET (0xFFFF) and option SO_BROADCAST (0x20). The log
  // holds the option's value, 1, and not its address.
  EXPECT_EQ((std::vector<uint32_t>{uint32_t(record->fd), 0xFFFF, 0x20, 1}), set.back().args);
  HostSocketClose(record);
}

TEST_F(WinceSocketTest, AConnectWaitsForTheDataConnectionAndReportsOnce) {
  // Drops the connection that SetUp brought up, so that the connect below has to ask for a new
  // one.
  HostNetworkShutdown();
  // With the clock held, the 1000 ms of the attempt pass when the test advances it and not before,
  // so the state while connecting can be examined without a race.
  wce::WinceClockHold();
  wce::WinceNetworkEstablish(kInternet, wce::S_OK, wce::CONNMGR_STATUS_CONNECTED, 1000);
  uint32_t listener;
  uint16_t port = Listener(&listener);
  uint32_t client = n7qSocketCreate(0, 0);
  SocketAddress to = Ipv4("127.0.0.1", port);
  TakeErrors();
  // The call fails with 1001, in progress, although the attempt goes on; its outcome comes later
  // as event 1.
  EXPECT_EQ(1, n7qSocketConnect(client, &to, OnConnect, 0));
  EXPECT_EQ((std::pair<int, int>{1001, 1}), LastError());
  EXPECT_EQ(1, HostNetworkIsConnecting());
  // While connecting: transfers and datagrams would block without reaching WinSock.
  char byte = 0;
  EXPECT_EQ(-1, n7qSocketSend(client, "x", 1, 0));
  EXPECT_EQ((std::pair<int, int>{1000, 0}), LastError());
  EXPECT_EQ(-1, n7qSocketRecv(client, &byte, 1, 0));
  EXPECT_EQ((std::pair<int, int>{1000, 0}), LastError());
  EXPECT_EQ(0, wce::WinceCallsOf("send") + wce::WinceCallsOf("recv"));
  uint32_t d = n7qSocketCreate(1, 0);
  EXPECT_EQ(-1, n7qSocketSendTo(d, "x", 1, 0, &to));
  // Datagram calls report the same code 1000 as the stream calls above, but at level 1.
  EXPECT_EQ((std::pair<int, int>{1000, 1}), LastError());
  EXPECT_EQ(-1, n7qSocketRecvFrom(d, &byte, 1, 0, nullptr));
  EXPECT_EQ((std::pair<int, int>{1000, 1}), LastError());
  EXPECT_EQ(0, wce::WinceCallsOf("sendto") + wce::WinceCallsOf("recvfrom"));
  // The poll retries silently; nothing reaches connect yet.
  for (int i = 0; i < 5; ++i) {
    Pump();
    // The retries inside the poll may leave a would-block at level 0, and nothing else.
    for (const auto& e : TakeErrors()) EXPECT_EQ((std::pair<int, int>{1000, 0}), e) << i;
  }
  EXPECT_EQ(0, wce::WinceCallsOf("connect"));
  EXPECT_TRUE(events.empty());
  // The attempt has to be under way before the clock moves; otherwise the advance might not count
  // toward its 1000 ms.
  ASSERT_TRUE(WaitUntil("the connection attempt to be establishing", [] { return wce::WinceNetworkEstablishing() == 1; }));
  wce::WinceClockAdvance(1000);
  // The worker's end is awaited first. The pump after it lets the poll make the real connect and
  // post the event.
  ASSERT_TRUE(WaitUntil("the connection worker to end", [] { return HostNetworkIsConnecting() == 0; }));
  ASSERT_TRUE(PumpUntil("a socket event", [] { return !events.empty(); }));
  EXPECT_EQ((Event{1, client, 0}), events[0]);
  for (int i = 0; i < 5; ++i) Pump();
  n7qSocketConnect(client, &to, nullptr, 0);  // a repeated connect posts nothing to hear
  EXPECT_EQ(1u, events.size()) << "event 1 once";
  EXPECT_NE(0u, n7qSocketAccept(listener, nullptr, nullptr, 0));
}

TEST_F(WinceSocketTest, ARefusedConnectGivesEventOneWithOne) {
  uint32_t probe;
  // Takes a port by listening on it and then closes the listener, which leaves a port where nobody
  // answers.
  uint16_t port = Listener(&probe);
  n7qSocketClose(probe);
  uint32_t client = n7qSocketCreate(0, 0);
  SocketAddress to = Ipv4("127.0.0.1", port);
  n7qSocketConnect(client, &to, OnConnect, 0);
  ASSERT_TRUE(PumpUntil("a socket event", [] { return !events.empty(); }));
  // Further polls must not report the same refusal again.
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ((std::vector<Event>{{1, client, 1}}), events);
}

// The port a port-0 bind asks for after one that got port.
uint16_t Picked(uint16_t port) { return port + 1 > 5000 ? 1024 : uint16_t(port + 1); }

// The counter lives as long as the process, so the first port-0 bind of a test follows the
// ones of earlier tests; where the walk starts does not matter.
TEST_F(WinceSocketTest, PortZeroBindsWalkUpwards) {
  uint32_t a = n7qSocketCreate(1, 0);
  ASSERT_EQ(0, n7qSocketBind(a, nullptr, 0));
  uint16_t p = LocalPort(a);
  // Sets the system's own next port far from p + 1: for p = 3500 it would give 2000, while the
  // test expects 3501. Port p + 1 can then come from the host's counter alone.
  wce::WinceSocketsNextPort(p >= 3000 ? 2000 : 4000);  // the system would choose elsewhere now
  uint32_t b = n7qSocketCreate(1, 0);
  ASSERT_EQ(0, n7qSocketBind(b, nullptr, 0));
  EXPECT_EQ(Picked(p), LocalPort(b));
  // A client socket's own bind walks the same sequence, without SO_REUSEADDR.
  uint32_t listener = n7qSocketCreate(0, 0);
  SocketAddress fixed = Ipv4("127.0.0.1", 4999);
  // The port is fixed and may be in use on the test machine, which says nothing about the walk, so
  // the test is skipped.
  if (n7qSocketBind(listener, &fixed, 1) != 0) GTEST_SKIP() << "port 4999 is taken";
  ASSERT_EQ(0, n7qSocketListen(listener, 4));
  uint32_t client = n7qSocketCreate(0, 0);
  int reuseBefore = 0;
  // Option 4 is SO_REUSEADDR. The explicit bind of the listener may have set it, so the calls are
  // counted before and after the connect.
  for (const LoggedCall& c : CallsNamed({"setsockopt"})) reuseBefore += c.args[2] == 4;
  n7qSocketConnect(client, &fixed, OnConnect, 0);
  // The client was not bound by the test; its connect bound it and took the second port after p.
  // With p = 4999 that would be 1024, since 5000 is followed by the wrap.
  EXPECT_EQ(Picked(Picked(p)), LocalPort(client));
  int reuseAfter = 0;
  for (const LoggedCall& c : CallsNamed({"setsockopt"})) reuseAfter += c.args[2] == 4;
  EXPECT_EQ(reuseBefore, reuseAfter) << "the implicit bind set SO_REUSEADDR";
  // The counter outlives a restart of the module.
  StopModules();
  StartModules();
  uint32_t c = n7qSocketCreate(1, 0);
  ASSERT_EQ(0, n7qSocketBind(c, nullptr, 0));
  // Third in the walk after p, although the module was stopped and started in between.
  EXPECT_EQ(Picked(Picked(Picked(p))), LocalPort(c));
}

TEST_F(WinceSocketTest, PortPickingWrapsAbove5000To1024) {
  uint16_t port = 0;
  // The range from 1024 to 5000 has 3977 ports, so 4100 steps reach 5000 from any starting point.
  // Each socket is closed at once, as there are just 32 handles.
  for (int i = 0; i < 4100 && port != 5000; ++i) {
    uint32_t s = n7qSocketCreate(1, 0);
    ASSERT_EQ(0, n7qSocketBind(s, nullptr, 0)) << "after port " << port;
    port = LocalPort(s);
    n7qSocketClose(s);
  }
  ASSERT_EQ(5000, port);
  uint32_t next = n7qSocketCreate(1, 0);
  ASSERT_EQ(0, n7qSocketBind(next, nullptr, 0));
  EXPECT_EQ(1024, LocalPort(next));
}

TEST_F(WinceSocketTest, WithBindOkTheSystemChoosesEveryPort) {
  StopModules();
  // Set while the modules are stopped, so that the next start runs with it.
  Settings()["WinMobSocketBindOK"] = "1";
  StartModules();
  wce::WinceSocketsNextPort(2000);
  uint32_t a = n7qSocketCreate(1, 0);
  ASSERT_EQ(0, n7qSocketBind(a, nullptr, 0));
  // The jump from 2000 to 4500 tells the two ways apart: a walk would have given the second socket
  // 2001.
  wce::WinceSocketsNextPort(4500);
  uint32_t b = n7qSocketCreate(1, 0);
  ASSERT_EQ(0, n7qSocketBind(b, nullptr, 0));
  EXPECT_EQ(2000, LocalPort(a));
  EXPECT_EQ(4500, LocalPort(b));
}

TEST_F(WinceSocketTest, ThePollPostsWritableBeforeReadableAndEachOnce) {
  uint32_t client, server;
  Pair(&client, &server);
  ASSERT_EQ(4, n7qSocketSend(server, "data", 4, 0));
  // The readable callback is set first on purpose: the order of events checked below is the
  // poll's, not the order of registration.
  n7qSocketSetReadableCallback(client, OnReadable, 0);
  n7qSocketSetWritableCallback(client, OnWritable, 0);
  ASSERT_TRUE(PumpUntil("two socket events", [] { return events.size() >= 2; }));
  EXPECT_EQ((std::vector<Event>{{4, client, -1}, {3, client, -1}}), events);
  // The four bytes are still unread and the socket still writable, yet nothing more is posted
  // until a callback is set again.
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(2u, events.size()) << "events are one-shot";
  // A writable callback that closes its socket hears no readable event.
  events.clear();
  close_in_writable = client;
  n7qSocketSetReadableCallback(client, OnReadable, 0);
  n7qSocketSetWritableCallback(client, OnWritable, 0);
  ASSERT_TRUE(PumpUntil("a socket event", [] { return !events.empty(); }));
  // The socket had unread data, so a readable event would have been due; closing it in the
  // writable handler silences it.
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_EQ((std::vector<Event>{{4, client, -1}}), events);
}

// A connect handler run by the poll closes a socket whose turn came before its own: the
// closed one is left out of that poll's select, and the others are still heard in it.
TEST_F(WinceSocketTest, ASocketClosedByAnotherSocketsConnectHandlerIsLeftOutOfTheSelect) {
  // The system picks every port: the walk of picked ports may meet one an earlier test's
  // connection still holds.
  StopModules();
  Settings()["WinMobSocketBindOK"] = "1";
  StartModules();
  uint32_t early, earlyPeer, other, otherPeer;
  Pair(&early, &earlyPeer);
  Pair(&other, &otherPeer);
  uint32_t listener;
  uint16_t port = Listener(&listener);
  ASSERT_EQ(1, n7qSocketSend(earlyPeer, "a", 1, 0));
  ASSERT_EQ(1, n7qSocketSend(otherPeer, "b", 1, 0));
  // Both are readable (and stay so, unread) before the connect starts.
  n7qSocketSetReadableCallback(early, OnReadable, 0);
  n7qSocketSetReadableCallback(other, OnReadable, 0);
  ASSERT_TRUE(PumpUntil("two socket events", [] { return events.size() >= 2; }));
  // Shows that both sockets are readable and that early is handled before other. These events used
  // up the callbacks, so they are set again below.
  ASSERT_EQ((std::vector<Event>{{3, early, -1}, {3, other, -1}}), events);
  events.clear();
  n7qSocketSetReadableCallback(early, OnReadable, 0);
  n7qSocketSetReadableCallback(other, OnReadable, 0);
  uint32_t late = n7qSocketCreate(0, 0);
  SocketAddress to = Ipv4("127.0.0.1", port);
  close_in_connect = early;
  n7qSocketConnect(late, &to, OnConnectClosing, 0);
  TakeErrors();
  ASSERT_TRUE(WaitUntil("the handlers of the poll that connected", [] {
    // The handler has to run inside the poll. With the plain Pump it would run afterwards, and
    // early would still be open when select was called.
    PumpYielding();
    // 1003 is the code for WSAENOTSOCK, which a select over a closed descriptor would give.
    for (const auto& e : TakeErrors()) EXPECT_NE(1003, e.first) << "a closed socket reached select";
    return !events.empty();
  }));
  EXPECT_EQ((std::vector<Event>{{1, late, 0}, {3, other, -1}}), events) << "in the poll that connected";
  // A second close is refused, which shows that the handler's close had taken effect.
  EXPECT_EQ(1, n7qSocketClose(early)) << "closed by the handler";
}

// Each create starts looking one slot further than the last one did, whichever slot it took.
TEST_F(WinceSocketTest, HandlesComeFromAStartThatMovesOnePerCreate) {
  // There are 32 slots, with handles 3000 to 3031. After 32 creates the start has come round to
  // 3000.
  for (uint32_t i = 0; i < 32; ++i) ASSERT_EQ(3000u + i, n7qSocketCreate(1, 0));
  ASSERT_EQ(0u, n7qSocketCreate(1, 0)) << "a 33rd";
  ASSERT_EQ(0, n7qSocketClose(3003));
  // The refused 33rd create did not move the start. This one looks from 3000, finds 3003 and moves
  // the start to 3001.
  EXPECT_EQ(3003u, n7qSocketCreate(1, 0)) << "the start was back at 3000 and skipped three";
  ASSERT_EQ(0, n7qSocketClose(3005));
  ASSERT_EQ(0, n7qSocketClose(3001));
  // The search begins at 3001, which is free again. A start set just past the last handle would
  // have been 3004 and given 3005.
  EXPECT_EQ(3001u, n7qSocketCreate(1, 0)) << "one further than the last start, not past 3003";
  EXPECT_EQ(3005u, n7qSocketCreate(1, 0));
}

TEST_F(WinceSocketTest, AListenerGivesAcceptThenReadable) {
  uint32_t listener;
  uint16_t port = Listener(&listener);
  // No connection is waiting, so the accept gives 0, but it leaves OnAccept registered for the
  // first one that comes.
  EXPECT_EQ(0u, n7qSocketAccept(listener, nullptr, OnAccept, 0));
  n7qSocketSetReadableCallback(listener, OnReadable, 0);
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_TRUE(events.empty()) << "nothing ready posts nothing";
  uint32_t client = n7qSocketCreate(0, 0);
  SocketAddress to = Ipv4("127.0.0.1", port);
  n7qSocketConnect(client, &to, nullptr, 0);
  ASSERT_TRUE(PumpUntil("two socket events", [] { return events.size() >= 2; }));
  // One waiting connection gives both events, accept first. The client connected without a
  // callback, so there is no event 1 among them.
  EXPECT_EQ((std::vector<Event>{{2, listener, -1}, {3, listener, -1}}), events);
  SocketAddress peer;
  EXPECT_NE(0u, n7qSocketAccept(listener, &peer, nullptr, 0));
  EXPECT_EQ(wce::inet_addr("127.0.0.1"), peer.ipv4);
}

TEST_F(WinceSocketTest, ALookupWaitsForTheDataConnection) {
  HostNetworkShutdown();
  wce::WinceClockHold();
  wce::WinceNetworkEstablish(kInternet, wce::S_OK, wce::CONNMGR_STATUS_CONNECTED, 1000);
  wce::WinceResolverAdd("h.example.org", wce::inet_addr("127.0.0.9"));
  SocketAddress address;
  // With a callback the call returns 0 at once, which means accepted and not yet answered.
  EXPECT_EQ(0, n7qSocketLookupHost("h.example.org", &address, OnLookup, 0));
  ASSERT_TRUE(WaitUntil("the connection attempt to be establishing", [] { return wce::WinceNetworkEstablishing() == 1; }));
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(lookups.empty());
  // The resolver was not asked while the connection was being made, so the lookup is held back
  // rather than failed.
  EXPECT_EQ(0, wce::WinceCallsOf("gethostbyname"));
  wce::WinceClockAdvance(1000);
  ASSERT_TRUE(PumpUntil("a lookup's answer", [] { return !lookups.empty(); }));
  EXPECT_EQ(&address, lookups[0].address);
  EXPECT_EQ(wce::inet_addr("127.0.0.9"), lookups[0].ipv4);
  // The lookup went out after the connection was made.
  int established = -1, looked = -1;
  // Keeps the first place of each name in the call log; the smaller index was called earlier.
  for (int i = 0; i < wce::WinceCallCount(); ++i) {
    std::string name = wce::WinceCallAt(i).name;
    if (name == "ConnMgrEstablishConnectionSync" && established < 0) established = i;
    if (name == "gethostbyname" && looked < 0) looked = i;
  }
  EXPECT_LT(established, looked);
}

TEST_F(WinceSocketTest, OnlyTheNewestLookupIsDelivered) {
  wce::WinceResolverAdd("old.example.org", wce::inet_addr("127.0.0.1"));
  wce::WinceResolverAdd("new.example.org", wce::inet_addr("127.0.0.2"));
  // Closes the resolver's gate so that both lookups are held inside it and the test decides when
  // they finish.
  wce::WinceResolverGate(false);
  SocketAddress first, second;
  ASSERT_EQ(0, n7qSocketLookupHost("old.example.org", &first, OnLookup, 0));
  ASSERT_TRUE(WaitUntil("the first lookup to wait in the resolver", [] { return wce::WinceResolverWaiting() == 1; }));
  n7qSocketLookupHostCancel();
  ASSERT_EQ(0, n7qSocketLookupHost("new.example.org", &second, OnLookup, 0));
  // Two are waiting: the cancel dropped the first lookup's answer but did not end its thread,
  // which stays in the resolver.
  ASSERT_TRUE(WaitUntil("the second lookup to wait in the resolver", [] { return wce::WinceResolverWaiting() == 2; }));
  wce::WinceResolverGate(true);
  // Waiting for the threads to end gives the cancelled lookup its full chance to deliver, so that
  // a single answer afterwards means something.
  ASSERT_TRUE(PumpUntil("a lookup's answer and the resolver threads' end", [] { return !lookups.empty() && ResolverThreadsRunning() == 0; }));
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(1u, lookups.size());
  EXPECT_EQ(&second, lookups[0].address);
  EXPECT_EQ(wce::inet_addr("127.0.0.2"), lookups[0].ipv4);
  EXPECT_EQ(0u, first.ipv4) << "the dropped answer reached its record";
}

TEST_F(WinceSocketTest, FailedLookups) {
  SocketAddress address;
  ASSERT_EQ(0, n7qSocketLookupHost("nowhere.example.org", &address, OnLookup, 0));
  ASSERT_TRUE(PumpUntil("a lookup's answer", [] {
    // The callback's null address is the whole report in this form; the poll must not add error
    // 1013 to it.
    for (const auto& e : TakeErrors()) EXPECT_NE(1013, e.first) << "a poll told the failed lookup";
    return !lookups.empty();
  }));
  EXPECT_EQ(nullptr, lookups[0].address);
  // Without a callback the lookup is done within the call, so the failure comes back as 1 with
  // error 1013.
  EXPECT_EQ(1, n7qSocketLookupHost("nowhere.example.org", &address, nullptr, 0));
  EXPECT_EQ((std::pair<int, int>{1013, 1}), LastError());
  wce::WinceResolverAdd("h.example.org", wce::inet_addr("127.0.0.9"));
  EXPECT_EQ(0, n7qSocketLookupHost("h.example.org", &address, nullptr, 0));
  EXPECT_EQ(wce::inet_addr("127.0.0.9"), address.ipv4);
}

TEST_F(WinceSocketTest, HostStrings) {
  wce::WinceSetHostName("h");
  wce::WinceResolverAdd("h", wce::inet_addr("127.0.0.9"));
  EXPECT_STREQ("h", n7qSocketGetString(4));
  struct Case { const char* reverse; const char* domain; };
  // String 3 is found by resolving the host's name to an address and that address back to a full
  // name, then dropping everything up to the first dot. A name without a dot is given whole.
  for (Case c : {Case{"h.example.org", "example.org"}, Case{"hostonly", "hostonly"}}) {
    wce::WinceResolverAddReverse(wce::inet_addr("127.0.0.9"), c.reverse);
    EXPECT_STREQ(c.domain, n7qSocketGetString(3));
  }
  TakeErrors();
  wce::WinceResolverAdd("h", wce::inet_addr("127.0.0.8"));  // no reverse entry
  // Having no domain is an ordinary answer, empty and without an error, unlike the unknown number
  // 9 below.
  EXPECT_STREQ("", n7qSocketGetString(3));
  EXPECT_TRUE(TakeErrors().empty());
  EXPECT_STREQ("", n7qSocketGetString(9));
  EXPECT_EQ((std::pair<int, int>{1, 1}), LastError());
  wce::WinceFailCall("gethostname", 1, wce::WSAENETDOWN);
  EXPECT_STREQ("", n7qSocketGetString(4));
  EXPECT_EQ((std::pair<int, int>{1, 1}), LastError());  // The data connection's name: none before details came, then the one the provider gave.
  EXPECT_STREQ("", n7qSocketGetString(5));
  HostNetworkShutdown();
  const char16_t name[] = u"Office WLAN";
  // The size is in bytes and includes the closing zero: 12 units of 2 bytes are 24.
  wce::WinceNetworkDetails(name, sizeof name);
  NetworkUp();
  EXPECT_STREQ("Office WLAN", n7qSocketGetString(5));
}

TEST_F(WinceSocketTest, DatagramAndAddressRules) {
  uint32_t a = n7qSocketCreate(1, 0);
  char buffer[8];
  // An unbound datagram socket has no port to receive on, so this is an error of code 1 and not a
  // would-block.
  EXPECT_EQ(-1, n7qSocketRecvFrom(a, buffer, sizeof buffer, 0, nullptr));
  EXPECT_EQ((std::pair<int, int>{1, 1}), LastError());
  uint32_t b = n7qSocketCreate(1, 0);
  SocketAddress here = Ipv4("127.0.0.1", 0);
  ASSERT_EQ(0, n7qSocketBind(b, &here, 0));
  SocketAddress to;
  ASSERT_EQ(0, n7qSocketGetLocalName(b, &to));
  EXPECT_EQ(3, n7qSocketSendTo(a, "abc", 3, 0, &to));
  // The same call now gives 1000 at level 0, since the send gave the socket a port and there is
  // merely nothing to read.
  EXPECT_EQ(-1, n7qSocketRecvFrom(a, buffer, sizeof buffer, 0, nullptr));  // bound by its send
  EXPECT_EQ((std::pair<int, int>{1000, 0}), LastError());
  SocketAddress from;
  ASSERT_TRUE(WaitUntil("the datagram of 3 bytes", [&] { return n7qSocketRecvFrom(b, buffer, sizeof buffer, 0, &from) == 3; }));
  EXPECT_EQ(wce::inet_addr("127.0.0.1"), from.ipv4);
  uint32_t stream = n7qSocketCreate(0, 0);
  TakeErrors();
  EXPECT_EQ(-1, n7qSocketSendTo(stream, "x", 1, 0, &to));
  EXPECT_EQ((std::pair<int, int>{7, 1}), LastError());
  EXPECT_EQ(-1, n7qSocketRecvFrom(stream, buffer, sizeof buffer, 0, nullptr));
  EXPECT_EQ((std::pair<int, int>{7, 1}), LastError());
  EXPECT_EQ(0u, n7qSocketCreate(0, 1));
  EXPECT_EQ((std::pair<int, int>{7, 1}), LastError());
  uint32_t parsed = 0;
  EXPECT_EQ(1, n7qSocketParseAddress(&parsed, "255.255.255.255"));
  EXPECT_EQ(1, n7qSocketParseAddress(&parsed, "no address"));
  EXPECT_TRUE(TakeErrors().empty());
  EXPECT_EQ(0, n7qSocketParseAddress(&parsed, "10.0.0.1"));
  char text[16];
  EXPECT_STREQ("10.0.0.1", n7qSocketFormatAddress(parsed, text, sizeof text));
  // The text has 8 characters and needs a ninth byte for its closing zero, so a buffer of 8 gives
  // null instead of a cut text.
  EXPECT_EQ(nullptr, n7qSocketFormatAddress(parsed, text, 8));
}

TEST_F(WinceSocketTest, OldImagesGivePortsInHostOrder) {
  // The order of ports at this interface follows the application's ABI version: host order at 2.3,
  // network order at 2.5.
  SetAbi(2, 3);
  uint32_t b = n7qSocketCreate(1, 0);
  SocketAddress here = Ipv4("127.0.0.1", 0);
  here.port = 4321;  // host order, as such an image gives it
  ASSERT_EQ(0, n7qSocketBind(b, &here, 0));
  std::vector<LoggedCall> binds = CallsNamed({"bind"});
  ASSERT_FALSE(binds.empty());
  // What reaches WinSock is in network order, so the swap happens between the module's interface
  // and the bind.
  EXPECT_EQ(wce::htons(4321), binds.back().args[2]);
  SocketAddress name;
  ASSERT_EQ(0, n7qSocketGetLocalName(b, &name));
  EXPECT_EQ(4321, name.port);
  EXPECT_STREQ("127.0.0.1:4321", n7qSocketAddressToText(&name));
  // The same socket is asked again under the newer version. The port in the record is now swapped,
  // while its text form still reads 4321.
  SetAbi(2, 5);
  ASSERT_EQ(0, n7qSocketGetLocalName(b, &name));
  EXPECT_EQ(wce::htons(4321), name.port);
  EXPECT_STREQ("127.0.0.1:4321", n7qSocketAddressToText(&name));
}

TEST_F(WinceSocketTest, NoDelaySettingOnNewSockets) {
  // Picks the TCP_NODELAY calls out of the log: level 6 is IPPROTO_TCP and option 1 TCP_NODELAY.
  auto NoDelayCalls = [] {
    std::vector<std::vector<uint32_t>> out;
    for (const LoggedCall& c : CallsNamed({"setsockopt"}))
      if (c.args[1] == 6 && c.args[2] == 1) out.push_back(c.args);
    return out;
  };
  n7qSocketCreate(0, 0);
  // Without the setting a new socket is left at the system's default, with no call made.
  EXPECT_TRUE(NoDelayCalls().empty());
  Settings()["SO_NODELAY"] = "0";
  uint32_t s = n7qSocketCreate(0, 0);
  std::vector<std::vector<uint32_t>> calls = NoDelayCalls();
  ASSERT_EQ(1u, calls.size());
  // The setting's value is passed on, so "0" makes a call that turns the option off; it is not the
  // same as having no setting.
  EXPECT_EQ(0u, calls[0][3]);
  // Starts at 1 so that the 0 read back has to come from the call.
  int value = 1, length = 4;
  EXPECT_EQ(0, n7qSocketGetOpt(s, kSocketOptNoDelay, &value, &length));
  EXPECT_EQ(0, value);
}

}  // namespace
