// Socket module over the BSD back end, in a network namespace of the test's own, against
// peers the test starts: handles, binds, connects, accepts, readiness, datagrams, options.
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "host/host_upcalls.h"
#include "socket_test_support.h"
#include "temp_folder.h"

using namespace n7q_test;

namespace {

// A scratch folder for local socket files.
struct TempFolder {
  // MakeTempFolder runs as the object is built and RemoveTree as it goes out of scope, so a test
  // that leaves early through an ASSERT still cleans up. Don't copy the struct: both copies would
  // remove the same path.
  std::string where = MakeTempFolder("n7q-sock-");
  ~TempFolder() { RemoveTree(where); }
  const std::string& path() const { return where; }
  // Leaves out "." and "..", so an empty folder gives an empty list. A folder that can't be opened
  // gives an empty list too.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* d = opendir(where.c_str());
    while (dirent64* e = d ? readdir64(d) : nullptr)
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    if (d) closedir(d);
    return names;
  }
};

// The handlers are plain functions without captures, so they leave what they saw in these
// variables for the test to read. SetUp resets them. A test that connects more than once must also
// clear connect_results in between, or a wait for "not empty" ends at once on the old result.
std::vector<int> connect_results;
std::vector<uint32_t> accept_owners;
int readable_calls = 0;
int writable_calls = 0;
// The handle OnWritable is to close when it runs for that socket. 0 means none, as 0 is not a
// valid handle.
uint32_t close_in_writable = 0;

// The event's data points to a 32-bit result: the tests expect 0 for a connection made and 1 for
// one that failed.
N7Q_APPCALL int OnConnect(uintptr_t, uintptr_t data, uintptr_t, uintptr_t) {
  connect_results.push_back(*reinterpret_cast<int32_t*>(data));
  return 0;
}
// Stays armed after every event 1, so that a second event 1 for the same connect is heard.
N7Q_APPCALL int OnConnectRearm(uintptr_t owner, uintptr_t data, uintptr_t, uintptr_t) {
  connect_results.push_back(*reinterpret_cast<int32_t*>(data));
  // Registers itself again under the owner it was called for, so the new registration stays with
  // the same socket.
  CallbackRegisterForOwner(kErrSocket, kSocketEventCount, kSocketEventConnect, OnConnectRearm, 0, 1,
                           uint32_t(owner));
  return 0;
}
// The owner is the listening socket, not a new connection. The test has to call accept again to
// get that.
N7Q_APPCALL int OnAccept(uintptr_t owner, uintptr_t, uintptr_t, uintptr_t) {
  accept_owners.push_back(uint32_t(owner));
  return 0;
}
N7Q_APPCALL int OnReadable(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  ++readable_calls;
  return 0;
}
N7Q_APPCALL int OnWritable(uintptr_t owner, uintptr_t, uintptr_t, uintptr_t) {
  ++writable_calls;
  // Closes the socket from inside its own notice, which lets a test see what becomes of a readable
  // notice due at the same time.
  if (close_in_writable == owner) n7qSocketClose(uint32_t(owner));
  return 0;
}

// The connect handler of the descriptor-reuse test: it closes the socket that came first in
// the poll, and makes two sockets of which one takes that socket's slot and the other its
// descriptor number, the latter with data waiting.
struct Reuse {
  // The system gives out the lowest free descriptor number. Closing this one first therefore
  // steers the next socket onto its number and leaves the first socket's old number for the one
  // after.
  int spareFd = -1;     // the test's own descriptor, below every socket's
  uint32_t first = 0;   // polled for reading before the handler runs
  uint32_t filler = 0;  // frees a slot for the accepted socket
  uint32_t listener = 0, client = 0;
  uint32_t slotTaker = 0, fdTaker = 0;
  int slotTakerReadable = 0;
} reuse;
N7Q_APPCALL int OnSlotTakerReadable(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  ++reuse.slotTakerReadable;
  return 0;
}
// The order of the calls sets up the mix-up. Say spareFd is 5 and the first socket has descriptor
// 6 in slot 3000. After the closes, 5 and 6 are free, and so are slot 3000 and the filler's. The
// create takes descriptor 5 and slot 3000; the accept then takes descriptor 6 and the filler's
// slot. Swapping the create and the accept would undo this.
N7Q_APPCALL int OnConnectReusing(uintptr_t, uintptr_t data, uintptr_t, uintptr_t) {
  connect_results.push_back(*reinterpret_cast<int32_t*>(data));
  close(reuse.spareFd);
  n7qSocketClose(reuse.first);
  n7qSocketClose(reuse.filler);
  reuse.slotTaker = n7qSocketCreate(1, 0);  // the lowest descriptor, the first slot's
  n7qSocketSetReadableCallback(reuse.slotTaker, OnSlotTakerReadable, 0);
  // Sent before the accept, so that the accepted socket has a byte to read and its descriptor
  // polls as readable.
  n7qSocketSend(reuse.client, "x", 1, 0);
  reuse.fdTaker = n7qSocketAccept(reuse.listener, nullptr, nullptr, 0);  // the first one's number
  return 0;
}

class SocketModuleTest : public SocketTest {
 protected:
  void SetUp() override {
    SocketTest::SetUp();
    // These variables outlive a test, so what an earlier one left would be counted in the next.
    connect_results.clear();
    accept_owners.clear();
    readable_calls = writable_calls = 0;
    close_in_writable = 0;
    // A value inherited from the environment would change the port that a bind without an address
    // gets.
    unsetenv("QD_CLIENT_PORT");
  }
  void TearDown() override {
    // Repeated here because a failed ASSERT in BindPorts returns from the middle of its loop with
    // the variable still set.
    unsetenv("QD_CLIENT_PORT");
    SocketTest::TearDown();
  }
  // Gives the port in host order. It takes the record's port to be in network order, so it does
  // not suit a test that has set an ABI of 2.4 or below.
  static uint16_t LocalPort(uint32_t s) {
    SocketAddress a;
    memset(&a, 0, sizeof a);
    EXPECT_EQ(0, n7qSocketGetLocalName(s, &a));
    return ntohs(a.port);
  }
  // A connected stream socket to the peer's port, its connect event dispatched.
  uint32_t Connected(int port) {
    uint32_t s = n7qSocketCreate(0, 0);
    SocketAddress to = Ipv4Address("127.0.0.1", uint16_t(port));
    // The return value is left unchecked: a connect that is still under way returns 1, just as a
    // failed one does. The result handed to OnConnect decides.
    n7qSocketConnect(s, &to, OnConnect, 0);
    EXPECT_TRUE(PumpUntil("the connect's result", [] { return !connect_results.empty(); }));
    EXPECT_EQ(std::vector<int>{0}, connect_results);
    // Leaves the test with an empty list and an empty error slot. The connect may have recorded an
    // "in progress" error, which would otherwise be taken for that of a later call.
    connect_results.clear();
    TakeError();
    return s;
  }
};

