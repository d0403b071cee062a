// The connection manager over a network world the device's side describes: establishing
// waits on the layer's clock, a connection is an auto-reset event signalled on each status
// change, and every establish and release is logged. An entry of the status list is the
// network its name maps to: it shows the state of that network's connections while one is
// open, and its own listed state again once the last one is released.

#include <string.h>

#include <map>
#include <string>
#include <utility>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// What establishing a network comes to. A negative result yields no connection, and a delay of
// INFINITE keeps the caller waiting until its timeout or a new answer.
struct EstablishAnswer {
  HRESULT result;
  DWORD status;
  DWORD delay_ms;
};

// One line of the status list; its description doubles as the name that ties it to a network.
struct Entry {
  DWORD params, type, subtype;
  GUID destination;
  std::u16string description;
  DWORD listed;  // its state while none of its network's connections is open
  DWORD status;
};

// An open connection, kept under its event handle.
struct ConnectionData {
  GUID network;
  DWORD status;
};

// The provider that answers details messages.
constexpr GUID kDetailsProvider = {0xAF96B0BD, 0xA481, 0x482C, {0xA0, 0x94, 0xA8, 0x44, 0x87, 0x67, 0xA0, 0xC0}};
// The smallest buffer accepted. Its first 8 bytes stay zero, which leaves 1280 for the details.
constexpr ULONG kDetailsReplySize = 1288;

// Under the layer lock.
struct ConnMgrState {
  // One answer per network; a network without one fails at once with
  // CONNMGR_STATUS_CONNECTIONFAILED.
  std::vector<std::pair<GUID, EstablishAnswer>> answers;
  uint64_t answers_changed = 0;
  std::vector<Entry> entries;
  // How many more calls that pass a buffer are told it is too small.
  int grows = 0;
  // Keyed by reference kind and name. The value is the result to return and, when that is no
  // failure, the network.
  std::map<std::pair<int, std::u16string>, std::pair<HRESULT, GUID>> names;
  std::vector<BYTE> details;  // of a connection whose network has none of its own
  std::vector<std::pair<GUID, std::vector<BYTE>>> network_details;
  std::map<HANDLE, ConnectionData> connections;
  std::vector<GUID> establish_log;
  std::vector<LONG> release_log;
  // Calls now inside the wait of ConnMgrEstablishConnectionSync.
  int establishing = 0;
};
ConnMgrState cm;

// Leaves *out alone when the network has no answer, so the caller must supply the default.
bool FindAnswer(const GUID& network, EstablishAnswer* out) {
  for (auto& a : cm.answers) {
    if (a.first == network) return *out = a.second, true;
  }
  return false;
}

// Length in UTF-16 units with the terminator, as the text is copied into the status list.
size_t Units(const std::u16string& s) { return s.size() + 1; }

// The network an entry's name maps to, as ConnMgrMapConRef finds it (an access point, else a
// proxy); false when it maps to none.
bool NetworkOfName(const std::u16string& name, GUID* network) {
  for (int kind : {ConRefType_NAP, ConRefType_PROXY}) {
    auto it = cm.names.find({kind, name});
    if (it == cm.names.end()) continue;
    // A name set to fail as an access point ends the search; the proxy mapping is not tried.
    if (it->second.first < 0) return false;
    *network = it->second.second;
    return true;
  }
  return false;
}

// The entries of that network take the status of its open connection; with none open they
// show their listed state again.
void EntriesShow(const GUID& network, bool open, DWORD status) {
  // Several entries may name the same network, so the loop does not stop at the first match.
  for (Entry& e : cm.entries) {
    GUID of;
    if (NetworkOfName(e.description, &of) && of == network) e.status = open ? status : e.listed;
  }
}

bool ConnectionsOpenTo(const GUID& network) {
  for (const auto& c : cm.connections) {
    if (c.second.network == network) return true;
  }
  return false;
}

// The reference points into the shared state, so the caller keeps the lock until it has finished
// reading.
const std::vector<BYTE>& DetailsOf(const GUID& network) {
  for (const auto& d : cm.network_details) {
    if (d.first == network) return d.second;
  }
  return cm.details;
}

}  // namespace

