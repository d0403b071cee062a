// Socket tests: a network namespace of the test's own with only loopback up (so no packet or
// lookup leaves the machine), peers run by /usr/bin/python3, and the Socket module started
// with its events pumped the way Yield pumps them.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "wait_until.h"
#include "callback/callback_registry.h"
#include "device/device_state.h"
#include "error_state.h"
#include "memory/memory.h"
#include "module_table.h"
#include "sockets/socket_module.h"
#include "private_network.h"

namespace n7q_test {

// A Python peer: prints one line (its port) when it is ready, then serves until killed.
//   tcp-echo      a TCP server on 127.0.0.1 that greets every client with "hello" and echoes
//   udp-big       a UDP server that answers any datagram with 2000 bytes (byte i = i % 251)
//   tcp-connect P connects to 127.0.0.1:P, sends "ping", keeps the connection
inline const char* PeerScript() {
  return R"PY(
import socket, sys, threading, time
mode = sys.argv[1]
def echo(c):
    c.sendall(b"hello")
    while True:
        d = c.recv(4096)
        if not d: break
        c.sendall(d)
if mode == "tcp-echo":
    s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0)); s.listen(8)
    print(s.getsockname()[1], flush=True)
    while True:
        c, _ = s.accept(); threading.Thread(target=echo, args=(c,), daemon=True).start()
elif mode == "udp-big":
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0))
    print(s.getsockname()[1], flush=True)
    while True:
        d, a = s.recvfrom(65536); s.sendto(bytes(i % 251 for i in range(2000)), a)
elif mode == "tcp-connect":
    c = socket.create_connection(("127.0.0.1", int(sys.argv[2])))
    c.sendall(b"ping")
    print(c.getsockname()[1], flush=True)
    time.sleep(60)
)PY";
}

struct Peer {
  pid_t pid = -1;
  int port = 0;
  Peer() = default;
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  ~Peer() { Stop(); }
  void Stop() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  // Starts the peer and waits for its ready line; false when it did not come.
  bool Start(const char* mode, const char* argument = nullptr) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      const char* argv[] = {"/usr/bin/python3", "-c", PeerScript(), mode, argument, nullptr};
      execv("/usr/bin/python3", const_cast<char* const*>(argv));
      _exit(127);
    }
    close(out[1]);
    char line[32] = {};
    size_t got = 0;
    while (got + 1 < sizeof line) {
      ssize_t n = read(out[0], line + got, 1);
      if (n <= 0 || line[got] == '\n') break;
      ++got;
    }
    close(out[0]);
    port = atoi(line);
    return got > 0 && port > 0;
  }
};

// An IPv4 address in network order (the current ABI's order).
inline SocketAddress Ipv4Address(const char* dotted, uint16_t port) {
  SocketAddress a;
  memset(&a, 0, sizeof a);
  a.ipv4 = inet_addr(dotted);
  a.port = htons(port);
  return a;
}

inline SocketAddress LocalAddress(const std::string& path, uint8_t abstract = 0) {
  SocketAddress a;
  memset(&a, 0, sizeof a);
  a.local = 1;
  a.abstract = abstract;
  memcpy(a.path, path.data(), path.size() < sizeof a.path ? path.size() : sizeof a.path);
  return a;
}

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ("", PrivateNetwork()) << "socket tests run in a network namespace of their own";
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kModCallbacks | kModMemory | kModThreadCore | kModSocket));
    DeviceStateGet()->appRunningFlag = 1;
    SetAbi(4, 29);
    ErrorRecordingEnable();
    TakeError();
  }
  void TearDown() override {
    ErrorRecordingDisable();
    CallbackRemoveAll();
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    SetAbi(0, 0);
  }
  static void SetAbi(int major, int minor) {
    DeviceStateGet()->abiMajor = uint8_t(major);
    DeviceStateGet()->abiMinor = uint8_t(minor);
  }
  // The Socket error slot {code, level}, then cleared.
  static ErrorSlot TakeError() {
    ThreadRuntimeState* trs = ThreadRuntimeStateGet();
    ErrorSlot e = trs->errorSlots[kErrSocket];
    trs->errorSlots[kErrSocket] = ErrorSlot{};
    return e;
  }
  // What a yield does for sockets: the poll, twice (a later step can come before the first
  // one's events are dispatched), then the queued events.
  static void PumpOnce() {
    HostSocketPoll();
    HostSocketPoll();
    CallbackDrainQueue();
  }
  // Pumps until done answers true; false, failing the test, when it never does.
  static bool PumpUntil(const char* what, const std::function<bool()>& done) {
    return WaitUntil(what, [&] {
      PumpOnce();
      return done();
    });
  }
  // Pumps for ms of machine time: for a check that something does not happen.
  static void PumpFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      PumpOnce();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
  }
};

#define EXPECT_SOCKET_ERROR(want_code, want_level)   \
  do {                                               \
    ErrorSlot e_ = TakeError();                      \
    EXPECT_EQ(want_code, e_.code) << "code";         \
    EXPECT_EQ(want_level, e_.level) << "level";      \
  } while (0)

}  // namespace n7q_test