// The table holds 32 sockets, with handles 3000 to 3031. The loop alternates type 0 and type 1 to
// show that both draw on the same table.
TEST_F(SocketModuleTest, HandleTableLimitsAndKinds) {
  std::vector<uint32_t> handles;
  for (int i = 0; i < 32; ++i) {
    uint32_t h = n7qSocketCreate(i & 1, 0);
    ASSERT_GE(h, 3000u);
    ASSERT_LE(h, 3031u);
    handles.push_back(h);
  }
  EXPECT_EQ(0u, n7qSocketCreate(0, 0));
  EXPECT_SOCKET_ERROR(kSocketErrTooMany, kErrorLevelRejected);
  EXPECT_EQ(0, n7qSocketClose(handles[7]));
  // One freed slot is enough for a new socket. Only the range is checked, so the test does not
  // depend on which slot is picked.
  uint32_t again = n7qSocketCreate(0, 0);
  EXPECT_GE(again, 3000u);
  EXPECT_LE(again, 3031u);
  EXPECT_EQ(0, n7qSocketClose(again));

  struct Row {
    const char* what;
    int type, kind, code;
  } rows[] = {
      {"local kind above 1", 0, 2, kSocketErrUnsupported},
      {"type above 1", 2, 0, kSocketErrBadArgument},
  };
  // A slot is free before each of these calls, so the refusal comes from the type or the kind and
  // not from a full table.
  for (const Row& r : rows) {
    EXPECT_EQ(0, n7qSocketClose(handles[0])) << r.what;
    // Drops the closed handle, so that handles[0] is an open socket again for the next row and for
    // the check after the loop.
    handles.erase(handles.begin());
    EXPECT_EQ(0u, n7qSocketCreate(r.type, r.kind)) << r.what;
    EXPECT_SOCKET_ERROR(r.code, kErrorLevelRejected);
  }
  uint32_t closed = handles[0];
  EXPECT_EQ(0, n7qSocketClose(closed));
  // One below the range, one above it, zero, and a handle within the range whose socket is closed.
  // A bad handle is reported at the "failed" level, while a bad type or kind above was "rejected".
  for (uint32_t bad : {2999u, 3032u, 0u, closed}) {
    EXPECT_EQ(1, n7qSocketClose(bad));
    EXPECT_SOCKET_ERROR(kSocketErrBadArgument, kErrorLevelFailed);
  }
}

