// WinSock 2 as the device gives it (the subset loader_wince calls): its own types and values,
// a 64-socket fd_set, errors through WSAGetLastError. A file that includes this must not
// include the machine's socket headers: they define many of these names as macros.
#pragma once

namespace wce {

typedef uintptr_t SOCKET;
inline constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
enum : int { SOCKET_ERROR = -1 };

// ---- Errors (WSAGetLastError values) --------------------------------------------------------
enum : int {
  WSAEINTR = 10004, WSAEBADF = 10009, WSAEACCES = 10013, WSAEFAULT = 10014, WSAEINVAL = 10022,
  WSAEMFILE = 10024, WSAEWOULDBLOCK = 10035, WSAEINPROGRESS = 10036, WSAEALREADY = 10037,
  WSAENOTSOCK = 10038, WSAEDESTADDRREQ = 10039, WSAEMSGSIZE = 10040, WSAEPROTOTYPE = 10041,
  WSAENOPROTOOPT = 10042, WSAEPROTONOSUPPORT = 10043, WSAESOCKTNOSUPPORT = 10044,
  WSAEOPNOTSUPP = 10045, WSAEPFNOSUPPORT = 10046, WSAEAFNOSUPPORT = 10047,
  WSAEADDRINUSE = 10048, WSAEADDRNOTAVAIL = 10049, WSAENETDOWN = 10050,
  WSAENETUNREACH = 10051, WSAENETRESET = 10052, WSAECONNABORTED = 10053,
  WSAECONNRESET = 10054, WSAENOBUFS = 10055, WSAEISCONN = 10056, WSAENOTCONN = 10057,
  WSAESHUTDOWN = 10058, WSAETIMEDOUT = 10060, WSAECONNREFUSED = 10061,
  WSAEHOSTDOWN = 10064, WSAEHOSTUNREACH = 10065, WSASYSNOTREADY = 10091,
  WSAVERNOTSUPPORTED = 10092, WSANOTINITIALISED = 10093, WSAHOST_NOT_FOUND = 11001,
  WSATRY_AGAIN = 11002, WSANO_RECOVERY = 11003, WSANO_DATA = 11004,
};
// WinSock's last error is the thread's last error (GetLastError).
int WSAGetLastError();
void WSASetLastError(int error);

// ---- Records ---------------------------------------------------------------------------------
struct in_addr { uint32_t s_addr; };  // network order
struct sockaddr { uint16_t sa_family; char sa_data[14]; };
struct sockaddr_in {
  int16_t sin_family;
  uint16_t sin_port;  // network order
  in_addr sin_addr;
  char sin_zero[8];
};
struct hostent {
  char* h_name;
  char** h_aliases;
  int16_t h_addrtype;
  int16_t h_length;
  char** h_addr_list;  // null-terminated list of h_length-byte addresses
};
struct timeval { long tv_sec, tv_usec; };
// The device's FD_SETSIZE is 64 (the machine's headers use that name for another value).
enum : unsigned { kWinsockSetSize = 64 };
struct fd_set {
  unsigned fd_count;
  SOCKET fd_array[kWinsockSetSize];
};
struct ip_mreq { in_addr imr_multiaddr, imr_interface; };
struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};
static_assert(sizeof(sockaddr_in) == 16 && sizeof(sockaddr) == 16);
static_assert(sizeof(fd_set) == 4 + 64 * sizeof(SOCKET));

// ---- Values ----------------------------------------------------------------------------------
enum : int {
  AF_INET = 2, SOCK_STREAM = 1, SOCK_DGRAM = 2,
  IPPROTO_IP = 0, IPPROTO_TCP = 6, IPPROTO_UDP = 17,
  SOL_SOCKET = 0xFFFF, SO_REUSEADDR = 0x0004, SO_KEEPALIVE = 0x0008, SO_BROADCAST = 0x0020,
  SO_SNDBUF = 0x1001, SO_RCVBUF = 0x1002, SO_ERROR = 0x1007,
  TCP_NODELAY = 0x0001,
  // The membership options in WinSock 1.1's numbering, as the device's headers give them.
  IP_ADD_MEMBERSHIP = 5, IP_DROP_MEMBERSHIP = 6,
  SD_RECEIVE = 0, SD_SEND = 1, SD_BOTH = 2,
};
inline constexpr long FIONBIO = static_cast<long>(0x8004667Eu);
inline constexpr long FIONREAD = 0x4004667F;
inline constexpr uint32_t INADDR_ANY = 0;
inline constexpr uint32_t INADDR_NONE = 0xFFFFFFFFu;

// ---- Calls -----------------------------------------------------------------------------------
// version: low byte major, high byte minor; 0 or the error (not through WSAGetLastError).
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
SOCKET socket(int family, int type, int protocol);
int closesocket(SOCKET s);
int shutdown(SOCKET s, int how);
int ioctlsocket(SOCKET s, long command, unsigned long* argument);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
// Port 0 takes a free port of the dynamic range 1025..5000, as the device's stack gives them.
int bind(SOCKET s, const sockaddr* name, int length);
int listen(SOCKET s, int backlog);
// Non-blocking: WSAEWOULDBLOCK first, then WSAEALREADY while it goes on, WSAEISCONN once done,
// the failure's error (WSAECONNREFUSED ...) once it failed.
int connect(SOCKET s, const sockaddr* name, int length);
SOCKET accept(SOCKET s, sockaddr* address, int* length);
int send(SOCKET s, const char* data, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr* to, int to_length);
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* from_length);
int getsockname(SOCKET s, sockaddr* name, int* length);
int getpeername(SOCKET s, sockaddr* name, int* length);
// nfds is ignored, as WinSock ignores it; a null timeout blocks.
int select(int nfds, fd_set* read, fd_set* write, fd_set* except, const timeval* timeout);
int __WSAFDIsSet(SOCKET s, fd_set* set);
// Dotted text to a network-order address; INADDR_NONE when it is none.
uint32_t inet_addr(const char* text);
// The dotted text in the calling thread's own buffer.
char* inet_ntoa(in_addr address);
uint16_t htons(uint16_t value);
uint16_t ntohs(uint16_t value);
uint32_t htonl(uint32_t value);
uint32_t ntohl(uint32_t value);
// The answers live in the calling thread's own storage until its next lookup.
hostent* gethostbyname(const char* name);
hostent* gethostbyaddr(const char* address, int length, int type);
int gethostname(char* name, int length);

}  // namespace wce