// Waits until the network's answer is due or the timeout runs out, whichever is first, then opens
// a connection if the answer is a success.
HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection,
                                       DWORD timeout, DWORD* status) {
  // The call is logged before its arguments are checked, hence the guards for a null info.
  if (CallFails("ConnMgrEstablishConnectionSync",
                {info ? info->dwParams : 0u, info ? info->dwFlags : 0u, info ? info->dwPriority : 0u, timeout}))
    return HRESULT_FROM_WIN32(GetLastError());
  if (info == nullptr || info->cbSize != sizeof *info || connection == nullptr || status == nullptr)
    return E_INVALIDARG;
  if ((info->dwParams & CONNMGR_PARAM_GUIDDESTNET) == 0) return E_INVALIDARG;
  GUID network = info->guidDestNet;
  LayerLock();
  // Attempts are logged before their outcome is known, so failed and timed-out ones appear too.
  cm.establish_log.push_back(network);
  ++cm.establishing;
  // Wakes threads that wait for an establish to begin.
  LayerChanged();
  EstablishAnswer answer{E_FAIL, CONNMGR_STATUS_CONNECTIONFAILED, 0};
  uint64_t start = ClockNowUs();
  for (;;) {
    // The answer is looked up again on each turn, because WinceNetworkEstablish may replace it
    // during the wait. Its delay still counts from the start: a new delay of 500 ms set after 2000
    // ms is due at once.
    if (!FindAnswer(network, &answer)) answer = EstablishAnswer{E_FAIL, CONNMGR_STATUS_CONNECTIONFAILED, 0};
    uint64_t wait_us = answer.delay_ms == INFINITE ? kForever : uint64_t{answer.delay_ms} * 1000;
    uint64_t limit_us = timeout == INFINITE ? kForever : uint64_t{timeout} * 1000;
    uint64_t now = ClockNowUs() - start;
    // The delay is tested before the timeout, so an answer due exactly at the limit still counts;
    // with both at 0 the answer is given without waiting.
    if (wait_us != kForever && now >= wait_us) break;
    // With a delay of 3000 and a timeout of 1000, the wait ends at start + 1,000,000 us and this
    // branch reports the connection as still waiting.
    if (limit_us != kForever && now >= limit_us) {
      answer = EstablishAnswer{E_FAIL, CONNMGR_STATUS_WAITINGCONNECTION, 0};
      break;
    }
    uint64_t until = wait_us < limit_us ? wait_us : limit_us;
    // The wait releases the lock while asleep and can end early on any change, so its result is
    // ignored and the loop checks the clock again.
    LayerWait(until == kForever ? kForever : start + until);
  }
  --cm.establishing;
  LayerChanged();
  LayerUnlock();
  *status = answer.status;
  // On failure *status has been written, but no event is made and *connection is left untouched.
  if (answer.result < 0) return answer.result;
  // Auto-reset: the watcher sees each status change once.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (event == nullptr) return E_OUTOFMEMORY;
  LayerLock();
  // The event handle is the key by which status, release and details calls find this connection.
  cm.connections[event] = ConnectionData{network, answer.status};
  EntriesShow(network, true, answer.status);
  LayerUnlock();
  *connection = event;
  return answer.result;
}

// A handle that is not an open connection gives E_INVALIDARG and leaves *status unchanged.
HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status) {
  if (CallFails("ConnMgrConnectionStatus", {Arg(connection)})) return HRESULT_FROM_WIN32(GetLastError());
  if (status == nullptr) return E_INVALIDARG;
  LayerLock();
  auto it = cm.connections.find(connection);
  bool found = it != cm.connections.end();
  if (found) *status = it->second.status;
  LayerUnlock();
  return found ? HRESULT{S_OK} : HRESULT{E_INVALIDARG};
}

// The cache time is only logged; the connection goes at once.
HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache_seconds) {
  if (CallFails("ConnMgrReleaseConnection", {Arg(connection), static_cast<uint32_t>(cache_seconds)}))
    return HRESULT_FROM_WIN32(GetLastError());
  LayerLock();
  auto it = cm.connections.find(connection);
  bool found = it != cm.connections.end();
  if (found) {
    GUID network = it->second.network;
    cm.connections.erase(it);
    cm.release_log.push_back(cache_seconds);
    // The connection is erased before this test so that it does not count itself. With two open to
    // one network, the first release leaves the entries as they are and the second restores their
    // listed state.
    if (!ConnectionsOpenTo(network)) EntriesShow(network, false, 0);
  }
  LayerUnlock();
  if (!found) return E_INVALIDARG;
  CloseHandle(connection);
  return S_OK;
}

