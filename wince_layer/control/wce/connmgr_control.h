// The network world the connection manager sees, as a test describes it, and what was asked
// of it: how establishing to each network answers (and after how long), the detailed status
// entries, the names that map to networks, the provider's details, status changes, and logs
// of establish attempts and releases.
#pragma once

#include <vector>

namespace wce {

// How ConnMgrEstablishConnectionSync to network answers: result and status after delay_ms of
// the clock (INFINITE: until the device's side changes this answer). A network without an
// answer fails at once (E_FAIL, CONNMGR_STATUS_CONNECTIONFAILED).
void WinceNetworkEstablish(const GUID& network, HRESULT result, DWORD status, DWORD delay_ms);
// One entry of the detailed status list (its texts are copied). While a connection to the
// network its name maps to is open, the entry shows that connection's status; status is its
// state otherwise.
struct WinceNetworkEntry {
  DWORD params;  // CONNMGRDETAILEDSTATUS_PARAM_ bits; type and subtype count only when set
  DWORD type, subtype;
  GUID destination;
  const WCHAR* description;
  DWORD status;
};
void WinceNetworkAddEntry(const WinceNetworkEntry& entry);
// The next times queries with a buffer find the list grown past the size they were told.
void WinceNetworkListGrows(int times);
// ConnMgrMapConRef of (kind, name) answers network; other names E_FAIL, or result as set.
void WinceNetworkMapName(int kind, const WCHAR* name, const GUID& network);
void WinceNetworkMapFails(int kind, const WCHAR* name, HRESULT result);
// The provider's reply to a details message: these bytes after its first 8 (the rest zero);
// for a connection to that network, its own (the others take the first form's).
void WinceNetworkDetails(const void* bytes, size_t length);
void WinceNetworkDetailsOf(const GUID& network, const void* bytes, size_t length);
// Every open connection takes this status and its handle is signalled.
void WinceNetworkStatusChange(DWORD status);
// The status list, the names and the details emptied (the device's profile fills them), for
// a test that describes a network world of its own; the establish answers stay.
void WinceNetworkForget();
// Establish calls in order (the network each asked for), releases with their cache time.
std::vector<GUID> WinceNetworkEstablishLog();
std::vector<LONG> WinceNetworkReleaseLog();
int WinceNetworkEstablishing();  // establish calls now waiting for their answer
int WinceNetworkConnectionsOpen();
// Returns once no thread the layer started still runs (their ends need no clock).
void WinceAwaitThreadsEnded();

}  // namespace wce
