// Name lookups: with and without a callback, one pending at a time, cancels, and a dropped
// lookup thread that must touch neither the next lookup's record nor one freed after the run
// (the host build runs this under AddressSanitizer).
#include <arpa/inet.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "posix_socket.h"
#include "socket_test_support.h"

using namespace n7q_test;

namespace {

struct Delivery {
  SocketAddress* data;
  uintptr_t user;
  uint32_t ipv4;  // the record's address when the handler ran
};
// No lock guards this: the lookup thread never calls the handler, which runs while the test pumps,
// so tests read it between pumps.
std::vector<Delivery> deliveries;

// A failed lookup arrives with null data and is stored with address 0. The address is copied here
// so that a later write to the record can't change what the test checks.
N7Q_APPCALL int OnLookup(uintptr_t data, uintptr_t user, uintptr_t, uintptr_t) {
  SocketAddress* a = reinterpret_cast<SocketAddress*>(data);
  deliveries.push_back({a, user, a ? a->ipv4 : 0});
  return 0;
}

// The steerable lookup: names starting with "slow" wait until released; every lookup
// records the name it sees after its wait.
std::mutex fake_mutex;
std::condition_variable fake_changed;
bool hold_slow = false;
// Guarded by fake_mutex like hold_slow, since a dropped lookup's thread and a new one can be in
// FakeLookup together. The order is that of passing the wait, not of starting.
std::vector<std::string> names_seen;

// Returns 0 with the address in network byte order, or 1 with *ipv4 left unwritten for names
// starting with neither "slow" nor "fast".
int FakeLookup(const char* name, uint32_t* ipv4) {
  {
    std::unique_lock<std::mutex> lock(fake_mutex);
    fake_changed.wait(lock, [&] { return !(hold_slow && strncmp(name, "slow", 4) == 0); });
    names_seen.push_back(name);
  }
  if (strncmp(name, "slow", 4) == 0) {
    *ipv4 = inet_addr("10.9.9.9");
    return 0;
  }
  if (strncmp(name, "fast", 4) == 0) {
    *ipv4 = inet_addr("10.1.2.3");
    return 0;
  }
  return 1;
}

// Wakes every waiter, and each rechecks the flag under the mutex, so Hold(true) lets no slow name
// through.
void Hold(bool on) {
  std::lock_guard<std::mutex> lock(fake_mutex);
  hold_slow = on;
  fake_changed.notify_all();
}

// Waits without asking for a pump, so a lookup whose thread has ended can still be undelivered
// when this returns.
bool WaitForThreads() {
  return WaitUntil("the resolver threads to end", [] { return PosixResolverThreadsRunning() == 0; });
}

class SocketResolverTest : public SocketTest {
 protected:
  void SetUp() override {
    SocketTest::SetUp();
    deliveries.clear();
    names_seen.clear();
    PosixSocketLookupSet(FakeLookup);
  }
  // The hold must go first: a slow lookup still waiting would keep its thread alive and the wait
  // below could not succeed. The fake is replaced only once no thread can be inside it.
  void TearDown() override {
    Hold(false);
    EXPECT_TRUE(WaitForThreads());
    PosixSocketLookupSet(nullptr);
    SocketTest::TearDown();
  }
};

TEST_F(SocketResolverTest, OnePendingLookupAndACancelThatDropsIt) {
  Hold(true);
  SocketAddress first, second;
  // A nonzero fill, so that the 0 expected below proves the call wrote the record.
  memset(&first, 0x55, sizeof first);
  ASSERT_EQ(0, n7qSocketLookupHost("slow.example", &first, OnLookup, 1));
  EXPECT_EQ(0u, first.ipv4) << "the record is cleared at the start";
  EXPECT_EQ(1, n7qSocketLookupHost("fast.example", &second, OnLookup, 2));
  EXPECT_SOCKET_ERROR(kSocketErrAlready, kErrorLevelRejected);
  EXPECT_EQ(1, n7qSocketLookupHost("fast.example", &second, nullptr, 0)) << "pending without a callback too";
  EXPECT_SOCKET_ERROR(kSocketErrAlready, kErrorLevelRejected);

  // The dropped thread stays blocked in FakeLookup, so the next lookup runs beside it.
  n7qSocketLookupHostCancel();
  ASSERT_EQ(0, n7qSocketLookupHost("fast.example", &second, OnLookup, 2)) << "a new lookup starts at once";
  ASSERT_TRUE(PumpUntil("a lookup's delivery", [] { return !deliveries.empty(); }));
  ASSERT_EQ(1u, deliveries.size());
  EXPECT_EQ(&second, deliveries[0].data);
  EXPECT_EQ(2u, deliveries[0].user);
  EXPECT_EQ(inet_addr("10.1.2.3"), deliveries[0].ipv4);

  // The dropped lookup ends now: it delivers nothing and stores nowhere.
  Hold(false);
  ASSERT_TRUE(WaitForThreads());
  // A late delivery would need a pump to show up, so one runs after the thread has ended.
  PumpFor(100);
  EXPECT_EQ(1u, deliveries.size());
  EXPECT_EQ(inet_addr("10.1.2.3"), second.ipv4);
  EXPECT_EQ(0u, first.ipv4);
  std::lock_guard<std::mutex> lock(fake_mutex);
  // "fast" comes first because "slow" was held until Hold(false). The two refused calls left no
  // entry, so they never reached the lookup.
  EXPECT_EQ((std::vector<std::string>{"fast.example", "slow.example"}), names_seen)
      << "each thread looks up its own copy of the name";
}

TEST_F(SocketResolverTest, TheResultIsFilledWhenItIsDelivered) {
  Hold(true);
  SocketAddress a;
  ASSERT_EQ(0, n7qSocketLookupHost("slow.example", &a, OnLookup, 7));
  Hold(false);
  // The thread has finished but nothing has pumped yet, which separates having the result from
  // storing it in the record.
  ASSERT_TRUE(WaitForThreads());
  EXPECT_EQ(0u, a.ipv4) << "the lookup thread writes only its own memory";
  ASSERT_TRUE(PumpUntil("a lookup's delivery", [] { return !deliveries.empty(); }));
  EXPECT_EQ(inet_addr("10.9.9.9"), a.ipv4);
  EXPECT_EQ(&a, deliveries[0].data);
  // Delivered: a second lookup may start.
  EXPECT_EQ(0, n7qSocketLookupHost("missing.example", &a, OnLookup, 8));
  ASSERT_TRUE(PumpUntil("two lookups' deliveries", [] { return deliveries.size() == 2; }));
  EXPECT_EQ(nullptr, deliveries[1].data) << "a failed lookup is event 0 without data";
  EXPECT_EQ(0, TakeError().code) << "the poll's delivery records nothing";
}

TEST_F(SocketResolverTest, ALookupOutlivingTheRunTouchesNothing) {
  Hold(true);
  // On the heap, so that a write by the held thread after the delete is a use after free that
  // AddressSanitizer reports.
  SocketAddress* record = new SocketAddress;
  ASSERT_EQ(0, n7qSocketLookupHost("slow.example", record, OnLookup, 1));
  // The run ends: registrations go, the module stops, the application's memory is freed.
  CallbackRemoveAll();
  ModuleStop(kModSocket);
  delete record;
  Hold(false);
  ASSERT_TRUE(WaitForThreads());
  ASSERT_EQ(0, ModuleStart(kModSocket));
  SocketAddress next;
  ASSERT_EQ(0, n7qSocketLookupHost("fast.example", &next, OnLookup, 2));
  ASSERT_TRUE(PumpUntil("a lookup's delivery", [] { return !deliveries.empty(); }));
  ASSERT_EQ(1u, deliveries.size());
  EXPECT_EQ(&next, deliveries[0].data);
  EXPECT_EQ(inet_addr("10.1.2.3"), next.ipv4);
}

TEST_F(SocketResolverTest, LongNamesAreCut) {
  std::string name = "fast" + std::string(200, 'a');
  SocketAddress a;
  ASSERT_EQ(0, n7qSocketLookupHost(name.c_str(), &a, OnLookup, 0));
  ASSERT_TRUE(PumpUntil("a lookup's delivery", [] { return !deliveries.empty(); }));
  std::lock_guard<std::mutex> lock(fake_mutex);
  ASSERT_EQ(1u, names_seen.size());
  // Of 204 characters 127 remain: "fast" and 123 of the 200 letters.
  EXPECT_EQ(name.substr(0, 127), names_seen[0]);
}

TEST_F(SocketResolverTest, SystemLookups) {
  PosixSocketLookupSet(nullptr);
  SocketAddress a;
  // Without a callback the result is in the record on return, with no pump.
  ASSERT_EQ(0, n7qSocketLookupHost("localhost", &a, nullptr, 0));
  EXPECT_EQ(inet_addr("127.0.0.1"), a.ipv4);

  ASSERT_EQ(0, n7qSocketLookupHost("localhost", &a, OnLookup, 3));
  ASSERT_TRUE(PumpUntil("a lookup's delivery", [] { return !deliveries.empty(); }));
  EXPECT_EQ(&a, deliveries[0].data);
  EXPECT_EQ(inet_addr("127.0.0.1"), deliveries[0].ipv4);

  // No route leaves the namespace: an unknown name fails at once.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(1, n7qSocketLookupHost("no-such-host.example", &a, nullptr, 0));
  EXPECT_SOCKET_ERROR(kSocketErrLookup, kErrorLevelRejected);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(0u, a.ipv4);
}

}  // namespace
