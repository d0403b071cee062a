// The layer's connection manager: establishing waits on the layer's clock, a connection's
// handle is signalled on each status change, the status list follows the size protocol, and
// names map to networks; the logs show what was asked.
#include <string.h>

#include <thread>
#include <vector>

#include "../support/wait_until.h"
#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// Scripts a pretend network and then calls the connection manager's functions against it,
// comparing answers, handles and logs. A script says how an establish to a network ends and after
// how long, which entries the status list holds and which names map to which network. The timed
// tests hold the clock, run the blocking establish on a second thread, wait until that thread is
// registered as a waiter and then advance the clock by exact amounts. The list tests ask for the
// size first and read the entries with a second call.
const GUID kNet = {0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};
const GUID kProvider = {0xAF96B0BD, 0xA481, 0x482C, {0xA0, 0x94, 0xA8, 0x44, 0x87, 0x67, 0xA0, 0xC0}};

// The structure is zeroed first so that fields the tests don't set hold no stack garbage. cbSize
// has to be the real size, since an establish with another value is refused, and the dwParams flag
// tells the callee that guidDestNet is filled in.
CONNMGR_CONNECTIONINFO Request(const GUID& network) {
  CONNMGR_CONNECTIONINFO info;
  memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
  info.guidDestNet = network;
  return info;
}

using ConnMgrTest = WinceTest;

TEST_F(ConnMgrTest, AnEstablishWaitsItsTimeOnTheClock) {
  // Held before the thread starts, so that the establishing time passes by the explicit advances
  // below and the result doesn't depend on how fast the machine is.
  WinceClockHold();
  WinceNetworkEstablish(kNet, S_OK, CONNMGR_STATUS_CONNECTED, 1000);
  HANDLE connection = nullptr;
  DWORD status = 0;
  HRESULT hr = E_FAIL;
  // The synchronous establish blocks its caller, so it needs a thread of its own while this one
  // moves the clock. The thread writes hr, connection and status by reference; they may be read
  // here after join() and not before.
  std::thread caller([&] {
    CONNMGR_CONNECTIONINFO info = Request(kNet);
    hr = ConnMgrEstablishConnectionSync(&info, &connection, 30000, &status);
  });
  // Advancing before the caller has begun to wait would spend the time too early: its wait would
  // start at the later clock value, and join() could then hang.
  WaitUntil("the caller's timed wait", [] { return WinceClockWaiters() != 0; });
  // One millisecond short of the 1000 scripted, so the establish must still be pending. The next
  // advance of 1 completes it.
  WinceClockAdvance(999);
  EXPECT_EQ(1, WinceNetworkEstablishing());
  WinceClockAdvance(1);
  caller.join();
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(DWORD{CONNMGR_STATUS_CONNECTED}, status);
  ASSERT_NE(nullptr, connection);
  // A status change signals the handle once (auto-reset).
  WinceNetworkStatusChange(CONNMGR_STATUS_DISCONNECTED);
  // The first wait takes the signal and thereby resets the event, so the same wait repeated has to
  // time out. A timeout of 0 polls without blocking on the held clock.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(connection, 0));
  EXPECT_EQ(DWORD{WAIT_TIMEOUT}, WaitForSingleObject(connection, 0));
  EXPECT_EQ(S_OK, ConnMgrConnectionStatus(connection, &status));
  EXPECT_EQ(DWORD{CONNMGR_STATUS_DISCONNECTED}, status);
  EXPECT_EQ(S_OK, ConnMgrReleaseConnection(connection, 7));
  // The handle is gone after the first release, so a second one is refused. The log then holds the
  // 7 alone, which shows that the refused call and its 0 were not recorded.
  EXPECT_EQ(E_INVALIDARG, ConnMgrReleaseConnection(connection, 0));
  EXPECT_EQ((std::vector<LONG>{7}), WinceNetworkReleaseLog());
  EXPECT_EQ(1u, WinceNetworkEstablishLog().size());
}