// Call with a null list to learn the size, then with a buffer of that size. The records lie at the
// front of the buffer and the descriptions are packed behind them.
HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* list, DWORD* size) {
  if (CallFails("ConnMgrQueryDetailedStatus", {Arg(list), size ? *size : 0u}))
    return HRESULT_FROM_WIN32(GetLastError());
  if (size == nullptr) return E_INVALIDARG;
  LayerLock();
  size_t need = 0;
  for (const Entry& e : cm.entries) need += sizeof(CONNMGR_CONNECTION_DETAILED_STATUS) + Units(e.description) * sizeof(WCHAR);
  if (list != nullptr && cm.grows > 0) {
    // The list grew since the size was asked for.
    --cm.grows;
    // Adding the caller's own size makes the need larger than any buffer offered: 300 needed and
    // 300 given becomes 664.
    need += *size + 64;
  }
  if (list == nullptr || *size < need) {
    LayerUnlock();
    *size = static_cast<DWORD>(need);
    // An empty list needs no bytes, so asking for its size is already a success.
    return need == 0 ? HRESULT{S_OK} : HRESULT{E_INSUFFICIENT_BUFFER_HR};
  }
  memset(list, 0, need);
  BYTE* texts = reinterpret_cast<BYTE*>(list) + cm.entries.size() * sizeof(CONNMGR_CONNECTION_DETAILED_STATUS);
  for (size_t i = 0; i < cm.entries.size(); ++i) {
    const Entry& e = cm.entries[i];
    CONNMGR_CONNECTION_DETAILED_STATUS& d = list[i];
    // The links and description pointers point into the caller's buffer, so the list cannot be
    // copied elsewhere byte by byte.
    d.pNext = i + 1 < cm.entries.size() ? &list[i + 1] : nullptr;
    d.dwVer = 1;
    d.dwParams = e.params;
    d.dwType = e.type;
    d.dwSubtype = e.subtype;
    d.guidDestNet = e.destination;
    d.dwConnectionStatus = e.status;
    d.szDescription = reinterpret_cast<WCHAR*>(texts);
    memcpy(texts, e.description.c_str(), Units(e.description) * sizeof(WCHAR));
    texts += Units(e.description) * sizeof(WCHAR);
  }
  LayerUnlock();
  *size = static_cast<DWORD>(need);
  return S_OK;
}

// An unknown name gives E_FAIL; *network is written only on success.
HRESULT ConnMgrMapConRef(int kind, LPCWSTR name, GUID* network) {
  if (CallFails("ConnMgrMapConRef", {static_cast<uint32_t>(kind)})) return HRESULT_FROM_WIN32(GetLastError());
  if (name == nullptr || network == nullptr) return E_INVALIDARG;
  LayerLock();
  auto it = cm.names.find({kind, std::u16string(name)});
  HRESULT result = E_FAIL;
  if (it != cm.names.end()) {
    result = it->second.first;
    if (result >= 0) *network = it->second.second;
  }
  LayerUnlock();
  return result;
}

// Answers one provider with the details of the connection's network. The index and the two
// messages are logged but do not change the reply.
HRESULT ConnMgrProviderMessage(HANDLE connection, const GUID* provider, DWORD* index,
                               DWORD message1, DWORD message2, BYTE* parameters, ULONG size) {
  if (CallFails("ConnMgrProviderMessage", {Arg(connection), index ? *index : 0xFFFFFFFFu, message1, message2}))
    return HRESULT_FROM_WIN32(GetLastError());
  if (provider == nullptr || parameters == nullptr) return E_INVALIDARG;
  if (!(*provider == kDetailsProvider)) return E_NOTIMPL;
  if (size < kDetailsReplySize) return E_INVALIDARG;
  LayerLock();
  auto it = cm.connections.find(connection);
  bool found = it != cm.connections.end();
  if (found) {
    const std::vector<BYTE>& details = DetailsOf(it->second.network);
    memset(parameters, 0, size);
    // Details beyond 1280 bytes are cut off; shorter ones leave zeros after them.
    size_t n = details.size() < kDetailsReplySize - 8 ? details.size() : kDetailsReplySize - 8;
    if (n) memcpy(parameters + 8, details.data(), n);
  }
  LayerUnlock();
  return found ? HRESULT{S_OK} : HRESULT{E_INVALIDARG};
}

// ---- The device's side ------------------------------------------------------------------------