TEST_F(SocketModuleTest, NewSocketsAreNonBlockingCloseOnExecKeepAliveAsSet) {
  // The rows below need ConfigSet to work, so the configuration module has to run first.
  ASSERT_EQ(0, ModuleStart(kModConfig));
  struct Row {
    const char* setting;  // SO_KEEPALIVE, NULL for none
    int keepAlive;
  } rows[] = {{nullptr, 1}, {"0", 0}, {"1", 1}};
  // The row without a setting has to come first: the setting made by a later row stays in place
  // and would hide the default, which is on.
  for (const Row& r : rows) {
    if (r.setting) {
      ASSERT_EQ(0, ConfigSet("N7Q", "SO_KEEPALIVE", r.setting, 1));
    }
    for (int kind = 0; kind < 2; ++kind) {
      // Opened through the host layer because its record shows the descriptor, which the flags and
      // the option are read from.
      SocketRecord* record = HostSocketOpen(kind, 0);
      ASSERT_NE(nullptr, record);
      EXPECT_TRUE(fcntl(record->fd, F_GETFL) & O_NONBLOCK);
      EXPECT_TRUE(fcntl(record->fd, F_GETFD) & FD_CLOEXEC);
      // Starts at -1, so a call that wrote nothing could not pass for 0 or 1.
      int on = -1;
      socklen_t n = sizeof on;
      ASSERT_EQ(0, getsockopt(record->fd, SOL_SOCKET, SO_KEEPALIVE, &on, &n));
      EXPECT_EQ(r.keepAlive, on) << (r.setting ? r.setting : "no setting") << ", type " << kind;
      EXPECT_EQ(0, HostSocketClose(record));
    }
  }
  // A local socket gets the same two descriptor flags. Keep-alive is not looked at here.
  SocketRecord* local = HostSocketOpen(0, 1);
  ASSERT_NE(nullptr, local);
  EXPECT_TRUE(fcntl(local->fd, F_GETFL) & O_NONBLOCK);
  EXPECT_TRUE(fcntl(local->fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(0, HostSocketClose(local));
}

TEST_F(SocketModuleTest, BindPorts) {
  struct Row {
    const char* env;  // QD_CLIENT_PORT, NULL unset
    bool uses5555;
  } rows[] = {
      {nullptr, false}, {"5555", true}, {"0", false},      {"65536", false},
      {"5555x", false}, {"-5555", false}, {"4294972851", false},  // wraps to 5555 in 32 bits
  };
  // Only a plain decimal number from 1 to 65535 may count. 65536 is one too high, and 4294972851
  // is 4294967296 + 5555, so a parser that kept just the low 32 bits would see 5555.
  for (const Row& r : rows) {
    if (r.env)
      setenv("QD_CLIENT_PORT", r.env, 1);
    else
      unsetenv("QD_CLIENT_PORT");
    uint32_t s = n7qSocketCreate(0, 0);
    ASSERT_EQ(0, n7qSocketBind(s, nullptr, 1)) << (r.env ? r.env : "unset");
    uint16_t port = LocalPort(s);
    // With the variable unset or unusable the bind still succeeds, and the system picks the port.
    if (r.uses5555)
      EXPECT_EQ(5555, port);
    else
      EXPECT_TRUE(port != 0 && port != 5555) << (r.env ? r.env : "unset") << " bound " << port;
    n7qSocketClose(s);
  }
  unsetenv("QD_CLIENT_PORT");
  uint32_t s = n7qSocketCreate(1, 0);
  SocketAddress any = Ipv4Address("127.0.0.1", 0);
  ASSERT_EQ(0, n7qSocketBind(s, &any, 0));
  // A socket can be bound once only, even when the address asks for any free port.
  EXPECT_EQ(1, n7qSocketBind(s, &any, 0));
  EXPECT_SOCKET_ERROR(kSocketErrBadArgument, kErrorLevelRejected);
  n7qSocketClose(s);
}

TEST_F(SocketModuleTest, LocalBindsAndTheirFiles) {
  TempFolder dir;
  std::string path = dir.path() + "/s";
  struct stat st;
  // A socket file is created with mode 0777 less the umask, so 077 leaves 0700. The umask belongs
  // to the whole process and is put back below.
  mode_t old = umask(077);

  uint32_t s = n7qSocketCreate(0, 1);
  SocketAddress a = LocalAddress(path);
  ASSERT_EQ(0, n7qSocketBind(s, &a, 0));
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(0700u, st.st_mode & 0777) << "the mode the umask gives, not open to every user";
  ASSERT_EQ(0, n7qSocketListen(s, 4));

  // A connection accepted from the listener reports the listener's path as its name;
  // closing it leaves the listener's file.
  uint32_t c = n7qSocketCreate(0, 1);
  EXPECT_EQ(0, n7qSocketConnect(c, &a, OnConnect, 0));
  uint32_t accepted = 0;
  // Accept returns 0 until the connection has come in, so it is tried again on each turn of the
  // pump.
  ASSERT_TRUE(PumpUntil("an accepted connection", [&] { return (accepted = n7qSocketAccept(s, nullptr, nullptr, 0)) != 0; }));
  EXPECT_EQ(0, n7qSocketClose(accepted));
  EXPECT_EQ(0, lstat(path.c_str(), &st)) << "closing an accepted socket removed the listener's file";
  n7qSocketClose(c);
  EXPECT_EQ(0, n7qSocketClose(s));
  EXPECT_NE(0, lstat(path.c_str(), &st)) << "the bound path is removed on close";
  umask(old);

  // A socket left behind by an earlier run is replaced; an ordinary file is not touched.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un un = {};
  un.sun_family = AF_UNIX;
  strcpy(un.sun_path, path.c_str());
  ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&un), sizeof un));
  close(fd);
  s = n7qSocketCreate(0, 1);
  EXPECT_EQ(0, n7qSocketBind(s, &a, 0));
  n7qSocketClose(s);

  std::string file = dir.path() + "/file";
  FILE* f = fopen(file.c_str(), "w");
  fputs("user data", f);
  fclose(f);
  s = n7qSocketCreate(0, 1);
  SocketAddress onFile = LocalAddress(file);
  EXPECT_EQ(1, n7qSocketBind(s, &onFile, 0));
  EXPECT_SOCKET_ERROR(kSocketErrAddressInUse, kErrorLevelRejected);
  // The refusal alone would not show that the file survived. Its type and its 9 bytes, the length
  // of "user data", show that it was neither replaced nor emptied.
  ASSERT_EQ(0, lstat(file.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(9, st.st_size);
  n7qSocketClose(s);
}

TEST_F(SocketModuleTest, LocalNameLengths) {
  TempFolder dir;
  struct Row {
    uint32_t length;  // of the whole path
    bool fits;
  } rows[] = {{107, true}, {108, false}, {127, false}};
  // The system's address has 108 bytes for a path. 107 characters and the terminator just fit; 108
  // leave no room for it. 127 is the most that the module's own path field holds with a
  // terminator.
  for (const Row& r : rows) {
    std::string path = dir.path() + "/";
    // Pads the file name to the wanted total: with a folder path of 20 characters including the
    // slash, 107 takes 87 letters. The folder path has to be shorter than 107, or the subtraction
    // wraps around and the string constructor throws.
    path += std::string(r.length - path.size(), 'p');
    ASSERT_EQ(r.length, path.size());
    uint32_t s = n7qSocketCreate(0, 1);
    SocketAddress a = LocalAddress(path);
    EXPECT_EQ(r.fits ? 0 : 1, n7qSocketBind(s, &a, 0)) << r.length;
    if (!r.fits) EXPECT_SOCKET_ERROR(kSocketErrBadArgument, kErrorLevelRejected);
    struct stat st;
    EXPECT_EQ(r.fits, lstat(path.c_str(), &st) == 0) << r.length;
    // Nothing under a cut name either.
    if (!r.fits) {
      // Looks for the first 107 characters, the name a bind that silently shortened the path would
      // have created.
      EXPECT_NE(0, lstat(path.substr(0, 107).c_str(), &st)) << r.length;
    }
    n7qSocketClose(s);
    // An abstract name has a NUL in front of it: 107 characters at most.
    s = n7qSocketCreate(1, 1);
    SocketAddress abstractName = LocalAddress(std::string(r.length, 'n'), 1);
    // The leading NUL takes the byte that a file path needs for its terminator, so the limit comes
    // out the same: 1 + 107 = 108.
    EXPECT_EQ(r.length <= 107 ? 0 : 1, n7qSocketBind(s, &abstractName, 0)) << "abstract " << r.length;
    n7qSocketClose(s);
  }
}

TEST_F(SocketModuleTest, AutobindGivesAFiveCharacterAbstractName) {
  TempFolder dir;
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  // Makes the scratch folder the current one, so that a file created by mistake under a relative
  // name would show up in Entries.
  ASSERT_EQ(0, chdir(dir.path().c_str()));
  uint32_t s = n7qSocketCreate(1, 1);
  SocketAddress empty = LocalAddress("");
  // Binding to an empty path asks the system for a name. Linux picks an abstract one of five
  // characters after the NUL.
  ASSERT_EQ(0, n7qSocketBind(s, &empty, 0));
  SocketAddress a;
  memset(&a, 0, sizeof a);
  ASSERT_EQ(0, n7qSocketGetLocalName(s, &a));
  EXPECT_EQ(1, a.local);
  EXPECT_EQ(1, a.abstract);
  EXPECT_EQ(5u, strlen(a.path));
  // The text form shows "@" where the system's name has its leading NUL, so an abstract name can
  // be told from a path.
  EXPECT_EQ('@', n7qSocketAddressToText(&a)[0]);
  EXPECT_EQ(std::string("@") + a.path, a.text);
  // A full path field without a terminator: 127 of its characters.
  SocketAddress full = LocalAddress(std::string(128, 'q'));
  EXPECT_EQ(std::string(127, 'q'), n7qSocketAddressToText(&full));
  EXPECT_EQ(0, n7qSocketClose(s));
  EXPECT_TRUE(dir.Entries().empty()) << "an autobound socket leaves no file";
  // Goes back before the TempFolder is destroyed, so that the process is not left in a removed
  // folder.
  ASSERT_EQ(0, chdir(cwd));
}

TEST_F(SocketModuleTest, ConnectToAClosedPortFailsThroughEventOne) {
  // Lets the system pick a free port and gives it up again, which leaves a port number that nobody
  // listens on.
  uint32_t probe = n7qSocketCreate(0, 0);
  n7qSocketBind(probe, nullptr, 0);
  uint16_t closedPort = LocalPort(probe);
  n7qSocketClose(probe);

  uint32_t s = n7qSocketCreate(0, 0);
  SocketAddress to = Ipv4Address("127.0.0.1", closedPort);
  EXPECT_EQ(1, n7qSocketConnect(s, &to, OnConnect, 0));
  ErrorSlot e = TakeError();
  // On loopback the refusal may come at once or only after the call has returned, so either code
  // is right. The handler gets its result in both cases.
  EXPECT_TRUE(e.code == kSocketErrInProgress || e.code == kSocketErrRefused) << e.code;
  EXPECT_EQ(kErrorLevelRejected, e.level);
  EXPECT_TRUE(PumpUntil("the connect's result", [] { return !connect_results.empty(); }));
  PumpFor(100);
  EXPECT_EQ(std::vector<int>{1}, connect_results);
  n7qSocketClose(s);
}

TEST_F(SocketModuleTest, ConnectToAListenerReportsOnce) {
  Peer peer;
  ASSERT_TRUE(peer.Start("tcp-echo"));
  uint32_t s = n7qSocketCreate(0, 0);
  SocketAddress to = Ipv4Address("127.0.0.1", uint16_t(peer.port));
  // A copy to compare with afterwards: connect must leave the caller's record as it was, byte for
  // byte.
  SocketAddress before = to;
  n7qSocketConnect(s, &to, OnConnectRearm, 0);
  EXPECT_TRUE(PumpUntil("the connect's result", [] { return !connect_results.empty(); }));
  // Keeps pumping after the first result, as a second event could only show up now. OnConnectRearm
  // is still registered to hear it.
  PumpFor(200);
  EXPECT_EQ(std::vector<int>{0}, connect_results) << "event 1 with 0, exactly once";
  EXPECT_EQ(0, memcmp(&before, &to, sizeof to));
  SocketAddress peerName;
  ASSERT_EQ(0, n7qSocketGetPeerName(s, &peerName));
  EXPECT_EQ(to.ipv4, peerName.ipv4);
  EXPECT_EQ(to.port, peerName.port);
  EXPECT_EQ("127.0.0.1:" + std::to_string(peer.port), n7qSocketAddressToText(&peerName));
  n7qSocketClose(s);
}

TEST_F(SocketModuleTest, AcceptWithNothingWaitingThenEventTwo) {
  uint32_t listener = n7qSocketCreate(0, 0);
  SocketAddress at = Ipv4Address("127.0.0.1", 0);
  ASSERT_EQ(0, n7qSocketBind(listener, &at, 1));
  ASSERT_EQ(0, n7qSocketListen(listener, 4));
  SocketAddress from;
  memset(&from, 0, sizeof from);
  // An accept that finds nobody waiting returns 0 and arms the handler it was given. The "would
  // block" error has the level "expected", since this is the normal course.
  EXPECT_EQ(0u, n7qSocketAccept(listener, &from, OnAccept, 0));
  EXPECT_SOCKET_ERROR(kSocketErrWouldBlock, kErrorLevelExpected);
  PumpFor(50);
  EXPECT_TRUE(accept_owners.empty());

  Peer client;
  ASSERT_TRUE(client.Start("tcp-connect", std::to_string(LocalPort(listener)).c_str()));
  ASSERT_TRUE(PumpUntil("the accept's handler", [] { return !accept_owners.empty(); }));
  EXPECT_EQ(std::vector<uint32_t>{listener}, accept_owners);
  // The event only tells that a connection is waiting; this second call takes it and fills in the
  // client's address.
  uint32_t accepted = n7qSocketAccept(listener, &from, OnAccept, 0);
  EXPECT_GE(accepted, 3000u);
  EXPECT_EQ(inet_addr("127.0.0.1"), from.ipv4);
  EXPECT_EQ(client.port, ntohs(from.port));
  // Zeroed and longer than the 4 bytes asked for, so the text ends in a NUL for the comparison
  // below.
  char buffer[8] = {};
  EXPECT_TRUE(PumpUntil("4 bytes received", [&] { return n7qSocketRecv(accepted, buffer, 4, 0) == 4; }));
  EXPECT_STREQ("ping", buffer);
  n7qSocketClose(accepted);
  n7qSocketClose(listener);
}

TEST_F(SocketModuleTest, ReadableAndWritableOncePerSet) {
  Peer peer;
  ASSERT_TRUE(peer.Start("tcp-echo"));
  uint32_t s = Connected(peer.port);
  char buffer[16];

  ASSERT_EQ(0, n7qSocketSetReadableCallback(s, OnReadable, 0));
  ASSERT_EQ(0, n7qSocketSetWritableCallback(s, OnWritable, 0));
  EXPECT_TRUE(PumpUntil("the readable and writable notices", [] { return readable_calls > 0 && writable_calls > 0; }));
  PumpFor(150);  // the greeting is still unread and the socket still writable
  EXPECT_EQ(1, readable_calls);
  EXPECT_EQ(1, writable_calls);
  // Setting the callback again brings a new notice although no new data came: the unread greeting
  // is enough.
  ASSERT_EQ(0, n7qSocketSetReadableCallback(s, OnReadable, 0));
  EXPECT_TRUE(PumpUntil("a second readable notice", [] { return readable_calls == 2; }));
  EXPECT_EQ(5, n7qSocketRecv(s, buffer, sizeof buffer, 0));
  // The greeting was 5 bytes and the call above took them all, so this one finds nothing and
  // returns -1 rather than 0.
  EXPECT_EQ(-1, n7qSocketRecv(s, buffer, sizeof buffer, 0));
  EXPECT_SOCKET_ERROR(kSocketErrWouldBlock, kErrorLevelExpected);

  // A cleared callback hears nothing.
  ASSERT_EQ(0, n7qSocketSetReadableCallback(s, OnReadable, 0));
  ASSERT_EQ(0, n7qSocketSetReadableCallback(s, nullptr, 0));
  // The peer sends this back, so there is data to report during the wait. The count staying at 2
  // shows that the cleared callback is not called.
  EXPECT_EQ(4, n7qSocketSend(s, "echo", 4, 0));
  PumpFor(150);
  EXPECT_EQ(2, readable_calls);
  EXPECT_EQ(1, writable_calls);
  n7qSocketClose(s);
}

TEST_F(SocketModuleTest, ClosedByItsWritableCallbackIsNotReportedReadable) {
  Peer peer;
  ASSERT_TRUE(peer.Start("tcp-echo"));
  uint32_t s = Connected(peer.port);
  // Wait until the greeting is there (one readable report; it stays unread), so that both
  // readiness kinds come in one poll.
  ASSERT_EQ(0, n7qSocketSetReadableCallback(s, OnReadable, 0));
  ASSERT_TRUE(PumpUntil("one readable notice", [] { return readable_calls == 1; }));
  // The wait above used up one notice. Counting starts again here, so that any readable notice
  // from now on is one for the closed socket.
  readable_calls = 0;
  ASSERT_EQ(0, n7qSocketSetWritableCallback(s, OnWritable, 0));
  ASSERT_EQ(0, n7qSocketSetReadableCallback(s, OnReadable, 0));
  close_in_writable = s;
  // Polls and drains by hand, so that both callbacks and close_in_writable are set before the one
  // poll that finds both conditions. The second round would bring out a notice that was merely
  // late.
  HostSocketPoll();
  CallbackDrainQueue();
  HostSocketPoll();
  CallbackDrainQueue();
  EXPECT_EQ(1, writable_calls);
  EXPECT_EQ(0, readable_calls);
  EXPECT_EQ(1, n7qSocketClose(s)) << "closed already";
}

// A connect handler run inside the poll closes a socket the poll came to before it; its
// number and slot go to new sockets at once. The poll must not ask for the old socket's
// readiness on the number now another's and report it for the slot now a third's.
TEST_F(SocketModuleTest, ASocketClosedByAConnectHandlerIsNotPolledUnderItsOldNumber) {
  reuse = Reuse{};
  // Opened before any of the test's sockets, so that its number is lower than theirs.
  reuse.spareFd = open("/dev/null", O_RDONLY);
  ASSERT_GE(reuse.spareFd, 0);
  reuse.first = n7qSocketCreate(1, 0);
  // The test depends on this socket having the first slot, which the handler's new socket is to
  // take over.
  ASSERT_EQ(3000u, reuse.first);
  ASSERT_EQ(0, n7qSocketSetReadableCallback(reuse.first, OnReadable, 0));
  reuse.listener = n7qSocketCreate(0, 0);
  SocketAddress here = Ipv4Address("127.0.0.1", 0);
  ASSERT_EQ(0, n7qSocketBind(reuse.listener, &here, 1));
  ASSERT_EQ(0, n7qSocketListen(reuse.listener, 4));
  SocketAddress bound;
  ASSERT_EQ(0, n7qSocketGetLocalName(reuse.listener, &bound));
  reuse.client = n7qSocketCreate(0, 0);
  // Every slot in use: the next claim looks from the first slot again.
  reuse.filler = n7qSocketCreate(1, 0);
  // Slots 0 to 3 hold first, listener, client and filler; these 28 fill up the table of 32.
  for (int i = 4; i < 32; ++i) ASSERT_NE(0u, n7qSocketCreate(1, 0));
  // The connect must not finish inside this call, or its handler would not run from within a poll.
  ASSERT_EQ(1, n7qSocketConnect(reuse.client, &bound, OnConnectReusing, 0)) << "the connect is under way";
  TakeError();
  // Polls inside a yield only, so that the handler runs inside the poll that connects.
  WaitUntil("the connect's result", [] {
    int was = ThreadDispatchPointExchange(1);
    HostSocketPoll();
    ThreadDispatchPointExchange(was);
    CallbackDrainQueue();
    return !connect_results.empty();
  });
  ASSERT_EQ(std::vector<int>{0}, connect_results);
  // Checks that the setup worked. If another slot had been taken, the checks below would pass
  // without showing anything.
  ASSERT_EQ(reuse.first, reuse.slotTaker) << "the handler's socket took the first slot";
  ASSERT_NE(0u, reuse.fdTaker);
  PumpFor(100);
  EXPECT_EQ(0, reuse.slotTakerReadable) << "another socket's data was reported for it";
  EXPECT_EQ(0, readable_calls) << "the closed socket was heard";
  char byte = 0;
  // The byte was there all along on the accepted socket, so the silence of the other two was not
  // for want of data.
  EXPECT_EQ(1, n7qSocketRecv(reuse.fdTaker, &byte, 1, 0));
  EXPECT_EQ('x', byte);
}

TEST_F(SocketModuleTest, Datagrams) {
  Peer peer;
  ASSERT_TRUE(peer.Start("udp-big"));
  uint32_t s = n7qSocketCreate(1, 0);
  char buffer[100];
  SocketAddress from;
  // A datagram socket that has no address yet cannot receive. The first send below gives it one.
  EXPECT_EQ(-1, n7qSocketRecvFrom(s, buffer, sizeof buffer, 0, &from));
  EXPECT_SOCKET_ERROR(kSocketErrBadArgument, kErrorLevelRejected);

  SocketAddress to = Ipv4Address("127.0.0.1", uint16_t(peer.port));
  EXPECT_EQ(1, n7qSocketSendTo(s, "?", 1, 0, &to));
  int32_t got = -1;
  ASSERT_TRUE(PumpUntil("a datagram", [&] { return (got = n7qSocketRecvFrom(s, buffer, sizeof buffer, 0, &from)) >= 0; }));
  // The result can be larger than the buffer: 2000 here, with only 100 bytes stored. A caller must
  // not read as many bytes as the result says without checking its own size.
  EXPECT_EQ(2000, got) << "the datagram's whole length";
  bool same = true;
  // The peer's bytes count up from 0 and wrap after 250, so each of the first 100 equals its
  // index.
  for (int i = 0; i < 100; ++i) same = same && uint8_t(buffer[i]) == i % 251;
  EXPECT_TRUE(same);
  EXPECT_EQ(to.ipv4, from.ipv4);
  EXPECT_EQ(to.port, from.port);
  n7qSocketClose(s);

  uint32_t stream = n7qSocketCreate(0, 0);
  EXPECT_EQ(-1, n7qSocketRecvFrom(stream, buffer, sizeof buffer, 0, &from));
  EXPECT_SOCKET_ERROR(kSocketErrUnsupported, kErrorLevelRejected);
  EXPECT_EQ(-1, n7qSocketSendTo(stream, "?", 1, 0, &to));
  EXPECT_SOCKET_ERROR(kSocketErrUnsupported, kErrorLevelRejected);
  EXPECT_EQ(1, n7qSocketGetPeerName(stream, &from));
  EXPECT_SOCKET_ERROR(kSocketErrNotConnected, kErrorLevelRejected);
  n7qSocketClose(stream);
}

// The module's stop closes what the run left open.
TEST_F(SocketModuleTest, StopClosesEverySocket) {
  TempFolder dir;
  std::string path = dir.path() + "/left";
  uint32_t local = n7qSocketCreate(0, 1);
  SocketAddress a = LocalAddress(path);
  ASSERT_EQ(0, n7qSocketBind(local, &a, 0));
  uint32_t listener = n7qSocketCreate(0, 0);
  SocketAddress at = Ipv4Address("127.0.0.1", 0);
  ASSERT_EQ(0, n7qSocketBind(listener, &at, 0));
  ASSERT_EQ(0, n7qSocketListen(listener, 1));
  // Puts the port the system chose into the record, in network order, so that the bind after the
  // restart asks for the very same one.
  at.port = htons(LocalPort(listener));
  ModuleStop(kModSocket);
  struct stat st;
  EXPECT_NE(0, lstat(path.c_str(), &st));
  ASSERT_EQ(0, ModuleStart(kModSocket));
  // The old handle is refused with the same code and level as one that was never given out.
  EXPECT_EQ(1, n7qSocketListen(listener, 1)) << "no handle survives the stop";
  EXPECT_SOCKET_ERROR(kSocketErrBadArgument, kErrorLevelFailed);
  uint32_t again = n7qSocketCreate(0, 0);
  // Had the old listener's descriptor stayed open, the port would still be taken and this bind
  // would fail.
  EXPECT_EQ(0, n7qSocketBind(again, &at, 0)) << "the old listener's descriptor was closed";
  n7qSocketClose(again);
}

// Descriptors above the select limit are polled like any other.
TEST_F(SocketModuleTest, DescriptorsAboveTheSelectLimit) {
  rlimit limit;
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
  rlimit raised = limit;
  // A process may raise its soft limit up to the hard one without privilege, so the lower of 4096
  // and the hard limit is used.
  raised.rlim_cur = raised.rlim_max < 4096 ? raised.rlim_max : 4096;
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &raised));
  // FD_SETSIZE is 1024 on Linux, so more than 1088 descriptors must be allowed to leave room for
  // the fillers and the sockets after them.
  ASSERT_GT(raised.rlim_cur, rlim_t(FD_SETSIZE + 64));
  std::vector<int> fillers;
  int fd;
  while ((fd = open("/dev/null", O_RDONLY)) >= 0 && fd < FD_SETSIZE + 16) fillers.push_back(fd);
  // The loop stops at the first number from FD_SETSIZE + 16 up without storing it. It is kept here
  // so that it stays open until the sockets are made and is closed with the rest.
  if (fd >= 0) fillers.push_back(fd);
  uint32_t receiver = n7qSocketCreate(1, 0);
  uint32_t sender = n7qSocketCreate(1, 0);
  SocketAddress at = Ipv4Address("127.0.0.1", 0);
  ASSERT_EQ(0, n7qSocketBind(receiver, &at, 0));
  at.port = htons(LocalPort(receiver));
  ASSERT_EQ(0, n7qSocketSetReadableCallback(receiver, OnReadable, 0));
  // Nothing has been sent yet, so a notice now would mean that the poll misread a high descriptor.
  PumpFor(30);
  EXPECT_EQ(0, readable_calls);
  EXPECT_EQ(2, n7qSocketSendTo(sender, "hi", 2, 0, &at));
  EXPECT_TRUE(PumpUntil("one readable notice", [] { return readable_calls == 1; }));
  n7qSocketClose(receiver);
  n7qSocketClose(sender);
  for (int f : fillers) close(f);
  // The limit holds for the whole process, so later tests would otherwise run with the raised one.
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Old images (ABI 2.0 to 2.4) give and get ports in host order; the records they hand over
// are never changed.
TEST_F(SocketModuleTest, PortOrderByImageAbi) {
  struct Row {
    int major, minor;
    uint16_t port80;  // how the image writes port 80
  } rows[] = {{2, 3, 0x0050}, {2, 0, 0x0050}, {2, 4, 0x0050}, {2, 5, 0x5000}, {4, 29, 0x5000}};
  // Port 80 is 0x0050 in host order and reads as 0x5000 on a little-endian machine when its bytes
  // are in network order. The rows 2.4 and 2.5 lie on either side of the change.
  for (const Row& r : rows) {
    SetAbi(r.major, r.minor);
    uint32_t listener = n7qSocketCreate(0, 0);
    SocketAddress at = Ipv4Address("127.0.0.1", 0);
    at.port = r.port80;
    SocketAddress atBefore = at;
    ASSERT_EQ(0, n7qSocketBind(listener, &at, 1)) << r.major << "." << r.minor;
    EXPECT_EQ(0, memcmp(&at, &atBefore, sizeof at));
    ASSERT_EQ(0, n7qSocketListen(listener, 2));
    SocketAddress name;
    ASSERT_EQ(0, n7qSocketGetLocalName(listener, &name));
    // The port comes back in the order the image uses, while the text form below says 80 for
    // either order.
    EXPECT_EQ(r.port80, name.port);
    EXPECT_STREQ("127.0.0.1:80", n7qSocketAddressToText(&name));

    uint32_t c = n7qSocketCreate(0, 0);
    n7qSocketConnect(c, &at, OnConnect, 0);
    EXPECT_EQ(0, memcmp(&at, &atBefore, sizeof at));
    ASSERT_TRUE(PumpUntil("the connect's result", [] { return !connect_results.empty(); }));
    EXPECT_EQ(std::vector<int>{0}, connect_results);
    // Without this the next row's wait would end at once on this row's result.
    connect_results.clear();
    SocketAddress peerName;
    ASSERT_EQ(0, n7qSocketGetPeerName(c, &peerName));
    EXPECT_EQ(r.port80, peerName.port) << r.major << "." << r.minor;
    n7qSocketClose(c);
    n7qSocketClose(listener);
  }
}