TEST_F(ConnMgrTest, AnEstablishLongerThanItsTimeoutFails) {
  WinceClockHold();
  // The connection needs 60000 ms but the caller allows 30000, so advancing by 30000 reaches the
  // caller's limit with half the establishing time still to go.
  WinceNetworkEstablish(kNet, S_OK, CONNMGR_STATUS_CONNECTED, 60000);
  // Starts as success so that the E_FAIL checked after join() must have come from the call.
  HRESULT hr = S_OK;
  std::thread caller([&] {
    CONNMGR_CONNECTIONINFO info = Request(kNet);
    HANDLE connection = nullptr;
    DWORD status = 0;
    hr = ConnMgrEstablishConnectionSync(&info, &connection, 30000, &status);
  });
  WaitUntil("the caller's timed wait", [] { return WinceClockWaiters() != 0; });
  WinceClockAdvance(30000);
  caller.join();
  EXPECT_EQ(E_FAIL, hr);
  // A network nobody described fails at once.
  CONNMGR_CONNECTIONINFO other = Request(GUID{1, 2, 3, {4}});
  HANDLE connection = nullptr;
  DWORD status = 0;
  // Called directly on this thread although the clock is still held: a call that waited here would
  // never return, so coming back at all shows the failure is immediate.
  EXPECT_EQ(E_FAIL, ConnMgrEstablishConnectionSync(&other, &connection, 30000, &status));
  EXPECT_EQ(DWORD{CONNMGR_STATUS_CONNECTIONFAILED}, status);
  CONNMGR_CONNECTIONINFO wrong = Request(kNet);
  // The network is one that has been described, so the refusal can come from the wrong structure
  // size and not from the destination.
  wrong.cbSize = 60;
  EXPECT_EQ(E_INVALIDARG, ConnMgrEstablishConnectionSync(&wrong, &connection, 30000, &status));
}

TEST_F(ConnMgrTest, TheStatusListFollowsTheSizeProtocol) {
  WinceNetworkForget();  // the list holds what the test adds, not the device's own connection
  WinceNetworkAddEntry({CONNMGRDETAILEDSTATUS_PARAM_TYPE | CONNMGRDETAILEDSTATUS_PARAM_SUBTYPE, 1, 2, kNet, u"GPRS",
                        CONNMGR_STATUS_CONNECTED});
  // Carries no subtype flag and a subtype of 0, unlike the first entry, so the list has to cope
  // with entries whose optional fields differ.
  WinceNetworkAddEntry({CONNMGRDETAILEDSTATUS_PARAM_TYPE, 2, 0, kNet, u"Card", CONNMGR_STATUS_DISCONNECTED});
  DWORD size = 0;
  // A null buffer with size 0 is the question "how much room?": the call fails as too small and
  // writes the needed byte count to size.
  EXPECT_EQ(E_INSUFFICIENT_BUFFER_HR, ConnMgrQueryDetailedStatus(nullptr, &size));
  // One byte less than needed is the closest failing case. The call must refuse it and also
  // correct the caller's count, so less ends up equal to size.
  std::vector<uint8_t> small(size - 1);
  DWORD less = size - 1;
  EXPECT_EQ(E_INSUFFICIENT_BUFFER_HR,
            ConnMgrQueryDetailedStatus(reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(small.data()), &less));
  EXPECT_EQ(size, less);
  // 64-bit elements give the buffer the alignment that the structures and their pointers need,
  // which a byte vector doesn't promise. Dividing by 8 and adding 1 rounds up: 100 bytes would
  // need 13 elements, or 104 bytes.
  std::vector<uint64_t> buffer(size / 8 + 1);
  auto* list = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(buffer.data());
  ASSERT_EQ(S_OK, ConnMgrQueryDetailedStatus(list, &size));
  // Fatal, because the lines below follow pNext. Entries come back in the order they were added.
  ASSERT_NE(nullptr, list->pNext);
  EXPECT_EQ(nullptr, list->pNext->pNext);
  EXPECT_EQ(0, wcscmp(u"GPRS", list->szDescription));
  EXPECT_EQ(0, wcscmp(u"Card", list->pNext->szDescription));
  EXPECT_EQ(2u, list->dwSubtype);
  EXPECT_EQ(DWORD{CONNMGR_STATUS_DISCONNECTED}, list->pNext->dwConnectionStatus);
  // A list that grew since its size was told answers too small with a larger size.
  WinceNetworkListGrows(1);
  // A copy is passed because the call overwrites the count; size must keep the old value for the
  // comparison below.
  DWORD asked = size;
  EXPECT_EQ(E_INSUFFICIENT_BUFFER_HR, ConnMgrQueryDetailedStatus(list, &asked));
  EXPECT_GT(asked, size);
}

