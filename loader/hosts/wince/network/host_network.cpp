// The device's data connection: a worker thread asks the connection manager for a connection
// to the Internet (directly, or by searching the connections it lists), watches it until it
// drops or the Socket module stops, and releases it. One CellularConnection per process,
// shared by the application thread, its worker and the name lookup's thread: each holds a
// reference, and the last one frees it, so a worker abandoned at shutdown (it may sit in a
// 30 s establish) never touches freed handles or memory.
#include "host/host_network.h"

#include <stdlib.h>

#include <new>

#include "clib/strings.h"
#include "host/host_socket.h"
#include "host/host_upcalls.h"
#include "wince_api.h"
#include "network/wince_cellular.h"

namespace {

// The connection manager's Internet destination network and the provider of the details.
const wce::GUID kInternetNetwork = {0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};
const wce::GUID kDetailsProvider = {0xAF96B0BD, 0xA481, 0x482C, {0xA0, 0x94, 0xA8, 0x44, 0x87, 0x67, 0xA0, 0xC0}};

enum : uint32_t {
  kDetailsSize = 512,
  kDetailsReplySize = 1288,
  kEstablishTimeoutMs = 30000,
  kCloseWaitMs = 5000,
  kStatusConnected = 0x10,
  kStatusDisconnectedGroup = 0x20,
};
const wce::HRESULT kBufferTooSmall = static_cast<wce::HRESULT>(0x8007007Au);

struct CellularConnection {
  wce::HANDLE stopEvent;       // auto-reset: ends the watch
  wce::HANDLE connectedEvent;  // manual-reset: set while connected
  wce::HANDLE endedEvent;      // manual-reset: set when the current worker has ended
  wce::HANDLE worker;          // under the state lock; 0 when none
  wce::HANDLE connection;      // the worker's only
  wce::HANDLE detailsLock;     // the details and their flag
  uint8_t detailsValid;
  uint8_t details[kDetailsSize];
  int32_t references;          // under the state lock
};

// The object pointer, its references and its worker handle; made once for the process.
wce::CRITICAL_SECTION* StateLock() {
  static wce::CRITICAL_SECTION section;
  static bool made = [] {
    wce::InitializeCriticalSection(&section);
    return true;
  }();
  (void)made;
  return &section;
}

CellularConnection* current;  // written on the application thread only, under the state lock

void Free(CellularConnection* c) {
  wce::CloseHandle(c->stopEvent);
  wce::CloseHandle(c->connectedEvent);
  wce::CloseHandle(c->endedEvent);
  wce::CloseHandle(c->detailsLock);
  delete c;
}

// Drops one reference; the last one frees the object.
void Release(CellularConnection* c) {
  wce::EnterCriticalSection(StateLock());
  bool last = --c->references == 0;
  wce::LeaveCriticalSection(StateLock());
  if (last) Free(c);
}

bool Signalled(wce::HANDLE h) { return h && wce::WaitForSingleObject(h, 0) == wce::WAIT_OBJECT_0; }

void SetDetailsValid(CellularConnection* c, uint8_t valid, const uint8_t* details) {
  wce::WaitForSingleObject(c->detailsLock, wce::INFINITE);
  if (details) MemCopy(c->details, details, kDetailsSize);
  c->detailsValid = valid;
  wce::ReleaseMutex(c->detailsLock);
}

void FetchDetails(CellularConnection* c) {
  SetDetailsValid(c, 0, nullptr);
  if (!c->connection) return;
  uint8_t* reply = static_cast<uint8_t*>(calloc(1, kDetailsReplySize));
  if (!reply) return;
  if (wce::ConnMgrProviderMessage(c->connection, &kDetailsProvider, nullptr, 0, 0, reply, kDetailsReplySize) >= 0)
    SetDetailsValid(c, 1, reply + 8);
  free(reply);
}

void ReleaseConnection(CellularConnection* c) {
  if (!c->connection) return;
  wce::ConnMgrReleaseConnection(c->connection, 0);
  c->connection = nullptr;
}

// 1 when the connection manager connected to network.
int Establish(CellularConnection* c, const wce::GUID& network) {
  wce::CONNMGR_CONNECTIONINFO info;
  MemZero(&info, sizeof info);
  info.cbSize = sizeof info;
  info.dwParams = wce::CONNMGR_PARAM_GUIDDESTNET;
  info.dwFlags = wce::CONNMGR_FLAG_PROXY_HTTP | wce::CONNMGR_FLAG_PROXY_SOCKS4 | wce::CONNMGR_FLAG_PROXY_SOCKS5;
  info.dwPriority = wce::CONNMGR_PRIORITY_USERINTERACTIVE;
  info.guidDestNet = network;
  wce::ResetEvent(c->connectedEvent);
  // A handle an earlier try of the search left behind is given back first.
  ReleaseConnection(c);
  wce::DWORD status = 0;
  wce::HRESULT hr = wce::ConnMgrEstablishConnectionSync(&info, &c->connection, kEstablishTimeoutMs, &status);
  if (hr < 0 || status != kStatusConnected) return 0;
  // The details come before the connected event, so whoever sees it connected finds them.
  FetchDetails(c);
  wce::SetEvent(c->connectedEvent);
  return 1;
}

void Watch(CellularConnection* c) {
  for (;;) {
    wce::HANDLE objects[2] = {c->connection, c->stopEvent};
    wce::DWORD r = wce::WaitForMultipleObjects(2, objects, wce::FALSE, wce::INFINITE);
    if (r != wce::WAIT_OBJECT_0) return;
    wce::DWORD status = 0;
    if (wce::ConnMgrConnectionStatus(c->connection, &status) < 0) return;
    if (status & kStatusDisconnectedGroup) {
      wce::ResetEvent(c->connectedEvent);
      return;
    }
  }
}

// ---- The network search

struct Pair {
  uint8_t type, subtype;
};
const Pair kListPc[] = {{7, 1}, {7, 3}, {7, 2}};
const Pair kListNic[] = {{2, 1}, {2, 2}};
const Pair kListCellular[] = {{1, 2}, {1, 6}, {1, 7}, {1, 1}, {1, 3}, {1, 4}, {1, 5}};
const Pair kListProxy[] = {{6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}};
const Pair kListNoSubtype[] = {{7, 0}, {2, 0}, {1, 0}, {6, 0}};
struct PreferenceList {
  const Pair* pairs;
  int count;
};
const PreferenceList kLists[] = {
    {kListPc, 3}, {kListNic, 2}, {kListCellular, 7}, {kListProxy, 5}, {kListNoSubtype, 4},
};
const int kListCount = 5;

// The list OverrideNetwork moves to the front: "PC" 0, "NIC" 1, "Cellular" 2, any case.
int PickedList() {
  char text[256];
  if (ConfigGetString("OverrideNetwork", text) != 0) return 0;
  const char* names[] = {"pc", "nic", "cellular"};
  for (int n = 0; n < 3; ++n) {
    const char* a = text;
    const char* b = names[n];
    while (*a && *b && CharToLower(*a) == *b) ++a, ++b;
    if (*a == 0 && *b == 0) return n;
  }
  return 0;
}

// The detailed status list in one allocation, NULL when there is none.
wce::CONNMGR_CONNECTION_DETAILED_STATUS* ReadStatusList() {
  wce::DWORD size = 0;
  wce::HRESULT hr = wce::ConnMgrQueryDetailedStatus(nullptr, &size);
  void* buffer = nullptr;
  while (hr == kBufferTooSmall) {
    free(buffer);
    buffer = malloc(size ? size : 1);
    if (!buffer) return nullptr;
    hr = wce::ConnMgrQueryDetailedStatus(static_cast<wce::CONNMGR_CONNECTION_DETAILED_STATUS*>(buffer), &size);
  }
  if (hr < 0) {
    free(buffer);
    return nullptr;
  }
  return static_cast<wce::CONNMGR_CONNECTION_DETAILED_STATUS*>(buffer);
}

int EstablishByName(CellularConnection* c, const wce::CONNMGR_CONNECTION_DETAILED_STATUS* entry) {
  if (!entry->szDescription) return 0;
  wce::GUID network;
  wce::HRESULT hr = wce::ConnMgrMapConRef(wce::ConRefType_NAP, entry->szDescription, &network);
  if (hr == wce::E_FAIL) hr = wce::ConnMgrMapConRef(wce::ConRefType_PROXY, entry->szDescription, &network);
  if (hr < 0) return 0;
  return Establish(c, network);
}

int NetworkSearch(CellularConnection* c) {
  wce::CONNMGR_CONNECTION_DETAILED_STATUS* list = ReadStatusList();
  if (!list) return 0;
  int order[kListCount];
  int picked = PickedList();
  order[0] = picked;
  for (int i = 0, n = 1; i < kListCount; ++i)
    if (i != picked) order[n++] = i;
  int found = 0;
  for (int pass = 0; pass < 2 && !found; ++pass) {
    for (int l = 0; l < kListCount && !found; ++l) {
      const PreferenceList& pl = kLists[order[l]];
      for (int p = 0; p < pl.count && !found; ++p) {
        for (const wce::CONNMGR_CONNECTION_DETAILED_STATUS* e = list; e && !found; e = e->pNext) {
          bool connected = e->dwConnectionStatus == kStatusConnected;
          if (connected != (pass == 0)) continue;
          if (!(e->guidDestNet == kInternetNetwork)) continue;
          if (e->dwType != pl.pairs[p].type || e->dwSubtype != pl.pairs[p].subtype) continue;
          found = EstablishByName(c, e);
        }
      }
    }
  }
  free(list);
  return found;
}

wce::DWORD Worker(wce::LPVOID argument) {
  CellularConnection* c = static_cast<CellularConnection*>(argument);
  if (!c) return wce::DWORD(-1);
  int connected = Establish(c, kInternetNetwork);
  if (!connected && !ConfigGetBoolDefault("SkipNetworkSearch", 0)) connected = NetworkSearch(c);
  if (connected) Watch(c);
  ReleaseConnection(c);
  SetDetailsValid(c, 0, nullptr);
  wce::SetEvent(c->endedEvent);
  Release(c);
  return 0;
}

// ---- The entry of the network properties: the first connected entry with type and subtype

struct ConnectedEntry {
  bool found;
  wce::DWORD type, subtype;
};

ConnectedEntry FirstConnected() {
  ConnectedEntry out = {false, 0, 0};
  wce::CONNMGR_CONNECTION_DETAILED_STATUS* list = ReadStatusList();
  const wce::DWORD kTypeAndSubtype = wce::CONNMGRDETAILEDSTATUS_PARAM_TYPE | wce::CONNMGRDETAILEDSTATUS_PARAM_SUBTYPE;
  for (const wce::CONNMGR_CONNECTION_DETAILED_STATUS* e = list; e; e = e->pNext) {
    if (e->dwConnectionStatus != kStatusConnected || (e->dwParams & kTypeAndSubtype) != kTypeAndSubtype) continue;
    out = ConnectedEntry{true, e->dwType, e->dwSubtype};
    break;
  }
  free(list);
  return out;
}

int NetworkTypeCode() {
  ConnectedEntry e = FirstConnected();
  if (!e.found) return 1;
  switch (e.type) {
    case 1:
      if (e.subtype == 2) return 4;
      if (e.subtype == 6 || e.subtype == 7) return 5;
      if (e.subtype == 1 || (e.subtype >= 3 && e.subtype <= 5)) return 6;
      return 1;
    case 2:
      return e.subtype == 1 ? 2 : e.subtype == 2 ? 3 : 1;
    case 3:
      return 2;
    case 7:
      return e.subtype >= 1 && e.subtype <= 3 ? 2 : 1;
    default:
      return 1;
  }
}

void ConnectionClose(CellularConnection* c) {
  wce::EnterCriticalSection(StateLock());
  wce::HANDLE worker = c->worker;
  c->worker = nullptr;
  wce::LeaveCriticalSection(StateLock());
  if (!worker) return;
  wce::SetEvent(c->stopEvent);
  // A worker inside an establish cannot be interrupted: it is abandoned after the wait and
  // frees its reference when it ends.
  wce::WaitForSingleObject(worker, kCloseWaitMs);
  wce::CloseHandle(worker);
}

}  // namespace