TEST_F(SocketModuleTest, OptionsThroughTheExtensionTable) {
  typedef int32_t(N7Q_APPCALL * SetOpt)(uint32_t, int32_t, const void*, int32_t);
  typedef int32_t(N7Q_APPCALL * GetOpt)(uint32_t, int32_t, void*, int32_t*);
  // Checked before the casts: the table must hold exactly two entries, the setter first and the
  // getter second.
  ASSERT_EQ(2 * sizeof(uintptr_t), kSocketOptExtTableBytes);
  SetOpt set = reinterpret_cast<SetOpt>(kSocketOptExtTable[0]);
  GetOpt get = reinterpret_cast<GetOpt>(kSocketOptExtTable[1]);

  uint32_t tcp = n7qSocketCreate(0, 0);
  uint32_t udp = n7qSocketCreate(1, 0);
  struct Row {
    int option;
    uint32_t* socket;
  } rows[] = {{kSocketOptNoDelay, &tcp}, {kSocketOptKeepAlive, &tcp}, {kSocketOptBroadcast, &udp}};
  for (const Row& r : rows) {
    // Goes on, off and on again, so that whatever the default is, the option has to change in both
    // directions.
    for (int value : {1, 0, 1}) {
      ASSERT_EQ(0, set(*r.socket, r.option, &value, sizeof value)) << r.option;
      int read = -1;
      int32_t length = sizeof read;
      ASSERT_EQ(0, get(*r.socket, r.option, &read, &length)) << r.option;
      // The system may report an option that is on as some value other than 1, so only zero and
      // non-zero are told apart.
      EXPECT_EQ(value, read != 0) << "option " << r.option;
      EXPECT_EQ(int32_t(sizeof read), length);
    }
  }
  SocketAddress any = Ipv4Address("0.0.0.0", 0);
  ASSERT_EQ(0, n7qSocketBind(udp, &any, 1));
  ip_mreq group = {};
  group.imr_multiaddr.s_addr = inet_addr("239.1.2.3");
  group.imr_interface.s_addr = inet_addr("127.0.0.1");
  EXPECT_EQ(0, set(udp, kSocketOptAddMembership, &group, sizeof group));
  // The second join and the second leave fail in the system itself. The caller learns of it from
  // the return value 1 alone, as the error slot stays empty.
  EXPECT_EQ(1, set(udp, kSocketOptAddMembership, &group, sizeof group)) << "joined already";
  EXPECT_EQ(0, set(udp, kSocketOptDropMembership, &group, sizeof group));
  EXPECT_EQ(1, set(udp, kSocketOptDropMembership, &group, sizeof group)) << "not a member";
  EXPECT_EQ(0, TakeError().code) << "a failing system call records nothing";

  int one = 1;
  int32_t four = 4, zero = 0;
  struct Bad {
    const char* what;
    uint32_t socket;
    int option;
    void* value;
    int32_t* length;
    int32_t code, level;
  } bad[] = {
      {"option 6", tcp, 6, &one, &four, kSocketErrBadArgument, kErrorLevelRejected},
      {"NULL value", tcp, 1, nullptr, &four, kSocketErrBadArgument, kErrorLevelRejected},
      {"zero length", tcp, 1, &one, &zero, kSocketErrBadArgument, kErrorLevelRejected},
      {"bad handle", 3040, 1, &one, &four, kSocketErrBadArgument, kErrorLevelFailed},
  };
  // Each row goes through the setter and the getter, which must refuse it alike. The setter takes
  // the length by value and the getter by pointer, so the missing length pointer is tried
  // separately below.
  for (const Bad& b : bad) {
    EXPECT_EQ(1, set(b.socket, b.option, b.value, *b.length)) << b.what;
    EXPECT_SOCKET_ERROR(b.code, b.level);
    EXPECT_EQ(1, get(b.socket, b.option, b.value, b.length)) << b.what;
    EXPECT_SOCKET_ERROR(b.code, b.level);
  }
  EXPECT_EQ(1, get(tcp, 1, &one, nullptr));
  EXPECT_SOCKET_ERROR(kSocketErrBadArgument, kErrorLevelRejected);
  n7qSocketClose(tcp);
  n7qSocketClose(udp);
}