TEST_F(ConnMgrTest, NamesDetailsAndInjectedFailures) {
  GUID network;
  // The mapping belongs to the pair of type and name: the same "GPRS" asked as a proxy further
  // down is unknown and gives E_FAIL.
  WinceNetworkMapName(ConRefType_NAP, u"GPRS", GUID{5, 0, 0, {0}});
  // A scripted mapping failure returns its own code, here E_INVALIDARG, which tells it apart from
  // the E_FAIL of an unknown name.
  WinceNetworkMapFails(ConRefType_NAP, u"Broken", E_INVALIDARG);
  EXPECT_EQ(S_OK, ConnMgrMapConRef(ConRefType_NAP, u"GPRS", &network));
  EXPECT_EQ(5u, network.Data1);
  EXPECT_EQ(E_FAIL, ConnMgrMapConRef(ConRefType_PROXY, u"GPRS", &network));
  EXPECT_EQ(E_INVALIDARG, ConnMgrMapConRef(ConRefType_NAP, u"Broken", &network));
  // With an establishing time of 0 the synchronous call can run on this thread without anyone
  // moving the clock.
  WinceNetworkEstablish(kNet, S_OK, CONNMGR_STATUS_CONNECTED, 0);
  const char16_t name[] = u"Work";
  // sizeof counts bytes and includes the terminator: "Work" is 5 units, so 10 bytes are set and
  // later compared.
  WinceNetworkDetails(name, sizeof name);
  CONNMGR_CONNECTIONINFO info = Request(kNet);
  HANDLE connection = nullptr;
  DWORD status = 0;
  ASSERT_EQ(S_OK, ConnMgrEstablishConnectionSync(&info, &connection, 30000, &status));
  // Filled with 0xEE so that the zero checked in reply[0] proves the call wrote there. The details
  // text begins 8 bytes into the reply.
  std::vector<BYTE> reply(1288, 0xEE);
  ASSERT_EQ(S_OK, ConnMgrProviderMessage(connection, &kProvider, nullptr, 0, 0, reply.data(), ULONG(reply.size())));
  EXPECT_EQ(0, memcmp(reply.data() + 8, name, sizeof name));
  EXPECT_EQ(0, reply[0]);
  EXPECT_EQ(E_INVALIDARG, ConnMgrProviderMessage(connection, &kProvider, nullptr, 0, 0, reply.data(), 100));
  // The injected Win32 error reaches the caller wrapped as an HRESULT, since that is what this
  // function returns. The handle itself is valid, so nothing else could make the call fail.
  WinceFailCall("ConnMgrConnectionStatus", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_GEN_FAILURE), ConnMgrConnectionStatus(connection, &status));
  EXPECT_EQ(1, WinceNetworkConnectionsOpen());
}

// The status list as it stands: each entry's name and status.
std::vector<std::pair<std::u16string, DWORD>> Listed() {
  DWORD size = 0;
  std::vector<std::pair<std::u16string, DWORD>> out;
  // Any answer other than "too small" yields an empty vector, so a caller can't tell a failed
  // query from an empty list.
  if (ConnMgrQueryDetailedStatus(nullptr, &size) != E_INSUFFICIENT_BUFFER_HR) return out;
  std::vector<uint64_t> buffer(size / 8 + 1);
  auto* list = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(buffer.data());
  if (ConnMgrQueryDetailedStatus(list, &size) != S_OK) return out;
  for (auto* e = list; e != nullptr; e = e->pNext) out.emplace_back(e->szDescription, e->dwConnectionStatus);
  return out;
}