void HostNetworkEnsure(int wait) {
  if (!current) {
    // No memory for it: no connection is made, and the next call tries again.
    CellularConnection* c = new (std::nothrow) CellularConnection();
    if (!c) return;
    c->stopEvent = wce::CreateEventW(nullptr, wce::FALSE, wce::FALSE, nullptr);
    c->connectedEvent = wce::CreateEventW(nullptr, wce::TRUE, wce::FALSE, nullptr);
    c->endedEvent = wce::CreateEventW(nullptr, wce::TRUE, wce::TRUE, nullptr);
    c->detailsLock = wce::CreateMutexW(nullptr, wce::FALSE, nullptr);
    if (!c->stopEvent || !c->connectedEvent || !c->endedEvent || !c->detailsLock) {
      Free(c);
      return;
    }
    c->references = 1;
    wce::EnterCriticalSection(StateLock());
    current = c;
    wce::LeaveCriticalSection(StateLock());
  }
  CellularConnection* c = current;
  wce::EnterCriticalSection(StateLock());
  wce::HANDLE worker = c->worker;
  wce::LeaveCriticalSection(StateLock());
  if (worker && Signalled(worker)) {
    wce::CloseHandle(worker);
    worker = nullptr;
  }
  if (!worker) {
    wce::ResetEvent(c->endedEvent);
    wce::EnterCriticalSection(StateLock());
    ++c->references;  // the worker's
    wce::LeaveCriticalSection(StateLock());
    worker = wce::CreateThread(nullptr, 0, Worker, c, 0, nullptr);
    if (!worker) {
      wce::SetEvent(c->endedEvent);
      Release(c);
    }
  }
  wce::EnterCriticalSection(StateLock());
  c->worker = worker;
  wce::LeaveCriticalSection(StateLock());
  if (wait) CellularWaitConnected();
}

