// The connection manager (the platform's cellular core library): a data connection to a
// destination network is established, watched through its handle, described and released.
#pragma once

#include "wce/guid.h"

namespace wce {

typedef uint32_t ULONG;


// E_FAIL, E_NOTIMPL, E_INVALIDARG and E_OUTOFMEMORY are the COM results (wce/com.h).
enum : HRESULT {
  // HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER): the buffer is too small.
  E_INSUFFICIENT_BUFFER_HR = static_cast<HRESULT>(0x8007007Au),
};

struct CONNMGR_CONNECTIONINFO {
  DWORD cbSize;
  DWORD dwParams;
  DWORD dwFlags;
  DWORD dwPriority;
  BOOL bExclusive;
  BOOL bDisabled;
  GUID guidDestNet;
  HWND hWnd;
  UINT uMsg;
  LPARAM lParam;
  uint32_t ulMaxCost;
  uint32_t ulMinRcvBw;
  uint32_t ulMaxConnLatency;
};
static_assert(sizeof(CONNMGR_CONNECTIONINFO) == 64, "the connection manager reads 64 bytes");

struct CONNMGR_CONNECTION_DETAILED_STATUS {
  CONNMGR_CONNECTION_DETAILED_STATUS* pNext;
  DWORD dwVer;
  DWORD dwParams;  // which fields are valid (CONNMGRDETAILEDSTATUS_PARAM_...)
  DWORD dwType;
  DWORD dwSubtype;
  DWORD dwFlags;
  DWORD dwSecure;
  GUID guidDestNet;
  GUID guidSourceNet;
  WCHAR* szDescription;
  WCHAR* szAdapterName;
  DWORD dwConnectionStatus;
  SYSTEMTIME LastConnectTime;
  DWORD dwSignalQuality;
  void* pIPAddr;
};

enum : DWORD {
  CONNMGR_PARAM_GUIDDESTNET = 0x1,
  CONNMGR_FLAG_PROXY_HTTP = 0x1, CONNMGR_FLAG_PROXY_WAP = 0x2, CONNMGR_FLAG_PROXY_SOCKS4 = 0x4,
  CONNMGR_FLAG_PROXY_SOCKS5 = 0x8,
  CONNMGR_PRIORITY_USERINTERACTIVE = 0x8000,
  CONNMGR_STATUS_UNKNOWN = 0x00, CONNMGR_STATUS_CONNECTED = 0x10,
  CONNMGR_STATUS_DISCONNECTED = 0x20, CONNMGR_STATUS_CONNECTIONFAILED = 0x21,
  CONNMGR_STATUS_CONNECTIONCANCELED = 0x22, CONNMGR_STATUS_WAITINGCONNECTION = 0x40,
  CONNMGRDETAILEDSTATUS_PARAM_TYPE = 0x1, CONNMGRDETAILEDSTATUS_PARAM_SUBTYPE = 0x2,
  CONNMGRDETAILEDSTATUS_PARAM_DESTNET = 0x4, CONNMGRDETAILEDSTATUS_PARAM_DESCRIPTION = 0x40,
  CONNMGRDETAILEDSTATUS_PARAM_CONNSTATUS = 0x100,
  CM_CONNTYPE_CELLULAR = 1, CM_CONNTYPE_NIC = 2, CM_CONNTYPE_BLUETOOTH = 3,
  CM_CONNTYPE_PROXY = 6, CM_CONNTYPE_PC = 7,
};
// Kinds of a connection name for ConnMgrMapConRef.
enum : int { ConRefType_NAP = 0, ConRefType_PROXY = 1 };

// Blocks until the connection is made, fails or timeout ms (of the clock) pass.
HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection,
                                       DWORD timeout, DWORD* status);
// The connection's handle is signalled on every change of its status.
HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status);
HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache_seconds);
// The status list as one block: entries linked by pNext, their texts behind them. Without a
// buffer, or with one too small, *size becomes the size needed (E_INSUFFICIENT_BUFFER_HR).
HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* list, DWORD* size);
HRESULT ConnMgrMapConRef(int kind, LPCWSTR name, GUID* network);
HRESULT ConnMgrProviderMessage(HANDLE connection, const GUID* provider, DWORD* index,
                               DWORD message1, DWORD message2, BYTE* parameters, ULONG size);

}  // namespace wce