void WinceNetworkEstablish(const GUID& network, HRESULT result, DWORD status, DWORD delay_ms) {
  LayerLock();
  bool replaced = false;
  for (auto& a : cm.answers) {
    if (a.first == network) a.second = EstablishAnswer{result, status, delay_ms}, replaced = true;
  }
  if (!replaced) cm.answers.push_back({network, EstablishAnswer{result, status, delay_ms}});
  // Wakes establishing calls already under way so that they take up the new answer.
  LayerChanged();
  LayerUnlock();
}

void WinceNetworkAddEntry(const WinceNetworkEntry& e) {
  LayerLock();
  // The given status is stored twice: as the listed state to return to, and as the one shown now.
  cm.entries.push_back(Entry{e.params, e.type, e.subtype, e.destination,
                             e.description ? std::u16string(e.description) : std::u16string(), e.status, e.status});
  LayerUnlock();
}

void WinceNetworkListGrows(int times) {
  LayerLock();
  // Sets the count rather than adding to it; 0 turns the effect off.
  cm.grows = times;
  LayerUnlock();
}

void WinceNetworkMapName(int kind, const WCHAR* name, const GUID& network) {
  LayerLock();
  cm.names[{kind, std::u16string(name)}] = {S_OK, network};
  LayerUnlock();
}

void WinceNetworkMapFails(int kind, const WCHAR* name, HRESULT result) {
  LayerLock();
  // The result should be a failure code, since the network stored with it is all zero.
  cm.names[{kind, std::u16string(name)}] = {result, GUID{}};
  LayerUnlock();
}

// Drops the list, names and details. Answers, open connections and logs stay.
void WinceNetworkForget() {
  LayerLock();
  cm.entries.clear();
  cm.names.clear();
  cm.details.clear();
  cm.network_details.clear();
  LayerUnlock();
}

void WinceNetworkDetails(const void* bytes, size_t length) {
  LayerLock();
  const BYTE* b = static_cast<const BYTE*>(bytes);
  // The bytes are copied, so the caller may free its buffer afterwards.
  cm.details.assign(b, b + length);
  LayerUnlock();
}

void WinceNetworkDetailsOf(const GUID& network, const void* bytes, size_t length) {
  LayerLock();
  const BYTE* b = static_cast<const BYTE*>(bytes);
  std::vector<BYTE>* to = nullptr;
  for (auto& d : cm.network_details) {
    if (d.first == network) to = &d.second;
  }
  // The pointer into the vector is used at once, before another insertion could move its elements.
  if (to == nullptr) to = &cm.network_details.emplace_back(network, std::vector<BYTE>{}).second;
  to->assign(b, b + length);
  LayerUnlock();
}

// Gives every open connection the same status, and with it the entries of their networks.
void WinceNetworkStatusChange(DWORD status) {
  LayerLock();
  std::vector<HANDLE> handles;
  for (auto& c : cm.connections) {
    c.second.status = status;
    EntriesShow(c.second.network, true, status);
    handles.push_back(c.first);
  }
  LayerUnlock();
  // The handles were gathered under the lock, and the events are set after it is released.
  for (HANDLE h : handles) SetEvent(h);
}

std::vector<GUID> WinceNetworkEstablishLog() {
  LayerLock();
  // Returns a copy, so the caller can read it while further calls are being logged.
  std::vector<GUID> log = cm.establish_log;
  LayerUnlock();
  return log;
}

std::vector<LONG> WinceNetworkReleaseLog() {
  LayerLock();
  std::vector<LONG> log = cm.release_log;
  LayerUnlock();
  return log;
}

int WinceNetworkEstablishing() {
  LayerLock();
  int n = cm.establishing;
  LayerUnlock();
  return n;
}

int WinceNetworkConnectionsOpen() {
  LayerLock();
  int n = static_cast<int>(cm.connections.size());
  LayerUnlock();
  return n;
}

// The lock is held around each check, and LayerWait gives it up while asleep so that the other
// threads can finish.
void WinceAwaitThreadsEnded() {
  LayerLock();
  while (ThreadsRunning()) LayerWait(kForever);
  LayerUnlock();
}

void ConnMgrReset() {
  LayerLock();
  // The handles went with the handle table's reset.
  cm = ConnMgrState{};
  // Waiting threads are woken to look at the emptied state.
  LayerChanged();
  LayerUnlock();
}

}  // namespace wce