int HostNetworkIsConnecting() {
  CellularConnection* c = current;
  if (!c) return 0;
  wce::EnterCriticalSection(StateLock());
  wce::HANDLE worker = c->worker;
  wce::LeaveCriticalSection(StateLock());
  if (!worker || Signalled(worker)) return 0;
  return Signalled(c->connectedEvent) ? 0 : 1;
}

void CellularWaitConnected() {
  wce::EnterCriticalSection(StateLock());
  CellularConnection* c = current;
  if (c) ++c->references;  // kept while this thread waits, whatever the others do
  wce::LeaveCriticalSection(StateLock());
  if (!c) return;
  wce::HANDLE objects[2] = {c->connectedEvent, c->endedEvent};
  wce::WaitForMultipleObjects(2, objects, wce::FALSE, wce::INFINITE);
  Release(c);
}

void HostNetworkShutdown() {
  CellularConnection* c = current;
  if (!c) return;
  ConnectionClose(c);
  wce::EnterCriticalSection(StateLock());
  current = nullptr;
  wce::LeaveCriticalSection(StateLock());
  Release(c);
}

int HostNetworkGetInt(int property) {
  if (property == 1) return 1;
  if (property == 2) return NetworkTypeCode();
  if (property == 6) {
    ConnectedEntry e = FirstConnected();
    if (!e.found) {
      SetError(kErrSocket, kSocketErrUnreachable, kErrorLevelRejected);
      return -1;
    }
    return e.type == 7 && e.subtype == 1 ? 0 : 1;
  }
  SetError(kErrSocket, kSocketErrBadArgument, kErrorLevelRejected);
  return -1;
}

void CellularConnectionName(char* buffer, uint32_t size) {
  CellularConnection* c = current;
  if (!c || size == 0) return;
  wce::WaitForSingleObject(c->detailsLock, wce::INFINITE);
  if (c->detailsValid) {
    // The name is read within the details only, and always ends within the buffer.
    const uint32_t kUnits = kDetailsSize / 2;
    wce::WCHAR name[kUnits + 1];
    MemCopy(name, c->details, kDetailsSize);
    name[kUnits] = 0;
    uint32_t n = uint32_t(wce::wcstombs(buffer, name, size - 1));
    if (n > size - 1) n = size - 1;
    buffer[n] = 0;
  }
  wce::ReleaseMutex(c->detailsLock);
}