TEST_F(SocketModuleTest, AddressHelpers) {
  uint32_t a = 0;
  EXPECT_EQ(0, n7qSocketParseAddress(&a, "10.1.2.3"));
  EXPECT_EQ(inet_addr("10.1.2.3"), a);
  EXPECT_EQ(1, n7qSocketParseAddress(&a, "10.1.2.x"));
  EXPECT_SOCKET_ERROR(kSocketErrBadArgument, kErrorLevelRejected);
  char text[16];
  EXPECT_STREQ("10.1.2.3", n7qSocketFormatAddress(inet_addr("10.1.2.3"), text, 9));
  EXPECT_EQ(nullptr, n7qSocketFormatAddress(inet_addr("10.1.2.3"), text, 8)) << "does not fit";
  // The swapped values hold for a little-endian machine; on a big-endian one these calls would
  // change nothing.
  EXPECT_EQ(0x04030201u, n7qSocketHostToNet32(0x01020304u));
  EXPECT_EQ(0x04030201u, n7qSocketNetToHost32(0x01020304u));
  EXPECT_EQ(0x0201, n7qSocketHostToNet16(0x0102));
  EXPECT_EQ(0x0201, n7qSocketNetToHost16(0x0102));
  // Parameter 0 gives the size of the socket table, the 32 that HandleTableLimitsAndKinds fills.
  EXPECT_EQ(32, n7qSocketGetInt(0));
  for (int p : {1, 2, 6}) EXPECT_EQ(1, n7qSocketGetInt(p));
  EXPECT_EQ(-1, n7qSocketGetInt(3));
  EXPECT_SOCKET_ERROR(kSocketErrBadArgument, kErrorLevelRejected);
  char host[64] = {};
  // A name that is cut to fit may come without a terminator, so the last byte of the zeroed buffer
  // is held back.
  gethostname(host, sizeof host - 1);
  EXPECT_STREQ(host, n7qSocketGetString(4));
  EXPECT_STREQ("", n7qSocketGetString(5));
  // An unknown parameter gives an empty string and not a null pointer; the error slot tells that
  // it was refused.
  EXPECT_STREQ("", n7qSocketGetString(9));
  EXPECT_SOCKET_ERROR(kSocketErrBadArgument, kErrorLevelRejected);
}

