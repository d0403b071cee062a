// The hosts' shared socket poll alone: the test gives the readiness call, the connect attempt,
// the finished lookup and the Socket module's posts, and logs every call, so that one log
// shows a poll step's order and what a close from inside a handler takes out of it.
#include <stdio.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/host_socket.h"
#include "host/host_upcalls.h"
#include "socket_poll.h"
#include "socket_resolver.h"

namespace {

// One socket of a scene: the record the poll sees and what the test's system says of it.
struct Sock {
  SocketRecord record{};
  int callbacks = 0;  // bits of the events with a callback waiting (1 << event)
  int readiness = 0;  // kSocketPollRead / kSocketPollWrite the system reports
  bool connects = false;  // the next connect attempt completes
};

struct Scene {
  std::map<std::string, Sock> socks;
  std::vector<std::string> log;
  // Run when the named post (e.g. "connect b", "writable a") is made: a handler's doing.
  std::map<std::string, std::function<void()>> handlers;
  bool started = true;
  bool lookupFinished = false;
  uint32_t lookupIpv4 = 0;
  SocketAddress lookupResult{};
  int readyAnswer = -1;  // -1: 0 when something is ready; else this answer, unchanged interest
  std::vector<int32_t> errors;

  Sock& Add(const std::string& name) {
    Sock& s = socks[name];
    SocketActiveAppend(&s.record);
    return s;
  }
  void Close(const std::string& name) {
    log.push_back("close " + name);
    EXPECT_EQ(0, SocketActiveRemove(&socks[name].record)) << name << " was in the active list";
  }
  std::string NameOf(const SocketRecord* record) {
    for (auto& [name, s] : socks)
      if (&s.record == record) return name;
    ADD_FAILURE() << "a record the scene does not know";
    return "?";
  }
  Sock& Of(SocketRecord* record) { return socks[NameOf(record)]; }
  void Post(const std::string& what) {
    log.push_back(what);
    auto h = handlers.find(what);
    if (h != handlers.end()) h->second();
  }
  void Clear() {
    for (auto& [name, s] : socks) SocketActiveRemove(&s.record);
  }
};

Scene* scene = nullptr;

int Ready(SocketRecord* const* records, int* interest, int count) {
  std::string line = "ready";
  bool any = false;
  for (int i = 0; i < count; ++i) {
    line += " " + scene->NameOf(records[i]) + ":" + std::to_string(interest[i]);
    if (scene->readyAnswer != -1) continue;
    interest[i] &= scene->Of(records[i]).readiness;
    any = any || interest[i] != 0;
  }
  scene->log.push_back(line);
  if (scene->readyAnswer != -1) return scene->readyAnswer;
  return any ? 0 : 1;
}

const SocketPollHost kTestHost = {Ready};

class SocketPollTest : public ::testing::Test {
 protected:
  void SetUp() override { scene = &s; }
  void TearDown() override {
    s.Clear();
    scene = nullptr;
  }
  void Step() { SocketPollRun(kTestHost); }
  Scene s;
};

using Log = std::vector<std::string>;

TEST_F(SocketPollTest, AStepDeliversTheLookupThenRetriesConnectsThenDispatchesInListOrder) {
  Sock& a = s.Add("a");  // listening, with a readable callback too
  a.record.acceptArmed = 1;
  a.callbacks = 1 << kSocketEventReadable;
  a.readiness = kSocketPollRead;
  Sock& b = s.Add("b");  // connecting, and waiting to write
  b.record.connectPending = 1;
  b.connects = true;
  b.callbacks = 1 << kSocketEventWritable | 1 << kSocketEventConnect;
  b.readiness = kSocketPollWrite | kSocketPollRead;  // readable too, but nobody asked
  Sock& c = s.Add("c");  // no interest at all
  c.readiness = kSocketPollRead | kSocketPollWrite;
  Sock& d = s.Add("d");  // a connect callback waits while the connect goes on
  d.callbacks = 1 << kSocketEventConnect | 1 << kSocketEventReadable | 1 << kSocketEventWritable;
  d.readiness = kSocketPollRead | kSocketPollWrite;
  s.lookupFinished = true;
  s.lookupIpv4 = 0x0100007f;
  Step();
  EXPECT_EQ((Log{"lookup 0x100007f quiet 1", "attempt b", "connect b 0", "attempt d",
                 "ready a:1 b:2 d:3", "accept a", "readable a", "writable b", "writable d", "readable d"}),
            s.log);
  EXPECT_EQ(0x0100007fu, s.lookupResult.ipv4) << "the application's record is filled before event 0";
  EXPECT_EQ(0, a.record.acceptArmed) << "one accept event per arming";
  EXPECT_TRUE(s.errors.empty());

  s.log.clear();
  Step();
  EXPECT_EQ((Log{"attempt d", "ready a:1 b:2 d:3", "readable a", "writable b", "writable d", "readable d"}), s.log)
      << "b's connect was posted and is not tried again; a is not armed for accepts any more";
}

// What a record is asked for, and whether its connect is tried, from its fields and callbacks.
TEST_F(SocketPollTest, InterestAndConnectRetryFollowTheRecordAndItsCallbacks) {
  struct Row {
    uint8_t acceptArmed, connectPending, connectReported;
    int callbacks;
    bool attempted;
    int interest;  // 0: not handed to the system
  } rows[] = {
      {0, 0, 0, 0, false, 0},
      {1, 0, 0, 0, false, kSocketPollRead},
      {0, 0, 0, 1 << kSocketEventReadable, false, kSocketPollRead},
      {0, 0, 0, 1 << kSocketEventWritable, false, kSocketPollWrite},
      {1, 0, 0, 1 << kSocketEventWritable, false, kSocketPollRead | kSocketPollWrite},
      {0, 0, 0, 1 << kSocketEventAccept, false, 0},
      {0, 1, 0, 0, true, 0},
      {0, 0, 0, 1 << kSocketEventConnect, true, 0},
      {0, 1, 1, 1 << kSocketEventConnect, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "accept armed " << int(row.acceptArmed) << ", pending "
                                      << int(row.connectPending) << ", reported " << int(row.connectReported)
                                      << ", callbacks " << row.callbacks);
    s.Clear();
    s.socks.clear();
    s.log.clear();
    Sock& x = s.Add("x");
    x.record.acceptArmed = row.acceptArmed;
    x.record.connectPending = row.connectPending;
    x.record.connectReported = row.connectReported;
    x.callbacks = row.callbacks;
    Step();
    Log want;
    if (row.attempted) want.push_back("attempt x");
    if (row.interest) want.push_back("ready x:" + std::to_string(row.interest));
    EXPECT_EQ(want, s.log);
  }
}

// A connect handler closes a socket whose turn came before its own and opens one: the closed
// socket is not handed to the system (its number may be another socket's already), the new
// one waits for the next step, and the rest are still heard in this one.
TEST_F(SocketPollTest, ASocketClosedByAConnectHandlerIsLeftOutOfThatStep) {
  Sock& early = s.Add("early");
  early.callbacks = 1 << kSocketEventReadable;
  early.readiness = kSocketPollRead;
  Sock& late = s.Add("late");
  late.record.connectPending = 1;
  late.connects = true;
  Sock& other = s.Add("other");
  other.callbacks = 1 << kSocketEventReadable;
  other.readiness = kSocketPollRead;
  s.handlers["connect late 0"] = [] {
    scene->Close("early");
    Sock& fresh = scene->Add("fresh");
    fresh.callbacks = 1 << kSocketEventReadable;
    fresh.readiness = kSocketPollRead;
  };
  Step();
  EXPECT_EQ((Log{"attempt late", "connect late 0", "close early", "ready other:1", "readable other"}), s.log);
  s.log.clear();
  Step();
  EXPECT_EQ((Log{"ready other:1 fresh:1", "readable other", "readable fresh"}), s.log);
  EXPECT_EQ(1, SocketActiveRemove(&early.record)) << "closed already";
}

// A socket closed by a handler during the dispatch hears nothing more in that step, whether
// its own handler closed it or another socket's did.
TEST_F(SocketPollTest, ASocketClosedDuringTheDispatchGetsNoFurtherEvents) {
  struct Row {
    const char* post;    // the post whose handler closes
    const char* closes;  // the socket it closes
    Log want;
  } rows[] = {
      {"writable a", "a", {"writable a", "close a", "writable b", "accept b", "readable b"}},
      {"accept b", "b", {"writable a", "readable a", "writable b", "accept b", "close b"}},
      {"readable a", "b", {"writable a", "readable a", "close b"}},
      {"writable b", "a", {"writable a", "readable a", "writable b", "close a", "accept b", "readable b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.closes << " closed by the handler of " << row.post);
    s.Clear();
    s.socks.clear();
    s.handlers.clear();
    Sock& a = s.Add("a");
    a.callbacks = 1 << kSocketEventReadable | 1 << kSocketEventWritable;
    a.readiness = kSocketPollRead | kSocketPollWrite;
    Sock& b = s.Add("b");
    b.record.acceptArmed = 1;
    b.callbacks = 1 << kSocketEventReadable | 1 << kSocketEventWritable;
    b.readiness = kSocketPollRead | kSocketPollWrite;
    std::string closes = row.closes;
    s.handlers[row.post] = [closes] { scene->Close(closes); };
    s.log.clear();
    Step();
    Log got(s.log.begin() + 1, s.log.end());  // after the readiness line
    EXPECT_EQ(row.want, got);
  }
}

// Nothing ready, or a failing call (1 with the interest unchanged): no event at all.
TEST_F(SocketPollTest, NoEventWhenTheSystemReportsNothingReady) {
  Sock& a = s.Add("a");
  a.record.acceptArmed = 1;
  a.callbacks = 1 << kSocketEventReadable | 1 << kSocketEventWritable;
  for (int answer : {1, -1}) {
    SCOPED_TRACE(answer == 1 ? "the call failed" : "nothing ready");
    s.readyAnswer = answer;
    a.readiness = 0;
    s.log.clear();
    Step();
    EXPECT_EQ((Log{"ready a:3"}), s.log);
    EXPECT_EQ(1, a.record.acceptArmed);
  }
}

TEST_F(SocketPollTest, BeforeTheModuleStartsAStepRefusesAndTouchesNothing) {
  Sock& a = s.Add("a");
  a.record.connectPending = 1;
  a.callbacks = 1 << kSocketEventReadable;
  a.readiness = kSocketPollRead;
  s.lookupFinished = true;
  s.started = false;
  Step();
  EXPECT_TRUE(s.log.empty());
  EXPECT_EQ(std::vector<int32_t>{kSocketErrNotStarted}, s.errors);
  EXPECT_TRUE(s.lookupFinished) << "the lookup waits for a started module";
}

// The active list keeps creation order when one leaves from its middle, and a record it does
// not hold is told apart.
TEST_F(SocketPollTest, TheActiveListKeepsCreationOrder) {
  for (const char* name : {"a", "b", "c", "d"}) {
    Sock& x = s.Add(name);
    x.callbacks = 1 << kSocketEventWritable;
    x.readiness = kSocketPollWrite;
  }
  EXPECT_EQ(0, SocketActiveRemove(&s.socks["b"].record));
  EXPECT_EQ(1, SocketActiveRemove(&s.socks["b"].record));
  s.Add("e").callbacks = 1 << kSocketEventWritable;
  Step();
  EXPECT_EQ((Log{"ready a:2 c:2 d:2 e:2", "writable a", "writable c", "writable d"}), s.log);
}

}  // namespace

// ---- The poll's surroundings, as the test's scene has them

int SocketModuleStarted() { return scene->started ? 1 : 0; }

int SetError(uint32_t device, int32_t code, int32_t level) {
  EXPECT_EQ(uint32_t(kErrSocket), device);
  EXPECT_EQ(kErrorLevelRejected, level);
  scene->errors.push_back(code);
  return 0;
}

bool ResolverTakeFinished(uint32_t* ipv4, SocketAddress** result) {
  if (!scene->lookupFinished) return false;
  scene->lookupFinished = false;
  *ipv4 = scene->lookupIpv4;
  *result = &scene->lookupResult;
  return true;
}

void HostResolverComplete(SocketAddress* result, int quiet) {
  char text[64];
  snprintf(text, sizeof text, "lookup 0x%x quiet %d", result ? result->ipv4 : 0u, quiet);
  scene->log.push_back(text);
}

int HostSocketConnectAttempt(SocketRecord* record, int report) {
  EXPECT_EQ(0, report) << "the poll's attempts are quiet";
  Sock& s = scene->Of(record);
  scene->log.push_back("attempt " + scene->NameOf(record));
  record->connectPending = 0;
  if (!s.connects) return 0;
  record->connectReported = 1;
  SocketPostConnectResult(record, 0);
  return 1;
}

int SocketHasCallback(SocketRecord* record, int event) { return (scene->Of(record).callbacks >> event) & 1; }

void SocketPostConnectResult(SocketRecord* record, int result) {
  scene->Post("connect " + scene->NameOf(record) + " " + std::to_string(result));
}
void SocketPostAccept(SocketRecord* record) { scene->Post("accept " + scene->NameOf(record)); }
void SocketPostReadable(SocketRecord* record) { scene->Post("readable " + scene->NameOf(record)); }
void SocketPostWritable(SocketRecord* record) { scene->Post("writable " + scene->NameOf(record)); }
