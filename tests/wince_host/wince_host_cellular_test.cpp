// The device's data connection: the worker's states, the network search's order, the
// connection's name and properties, and a shutdown that abandons a worker stuck in an
// establish (which must touch nothing freed when it wakes).
#include <string.h>

#include <atomic>
#include <new>

#include <string>
#include <thread>
#include <vector>

#include "network_fixture.h"
#include "wince_api.h"

// The allocator that may say no: armed, the next allocation that accepts a refusal gets none.
std::atomic<int> refuse_next_nothrow{0};
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (refuse_next_nothrow.exchange(0)) return nullptr;
  return ::operator new(size);
}

namespace {

wce::GUID Network(uint32_t n) { return wce::GUID{n, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}; }

// The details block: the connection's name as UTF-16, then zeros.
std::vector<uint8_t> Details(const std::u16string& name) {
  std::vector<uint8_t> bytes(512, 0);
  memcpy(bytes.data(), name.data(), std::min<size_t>(name.size() * 2, 512));
  return bytes;
}

std::string Name() {
  char buffer[64];
  memset(buffer, 'x', sizeof buffer);
  buffer[0] = 0;
  CellularConnectionName(buffer, sizeof buffer);
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

class CellularTest : public NetworkTest {
 protected:
  // The direct connection to the Internet fails unless a test brings it up (the default
  // device's would come up at once), so that the search by name shows.
  void SetUp() override {
    NetworkTest::SetUp();
    wce::WinceNetworkEstablish(kInternet, wce::E_FAIL, wce::CONNMGR_STATUS_CONNECTIONFAILED, 0);
  }
  void AwaitEstablishing(int n) { ASSERT_TRUE(WaitUntil("the connection attempts to be establishing", [n] { return wce::WinceNetworkEstablishing() == n; })); }
  void AwaitWorkerEnd() { ASSERT_TRUE(WaitUntil("the connection worker to end", [] { return HostNetworkIsConnecting() == 0; })); }
  // An entry of the detailed status list for the Internet, named by its description.
  static void Entry(const char16_t* name, uint32_t type, uint32_t subtype, bool connected,
                    const wce::GUID& destination = kInternet) {
    wce::WinceNetworkAddEntry({wce::CONNMGRDETAILEDSTATUS_PARAM_TYPE | wce::CONNMGRDETAILEDSTATUS_PARAM_SUBTYPE, type,
                               subtype, destination, name,
                               connected ? wce::DWORD{wce::CONNMGR_STATUS_CONNECTED} : wce::DWORD{wce::CONNMGR_STATUS_DISCONNECTED}});
  }
};

// Without memory for the connection nothing is started and nothing ends the process; the next
// call makes it.
TEST_F(CellularTest, NoMemoryForTheConnectionStartsNothing) {
  HostNetworkShutdown();
  refuse_next_nothrow = 1;
  HostNetworkEnsure(0);
  EXPECT_EQ(0, refuse_next_nothrow.load()) << "the connection was not asked of an allocator that may refuse";
  refuse_next_nothrow = 0;
  EXPECT_EQ(0, HostNetworkIsConnecting());
  EXPECT_EQ(0, wce::WinceCallsOf("CreateThread")) << "no worker";
  HostNetworkEnsure(0);
  EXPECT_EQ(1, HostNetworkIsConnecting());
}

TEST_F(CellularTest, TheConnectionsStatesFromConnectingToReleased) {
  wce::WinceClockHold();
  wce::WinceNetworkEstablish(kInternet, wce::S_OK, wce::CONNMGR_STATUS_CONNECTED, 1000);
  std::vector<uint8_t> details = Details(u"Internet GPRS");
  wce::WinceNetworkDetails(details.data(), details.size());
  EXPECT_EQ(0, HostNetworkIsConnecting());
  EXPECT_EQ("", Name());
  HostNetworkEnsure(0);
  EXPECT_EQ(1, HostNetworkIsConnecting());
  AwaitEstablishing(1);
  EXPECT_EQ("", Name());
  wce::WinceClockAdvance(1000);
  AwaitWorkerEnd();
  EXPECT_EQ("Internet GPRS", Name());
  std::vector<wce::GUID> log = wce::WinceNetworkEstablishLog();
  ASSERT_EQ(1u, log.size());
  EXPECT_TRUE(log[0] == kInternet);
  // A status of the disconnected group ends the watch: released with cache time 0.
  wce::WinceNetworkStatusChange(0x20);
  ASSERT_TRUE(WaitUntil("the connection to be released", [] { return wce::WinceNetworkReleaseLog().size() == 1; }));
  EXPECT_EQ(0, wce::WinceNetworkReleaseLog()[0]);
  ASSERT_TRUE(WaitUntil("the network name to be cleared", [] { return Name().empty(); }));
  // Connecting no more once the watch's worker has ended (it ends after the release).
  EXPECT_TRUE(WaitUntil("the connection worker to end", [] { return HostNetworkIsConnecting() == 0; }));
  // The next use starts a second worker on the same object.
  HostNetworkEnsure(0);
  EXPECT_EQ(1, HostNetworkIsConnecting());
  AwaitEstablishing(1);
  wce::WinceClockAdvance(1000);
  AwaitWorkerEnd();
  EXPECT_EQ(2u, wce::WinceNetworkEstablishLog().size());
  EXPECT_EQ("Internet GPRS", Name());
}

TEST_F(CellularTest, AStatusOutsideTheDisconnectedGroupKeepsTheConnection) {
  NetworkUp();
  for (int n : {1, 2}) {
    wce::WinceNetworkStatusChange(n == 1 ? 0x11 : 0x40);
    ASSERT_TRUE(WaitUntil("the status queries of the connection", [n] { return wce::WinceCallsOf("ConnMgrConnectionStatus") == n; }));
  }
  EXPECT_TRUE(wce::WinceNetworkReleaseLog().empty());
  HostNetworkShutdown();  // the watch ends only now
  EXPECT_EQ((std::vector<wce::LONG>{0}), wce::WinceNetworkReleaseLog());
}

// Every establish by name fails, so the search shows its whole order.
struct SearchCase {
  const char* override_network;  // nullptr: not set
  std::vector<uint32_t> order;   // the networks tried after the Internet, by number
};

TEST_F(CellularTest, TheSearchOrder) {
  const SearchCase cases[] = {
      {nullptr, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"cellular", {3, 4, 5, 1, 2, 7, 6, 8}},
      {"CeLLuLaR", {3, 4, 5, 1, 2, 7, 6, 8}},
      {"NIC", {2, 1, 3, 4, 5, 6, 7, 8}},
      {"bogus", {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const SearchCase& c : cases) {
    wce::WinceReset();
    wce::WinceSetRoot(root_.c_str());
    wce::WinceNetworkForget();
    Settings().clear();
    if (c.override_network) Settings()["OverrideNetwork"] = c.override_network;
    // A fresh device each time: its direct connection fails again.
    wce::WinceNetworkEstablish(kInternet, wce::E_FAIL, wce::CONNMGR_STATUS_CONNECTIONFAILED, 0);
    // Listed out of preference order; connected entries come first.
    Entry(u"UMTS", 1, 7, true);
    Entry(u"Desktop", 7, 1, true);
    Entry(u"Elsewhere", 1, 2, true, Network(99));  // another destination: never tried
    Entry(u"EDGE", 1, 6, true);
    Entry(u"WiFi", 2, 2, true);
    Entry(u"GPRS", 1, 2, true);
    Entry(u"CSD", 1, 1, false);
    Entry(u"Proxy", 6, 1, false);
    Entry(u"Modem", 7, 3, false);
    Entry(u"BadName", 6, 2, false);
    const std::pair<const char16_t*, uint32_t> naps[] = {
        {u"Desktop", 1}, {u"WiFi", 2}, {u"GPRS", 3}, {u"EDGE", 4}, {u"UMTS", 5}, {u"Modem", 6}, {u"CSD", 7}};
    for (auto& n : naps) wce::WinceNetworkMapName(wce::ConRefType_NAP, n.first, Network(n.second));
    // A proxy is mapped after the access-point mapping answered E_FAIL, not after another failure.
    wce::WinceNetworkMapName(wce::ConRefType_PROXY, u"Proxy", Network(8));
    wce::WinceNetworkMapFails(wce::ConRefType_NAP, u"BadName", wce::E_INVALIDARG);
    wce::WinceNetworkMapName(wce::ConRefType_PROXY, u"BadName", Network(9));
    HostNetworkEnsure(0);
    AwaitWorkerEnd();
    std::vector<wce::GUID> log = wce::WinceNetworkEstablishLog();
    std::vector<uint32_t> tried;
    for (size_t i = 1; i < log.size(); ++i) tried.push_back(log[i].Data1);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log[0] == kInternet);
    EXPECT_EQ(c.order, tried) << (c.override_network ? c.override_network : "(none)");
    HostNetworkShutdown();
    wce::WinceAwaitThreadsEnded();
  }
}

TEST_F(CellularTest, TheFirstSuccessEndsTheSearch) {
  Entry(u"GPRS", 1, 2, true);
  Entry(u"EDGE", 1, 6, true);
  wce::WinceNetworkMapName(wce::ConRefType_NAP, u"GPRS", Network(3));
  wce::WinceNetworkMapName(wce::ConRefType_NAP, u"EDGE", Network(4));
  wce::WinceNetworkEstablish(Network(3), wce::S_OK, wce::CONNMGR_STATUS_CONNECTED, 0);
  HostNetworkEnsure(0);
  AwaitWorkerEnd();
  std::vector<wce::GUID> log = wce::WinceNetworkEstablishLog();
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(3u, log[1].Data1);
  EXPECT_TRUE(wce::WinceNetworkReleaseLog().empty()) << "still connected";
}

TEST_F(CellularTest, SkipNetworkSearchAndAFailedListMeanNoSearch) {
  Entry(u"GPRS", 1, 2, true);
  wce::WinceNetworkMapName(wce::ConRefType_NAP, u"GPRS", Network(3));
  Settings()["SkipNetworkSearch"] = "1";
  HostNetworkEnsure(0);
  AwaitWorkerEnd();
  EXPECT_EQ(1u, wce::WinceNetworkEstablishLog().size());
  EXPECT_EQ(0, wce::WinceCallsOf("ConnMgrQueryDetailedStatus"));
  HostNetworkShutdown();
  Settings().clear();
  wce::WinceFailCall("ConnMgrQueryDetailedStatus", 1, wce::ERROR_GEN_FAILURE);
  HostNetworkEnsure(0);
  AwaitWorkerEnd();
  EXPECT_EQ(2u, wce::WinceNetworkEstablishLog().size());
  EXPECT_EQ(1, wce::WinceCallsOf("ConnMgrQueryDetailedStatus"));
}

TEST_F(CellularTest, AListThatGrowsIsAskedForAgain) {
  Entry(u"GPRS", 1, 2, true);
  wce::WinceNetworkMapName(wce::ConRefType_NAP, u"GPRS", Network(3));
  wce::WinceNetworkListGrows(2);
  HostNetworkEnsure(0);
  AwaitWorkerEnd();
  EXPECT_EQ(4, wce::WinceCallsOf("ConnMgrQueryDetailedStatus"));  // size, twice too small, then the list
  std::vector<wce::GUID> log = wce::WinceNetworkEstablishLog();
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(3u, log[1].Data1);
}

TEST_F(CellularTest, TheNameIsCutTo63CharactersWithinTheDetails) {
  std::u16string seventy(70, u'N');
  std::vector<uint8_t> details = Details(seventy);
  wce::WinceNetworkDetails(details.data(), details.size());
  NetworkUp();
  EXPECT_EQ(std::string(63, 'N'), Name());
  HostNetworkShutdown();
  // Details without any terminator.
  std::vector<uint8_t> full(512);
  for (size_t i = 0; i < full.size(); i += 2) full[i] = 'A', full[i + 1] = 0;
  wce::WinceNetworkDetails(full.data(), full.size());
  NetworkUp();
  EXPECT_EQ(std::string(63, 'A'), Name());
}

TEST_F(CellularTest, NetworkProperties) {
  ApplicationThreadEnter();
  EXPECT_EQ(1, HostNetworkGetInt(1));
  EXPECT_EQ(1, HostNetworkGetInt(2)) << "no entry";
  TakeErrors();
  EXPECT_EQ(-1, HostNetworkGetInt(6));
  EXPECT_EQ((std::pair<int, int>{1006, 1}), LastError());
  EXPECT_EQ(-1, HostNetworkGetInt(3));
  EXPECT_EQ((std::pair<int, int>{1, 1}), LastError());
  struct Row { uint32_t type, subtype; int code, passThrough; };
  const Row rows[] = {
      {1, 2, 4, 1}, {1, 6, 5, 1}, {1, 7, 5, 1}, {1, 1, 6, 1}, {1, 3, 6, 1}, {1, 5, 6, 1},
      {2, 1, 2, 1}, {2, 2, 3, 1}, {3, 0, 2, 1}, {7, 1, 2, 0}, {7, 3, 2, 1}, {6, 1, 1, 1}, {1, 0, 1, 1},
  };
  for (const Row& r : rows) {
    wce::WinceReset();
    wce::WinceSetRoot(root_.c_str());
    wce::WinceNetworkForget();
    // An unconnected entry and one without a valid subtype come first and are passed over.
    Entry(u"Off", 2, 2, false);
    wce::WinceNetworkAddEntry({wce::CONNMGRDETAILEDSTATUS_PARAM_TYPE, 2, 1, kInternet, u"NoSubtype", wce::CONNMGR_STATUS_CONNECTED});
    Entry(u"On", r.type, r.subtype, true);
    EXPECT_EQ(r.code, HostNetworkGetInt(2)) << r.type << "/" << r.subtype;
    EXPECT_EQ(r.passThrough, HostNetworkGetInt(6)) << r.type << "/" << r.subtype;
  }
}

TEST_F(CellularTest, AShutdownAbandonsAWorkerStuckInItsEstablish) {
  wce::WinceClockHold();
  wce::WinceNetworkEstablish(kInternet, wce::S_OK, wce::CONNMGR_STATUS_CONNECTED, wce::INFINITE);
  HostNetworkEnsure(0);
  AwaitEstablishing(1);
  // A lookup's thread waiting for the connection holds on to it too.
  std::atomic<bool> waited{false};
  std::thread lookup([&] {
    CellularWaitConnected();
    waited = true;
  });
  // It holds the connection from before its wait (the only one of this kind by now).
  ASSERT_TRUE(WaitUntil("the worker to wait in WaitForMultipleObjects", [] { return wce::WinceCallsOf("WaitForMultipleObjects") == 1; }));
  // The shutdown waits 5000 ms of the clock for the worker, then goes on without it. The clock
  // moves in steps while anyone waits on it until the shutdown returns: one move of 5000 made
  // before the shutdown's own wait began would leave it waiting for a time that never comes.
  HeldClockDriver clock(100);
  HostNetworkShutdown();
  clock.Stop();
  EXPECT_FALSE(waited);
  EXPECT_EQ(0, HostNetworkIsConnecting());
  // The worker wakes long after: it connects, finds the stop, releases and frees.
  wce::WinceNetworkEstablish(kInternet, wce::S_OK, wce::CONNMGR_STATUS_CONNECTED, 0);
  lookup.join();
  EXPECT_TRUE(waited);
  wce::WinceAwaitThreadsEnded();
  EXPECT_EQ((std::vector<wce::LONG>{0}), wce::WinceNetworkReleaseLog());
  EXPECT_EQ(0, wce::WinceNetworkConnectionsOpen());
}

}  // namespace