TEST_F(SocketModuleTest, EverySocketFunctionRefusesWhileTheModuleIsOff) {
  // Created while the module still runs, so the handle was a good one and the refusals below come
  // from the stop.
  uint32_t s = n7qSocketCreate(0, 0);
  ASSERT_NE(0u, s);
  ModuleStop(kModSocket);
  SocketAddress a = Ipv4Address("127.0.0.1", 1);
  char buffer[4];
  struct Row {
    const char* what;
    std::function<int()> call;
    // What the call returns when refused: 0 where a handle is expected, 1 where 0 means success,
    // and -1 where a count or a value is returned.
    int failure;
  } rows[] = {
      {"Create", [] { return int(n7qSocketCreate(0, 0)); }, 0},
      {"Bind", [&] { return n7qSocketBind(s, &a, 0); }, 1},
      {"Listen", [&] { return n7qSocketListen(s, 1); }, 1},
      {"Connect", [&] { return n7qSocketConnect(s, &a, nullptr, 0); }, 1},
      {"Accept", [&] { return int(n7qSocketAccept(s, nullptr, nullptr, 0)); }, 0},
      {"Close", [&] { return n7qSocketClose(s); }, 1},
      {"Recv", [&] { return n7qSocketRecv(s, buffer, 4, 0); }, -1},
      {"Send", [&] { return n7qSocketSend(s, buffer, 4, 0); }, -1},
      {"RecvFrom", [&] { return n7qSocketRecvFrom(s, buffer, 4, 0, &a); }, -1},
      {"SendTo", [&] { return n7qSocketSendTo(s, buffer, 4, 0, &a); }, -1},
      {"GetLocalName", [&] { return n7qSocketGetLocalName(s, &a); }, 1},
      {"GetPeerName", [&] { return n7qSocketGetPeerName(s, &a); }, 1},
      {"SetReadableCallback", [&] { return n7qSocketSetReadableCallback(s, OnReadable, 0); }, 1},
      {"SetWritableCallback", [&] { return n7qSocketSetWritableCallback(s, OnWritable, 0); }, 1},
      {"LookupHost", [&] { return n7qSocketLookupHost("localhost", &a, nullptr, 0); }, 1},
      {"GetInt", [] { return n7qSocketGetInt(0); }, -1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.failure, r.call()) << r.what;
    // Taken after each call, so that an error left by one row cannot stand in for one that the
    // next failed to record.
    ErrorSlot e = TakeError();
    EXPECT_EQ(kErrorNotStarted, e.code) << r.what;
    EXPECT_EQ(kErrorLevelRejected, e.level) << r.what;
  }
  EXPECT_STREQ("", n7qSocketGetString(4));
  EXPECT_SOCKET_ERROR(kErrorNotStarted, kErrorLevelRejected);
  // The poll's own return value is not looked at; the refusal shows in the error slot.
  HostSocketPoll();
  EXPECT_SOCKET_ERROR(kErrorNotStarted, kErrorLevelRejected);
  // The options look at the handle only: none is in use while the module is off.
  int one = 1;
  EXPECT_EQ(1, n7qSocketSetOpt(s, 1, &one, 4));
  EXPECT_SOCKET_ERROR(kSocketErrBadArgument, kErrorLevelFailed);
}

}  // namespace