// A connection made to the network an entry's name maps to is that entry's: the list shows
// it connected while it is open (and its later status), the others keep their own states,
// its details are its own; released, the entry is as it was listed.
TEST_F(ConnMgrTest, AConnectionIsItsOwnEntrysAndLeavesTheOthersAlone) {
  WinceNetworkForget();
  const GUID kHome = {0x51, 0, 0, {0}}, kWork = {0x52, 0, 0, {0}};
  const DWORD kOn = CONNMGR_STATUS_CONNECTED, kOff = CONNMGR_STATUS_DISCONNECTED;
  // The three entries carry the same network id, kNet, so a connection can't be matched to its
  // entry by that field; the names mapped below have to decide.
  WinceNetworkAddEntry({CONNMGRDETAILEDSTATUS_PARAM_TYPE, 1, 2, kNet, u"Internet", kOff});
  WinceNetworkAddEntry({CONNMGRDETAILEDSTATUS_PARAM_TYPE, 2, 1, kNet, u"Home", kOff});
  WinceNetworkAddEntry({CONNMGRDETAILEDSTATUS_PARAM_TYPE, 2, 1, kNet, u"Work", kOn});
  WinceNetworkMapName(ConRefType_NAP, u"Internet", kNet);
  WinceNetworkMapName(ConRefType_NAP, u"Home", kHome);
  WinceNetworkMapName(ConRefType_PROXY, u"Work", kWork);
  const char16_t internet[] = u"Internet", home[] = u"Home";
  // Two sets of details: this one is the device's general text, the next belongs to kHome alone.
  // Which one a connection reports is checked after each establish.
  WinceNetworkDetails(internet, sizeof internet);
  WinceNetworkDetailsOf(kHome, home, sizeof home);
  WinceNetworkEstablish(kHome, S_OK, kOn, 0);
  using List = std::vector<std::pair<std::u16string, DWORD>>;
  // Pins the starting states, so that the later lists can be read as changes to Home and to
  // nothing else.
  ASSERT_EQ(Listed(), (List{{u"Internet", kOff}, {u"Home", kOff}, {u"Work", kOn}}));

  CONNMGR_CONNECTIONINFO info = Request(kHome);
  HANDLE connection = nullptr;
  DWORD status = 0;
  ASSERT_EQ(S_OK, ConnMgrEstablishConnectionSync(&info, &connection, 30000, &status));
  EXPECT_EQ(Listed(), (List{{u"Internet", kOff}, {u"Home", kOn}, {u"Work", kOn}}));
  std::vector<BYTE> reply(1288, 0xEE);
  ASSERT_EQ(S_OK, ConnMgrProviderMessage(connection, &kProvider, nullptr, 0, 0, reply.data(), ULONG(reply.size())));
  EXPECT_EQ(0, memcmp(reply.data() + 8, home, sizeof home)) << "the details of another connection";
  // The call names no connection, yet the change must land on the entry of the open one: Home
  // changes while Internet and Work keep their states.
  WinceNetworkStatusChange(CONNMGR_STATUS_WAITINGCONNECTION);
  EXPECT_EQ(Listed(), (List{{u"Internet", kOff}, {u"Home", DWORD{CONNMGR_STATUS_WAITINGCONNECTION}}, {u"Work", kOn}}));
  EXPECT_EQ(S_OK, ConnMgrReleaseConnection(connection, 0));
  EXPECT_EQ(Listed(), (List{{u"Internet", kOff}, {u"Home", kOff}, {u"Work", kOn}}));

  // A connection to a network without details of its own has the device's.
  WinceNetworkEstablish(kWork, S_OK, kOn, 0);
  // The variables are reused, which is fine because the Home connection was released above and its
  // handle is no longer needed.
  info = Request(kWork);
  ASSERT_EQ(S_OK, ConnMgrEstablishConnectionSync(&info, &connection, 30000, &status));
  ASSERT_EQ(S_OK, ConnMgrProviderMessage(connection, &kProvider, nullptr, 0, 0, reply.data(), ULONG(reply.size())));
  EXPECT_EQ(0, memcmp(reply.data() + 8, internet, sizeof internet));
  EXPECT_EQ(S_OK, ConnMgrReleaseConnection(connection, 0));
  EXPECT_EQ(Listed(), (List{{u"Internet", kOff}, {u"Home", kOff}, {u"Work", kOn}})) << "listed connected, it stays";
}

}  // namespace
