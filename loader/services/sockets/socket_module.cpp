// Socket module: handles 3000-3031 over the host's socket records, argument checks, the
// event registrations, and the port order of old images.
#include "sockets/socket_module.h"

#include "clib/format.h"
#include "clib/strings.h"
#include "device/device_state.h"
#include "error_state.h"
#include "host/host_resolver.h"
#include "module_state.h"
#include "module_table.h"

namespace {

// Gives the application non-blocking sockets as handles, each one an index into a fixed table of
// records plus a base, while the host back end does the socket work. A call turns its handle into
// a record, checks its arguments, copies any address into network port order and then calls the
// back end. The back end calls up to claim and release records and to raise events, which reach
// the callbacks registered under the socket's handle. The table exists between SocketInit and
// SocketStop, and apart from the address helpers and the option calls, the application's functions
// first check that the module is started.
enum : int32_t { kSocketEventLimit = kSocketEventCount, kSocketPropertyCount = 0 };

// inUse and records run in parallel: slot i of both belongs to handle kSocketHandleBase + i. A
// record's content counts only while its inUse byte is 1.
struct SocketModuleState {
  uint8_t inUse[kSocketCount];
  SocketRecord records[kSocketCount];
  int32_t searchStart;  // where the next claim starts looking: one further after every claim
};

SocketModuleState state;

bool Started() { return ModuleIsStarted(kModSocket) != 0; }

// Returns 1 so that functions with a status result can return the call itself. Functions that
// return a handle, a count or a pointer call it and then return their own failure value.
int32_t Fail(int32_t code, int32_t level) {
  SetError(kErrSocket, code, level);
  return 1;
}

// The record of a handle in use, else NULL with (12, 1, 2).
SocketRecord* RecordOf(uint32_t handle) {
  // The subtraction is unsigned, so one comparison rejects handles on both sides of the range:
  // kSocketHandleBase - 1 wraps to 0xFFFFFFFF, far above kSocketCount.
  uint32_t index = handle - uint32_t(kSocketHandleBase);
  if (index >= uint32_t(kSocketCount) || !state.inUse[index]) {
    Fail(kSocketErrBadArgument, kErrorLevelFailed);
    return nullptr;
  }
  return &state.records[index];
}

// The inverse of RecordOf. The record must lie in state.records, as the handle is its distance
// from the start: the fourth record gives kSocketHandleBase + 3.
uint32_t HandleOf(const SocketRecord* record) {
  return uint32_t(kSocketHandleBase) + uint32_t(record - state.records);
}

// The started check and the handle check every socket function makes first.
SocketRecord* Checked(uint32_t handle) {
  // Tested before the handle, so a call made while the module is off reports "not started" and not
  // a bad argument.
  if (!Started()) {
    Fail(kErrorNotStarted, kErrorLevelRejected);
    return nullptr;
  }
  return RecordOf(handle);
}

int CountInUse() {
  int n = 0;
  // The sum is a count because inUse holds only 0 or 1.
  for (int i = 0; i < kSocketCount; ++i) n += state.inUse[i];
  return n;
}

// Swaps the two bytes: 8080 is 0x1F90 and becomes 0x901F. The cast drops the bits that the left
// shift pushes above 16.
uint16_t Swap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

// Images of ABI 2.0 to 2.4 keep the port in host order.
bool OldPortOrder() {
  const DeviceState* ds = DeviceStateGet();
  // Version 2.4 still swaps; 2.5 and every other major version do not.
  return ds->abiMajor == 2 && ds->abiMinor <= 4;
}

// The back end's view of an address the application gave: a copy in network order, so the
// application's record never changes.
SocketAddress AddressIn(const SocketAddress* address) {
  SocketAddress copy = *address;
  if (OldPortOrder()) copy.port = Swap16(copy.port);
  return copy;
}

// An address the back end filled in network order, handed to the application in its order.
void AddressOut(SocketAddress* out, SocketAddress* filled) {
  // Swaps in place, so filled must be a local copy that is handed over once; a second call on the
  // same copy would swap the port back.
  if (OldPortOrder()) filled->port = Swap16(filled->port);
  MemCopy(out, filled, sizeof(SocketAddress));
}

// Datagrams go out over the device's data connection: it is brought up first, and while it
// is still being made the transfer would block ((12, 1000, 1), the back end not called).
bool NetworkStillConnecting() {
  HostNetworkEnsure(0);
  if (!HostNetworkIsConnecting()) return false;
  Fail(kSocketErrWouldBlock, kErrorLevelRejected);
  return true;
}

int32_t PostOwned(SocketRecord* record, int32_t event, void* data, int32_t length) {
  // Events carry the record's handle, the same number that connect and accept register their
  // callbacks under.
  return CallbackPost(kErrSocket, event, data, length, HandleOf(record), 1, nullptr, 0);
}

}  // namespace

int SocketInit() {
  ModuleStateSet(kStateBlockSocket, &state, sizeof state);
  // When the back end does not start, the state block set above is cleared again, so set and clear
  // stay paired; after a success the clear is left to SocketStop.
  if (HostSocketInit() != 0) {
    ModuleStateClear(kStateBlockSocket, &state, sizeof state);
    return 1;
  }
  return 0;
}

void SocketStop() {
  {
    // The order matters: the lookup and the callbacks go first, then the open sockets, then the
    // network and the back end. The state block is cleared last because the closing loop still
    // reads inUse and hands out its records.
    InternalCallScope internal;
    // A pending lookup ends with the run: its thread must not deliver into the next one.
    HostResolverCancel();
    CallbackRemoveByOwner(kErrSocket, 0);
    for (int i = 0; i < kSocketCount; ++i)
      if (state.inUse[i]) HostSocketClose(&state.records[i]);
  }
  HostNetworkShutdown();
  HostSocketTerminate();
  ModuleStateClear(kStateBlockSocket, &state, sizeof state);
}

// ---- Up-calls of the back end

int SocketModuleStarted() { return Started() ? 1 : 0; }

SocketRecord* SocketRecordClaim() {
  for (int n = 0; n < kSocketCount; ++n) {
    // Wraps past the end, so the kSocketCount steps visit each slot once wherever the search
    // starts. With slot 0 in use and a start of 0, a claim takes slot 1 and moves the start to 1;
    // the next claim skips slot 1 and takes slot 2.
    int i = (state.searchStart + n) % kSocketCount;
    if (state.inUse[i]) continue;
    state.inUse[i] = 1;
    // The start moves on by one per claim, whichever slot the claim took: after a claim
    // that skipped slots in use, the next one starts one further than this one started.
    state.searchStart = (state.searchStart + 1) % kSocketCount;
    MemZero(&state.records[i], sizeof(SocketRecord));
    // Must follow the zeroing: 0 is a valid descriptor, so -1 marks a record that has no
    // descriptor yet.
    state.records[i].fd = -1;
    return &state.records[i];
  }
  Fail(kSocketErrTooMany, kErrorLevelRejected);
  return nullptr;
}

void SocketRecordRelease(SocketRecord* record) {
  int i = int(record - state.records);
  // An index outside the table is ignored before anything is written.
  if (i < 0 || i >= kSocketCount) return;
  MemZero(record, sizeof(SocketRecord));
  // From here RecordOf refuses the handle, until a later claim of this slot brings the same number
  // back for a new socket.
  state.inUse[i] = 0;
}

void SocketPostConnectResult(SocketRecord* record, int result) {
  // The connect event carries one int32_t; the accept, readable and writable events below carry no
  // data.
  int32_t value = result;
  PostOwned(record, kSocketEventConnect, &value, sizeof value);
}
void SocketPostAccept(SocketRecord* record) { PostOwned(record, kSocketEventAccept, nullptr, 0); }
void SocketPostReadable(SocketRecord* record) { PostOwned(record, kSocketEventReadable, nullptr, 0); }
void SocketPostWritable(SocketRecord* record) { PostOwned(record, kSocketEventWritable, nullptr, 0); }

int SocketHasCallback(SocketRecord* record, int event) {
  return CallbackIsRegistered(kErrSocket, event, HandleOf(record));
}

void SocketLookupDispatch(SocketAddress* result) {
  // Sent with CallbackSend, where the socket events are posted; the result goes by its address,
  // with length 0.
  CallbackSend(kErrSocket, kSocketEventLookup, result, 0, nullptr, 0, 1);
}

// The text is written into the address's own field, so the returned pointer is good only as long
// as the address is, and the next formatting overwrites it.
char* SocketAddressFormat(SocketAddress* address) {
  char* text = address->text;
  if (address->local) {
    // The path field need not be terminated: at most 127 of its characters count.
    char name[kSocketNameMax + 1];
    uint32_t n = StrNLen(address->path, kSocketNameMax);
    MemCopy(name, address->path, n);
    // n is at most kSocketNameMax, and the array's one extra byte leaves room for this terminator
    // even when the path fills its limit.
    name[n] = 0;
    if (address->abstract)
      StrNPrintf(text, sizeof address->text, "@%s", name);
    else
      StrLCopy(text, name, sizeof address->text);
    return text;
  }
  char dotted[16];
  // If the host cannot format the address, the text is just a colon and the port.
  if (!HostSocketFormatAddress(address->ipv4, dotted, sizeof dotted)) dotted[0] = 0;
  // Printing needs host order, which old images already hold. For the others, port 80 is stored as
  // 0x5000 and swapped back to 0x0050.
  uint16_t port = OldPortOrder() ? address->port : Swap16(address->port);
  StrNPrintf(text, kSocketNameMax, "%s:%d", dotted, int(port));
  return text;
}

// ---- Address helpers (no started check)

N7Q_APPCALL int32_t n7qSocketParseAddress(uint32_t* out, const char* text) {
  if (!out || !text) return Fail(kSocketErrBadArgument, kErrorLevelRejected);
  return HostSocketParseAddress(out, text);
}

N7Q_APPCALL uint32_t n7qSocketHostToNet32(uint32_t v) {
  // Reverses the four bytes: 0x0A000001 becomes 0x0100000A. Applying it twice restores the value,
  // which is why the opposite direction below can call the same function. These helpers swap for
  // every image, whatever OldPortOrder says.
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
N7Q_APPCALL uint32_t n7qSocketNetToHost32(uint32_t v) { return n7qSocketHostToNet32(v); }
N7Q_APPCALL uint16_t n7qSocketHostToNet16(uint16_t v) { return Swap16(v); }
N7Q_APPCALL uint16_t n7qSocketNetToHost16(uint16_t v) { return Swap16(v); }

N7Q_APPCALL char* n7qSocketFormatAddress(uint32_t address, char* buffer, int32_t length) {
  if (!buffer || length <= 0) {
    Fail(kSocketErrBadArgument, kErrorLevelRejected);
    return nullptr;
  }
  return HostSocketFormatAddress(address, buffer, length);
}

N7Q_APPCALL char* n7qSocketAddressToText(SocketAddress* address) {
  if (!address) {
    Fail(kSocketErrBadArgument, kErrorLevelRejected);
    return nullptr;
  }
  return SocketAddressFormat(address);
}

// ---- Sockets

N7Q_APPCALL uint32_t n7qSocketCreate(int32_t type, int32_t kind) {
  if (!Started()) {
    Fail(kErrorNotStarted, kErrorLevelRejected);
    return 0;
  }
  // Only type is checked here; kind goes to the back end as given.
  if (type < 0 || type > 1) {
    Fail(kSocketErrBadArgument, kErrorLevelRejected);
    return 0;
  }
  // A full table is refused before the back end is asked to open anything, with the same error
  // SocketRecordClaim would set.
  if (CountInUse() == kSocketCount) {
    Fail(kSocketErrTooMany, kErrorLevelRejected);
    return 0;
  }
  SocketRecord* record = HostSocketOpen(type, kind);
  return record ? HandleOf(record) : 0;
}

N7Q_APPCALL int32_t n7qSocketBind(uint32_t socket, const SocketAddress* address, int32_t reuse) {
  SocketRecord* record = Checked(socket);
  if (!record) return 1;
  SocketAddress any;
  MemZero(&any, sizeof any);
  SocketAddress copy = address ? AddressIn(address) : any;
  return HostSocketBind(record, &copy, reuse);
}

N7Q_APPCALL int32_t n7qSocketListen(uint32_t socket, int32_t backlog) {
  SocketRecord* record = Checked(socket);
  if (!record) return 1;
  return HostSocketListen(record, backlog);
}

N7Q_APPCALL int32_t n7qSocketConnect(uint32_t socket, const SocketAddress* address, AppFunction callback,
                                     uintptr_t user) {
  SocketRecord* record = Checked(socket);
  if (!record) return 1;
  if (!address) return Fail(kSocketErrBadArgument, kErrorLevelRejected);
  if (callback) {
    {
      InternalCallScope internal;
      // The same callback is taken off this socket first, so repeating a connect does not add it a
      // second time.
      CallbackUnregister(kErrSocket, kSocketEventLimit, kSocketEventConnect, callback, socket);
    }
    // Registered before the connect starts, so that a result posted during it finds the callback.
    // If registering fails, the back end is not called.
    if (CallbackRegisterForOwner(kErrSocket, kSocketEventLimit, kSocketEventConnect, callback, user, 1, socket))
      return 1;
  }
  SocketAddress copy = AddressIn(address);
  return HostSocketConnect(record, &copy);
}

N7Q_APPCALL uint32_t n7qSocketAccept(uint32_t socket, SocketAddress* address, AppFunction callback,
                                     uintptr_t user) {
  SocketRecord* record = Checked(socket);
  if (!record) return 0;
  if (CountInUse() == kSocketCount) {
    Fail(kSocketErrTooMany, kErrorLevelRejected);
    return 0;
  }
  if (callback) {
    InternalCallScope internal;
    // Drops the registration of an earlier accept that found no connection; it is made again below
    // only if this call finds none either.
    CallbackUnregister(kErrSocket, kSocketEventLimit, kSocketEventAccept, callback, socket);
  }
  SocketAddress peer;
  // The back end works on a copy, and the application's address is written only when a connection
  // was accepted.
  if (address) peer = *address;
  SocketRecord* accepted = HostSocketAccept(record, address ? &peer : nullptr);
  if (accepted) {
    if (address) AddressOut(address, &peer);
    return HandleOf(accepted);
  }
  // No connection was returned: the callback is registered for the accept event and the caller
  // gets 0, the value that also stands for an error.
  if (callback)
    CallbackRegisterForOwner(kErrSocket, kSocketEventLimit, kSocketEventAccept, callback, user, 1, socket);
  return 0;
}

N7Q_APPCALL int32_t n7qSocketClose(uint32_t socket) {
  SocketRecord* record = Checked(socket);
  if (!record) return 1;
  // Removed before the close, because the slot can be claimed again afterwards under the same
  // handle, and old callbacks would then belong to the new socket.
  CallbackRemoveByOwner(kErrSocket, socket);
  return HostSocketClose(record);
}

namespace {

int32_t SetWatch(uint32_t socket, int32_t event, AppFunction callback, uintptr_t user) {
  SocketRecord* record = Checked(socket);
  if (!record) return 1;
  CallbackSetSocket(socket, event, callback, user);
  // A null callback ends the watch: the back end gets 1 for "cleared", and 0 when there is a
  // callback to serve.
  int cleared = callback ? 0 : 1;
  return event == kSocketEventReadable ? HostSocketWatchReadable(record, cleared)
                                       : HostSocketWatchWritable(record, cleared);
}

}  // namespace

N7Q_APPCALL int32_t n7qSocketSetReadableCallback(uint32_t socket, AppFunction callback, uintptr_t user) {
  return SetWatch(socket, kSocketEventReadable, callback, user);
}

N7Q_APPCALL int32_t n7qSocketSetWritableCallback(uint32_t socket, AppFunction callback, uintptr_t user) {
  return SetWatch(socket, kSocketEventWritable, callback, user);
}

N7Q_APPCALL int32_t n7qSocketRecv(uint32_t socket, void* buffer, int32_t length, int32_t flags) {
  SocketRecord* record = Checked(socket);
  if (!record) return -1;
  // A length of 0 is allowed, but a null buffer is refused even then. Failures return -1, since 0
  // can be a valid count.
  if (!buffer || length < 0) {
    Fail(kSocketErrBadArgument, kErrorLevelRejected);
    return -1;
  }
  return HostSocketRecv(record, buffer, length, flags);
}

N7Q_APPCALL int32_t n7qSocketSend(uint32_t socket, const void* data, int32_t length, int32_t flags) {
  SocketRecord* record = Checked(socket);
  if (!record) return -1;
  if (!data || length < 0) {
    Fail(kSocketErrBadArgument, kErrorLevelRejected);
    return -1;
  }
  return HostSocketSend(record, data, length, flags);
}

N7Q_APPCALL int32_t n7qSocketRecvFrom(uint32_t socket, void* buffer, int32_t length, int32_t flags,
                                      SocketAddress* address) {
  SocketRecord* record = Checked(socket);
  if (!record) return -1;
  if (!buffer || length < 0) {
    Fail(kSocketErrBadArgument, kErrorLevelRejected);
    return -1;
  }
  // Comes after the argument checks, so a call with bad arguments does not bring the network up.
  if (NetworkStillConnecting()) return -1;
  SocketAddress from;
  if (address) from = *address;
  int32_t count = HostSocketRecvFrom(record, buffer, length, flags, address ? &from : nullptr);
  // A count of 0 is a success too, as a datagram can be empty, so the sender's address is still
  // handed over.
  if (count >= 0 && address) AddressOut(address, &from);
  return count;
}

N7Q_APPCALL int32_t n7qSocketSendTo(uint32_t socket, const void* data, int32_t length, int32_t flags,
                                    const SocketAddress* address) {
  SocketRecord* record = Checked(socket);
  if (!record) return -1;
  // The address is required here, while n7qSocketRecvFrom accepts a null one.
  if (!data || length < 0 || !address) {
    Fail(kSocketErrBadArgument, kErrorLevelRejected);
    return -1;
  }
  if (NetworkStillConnecting()) return -1;
  SocketAddress copy = AddressIn(address);
  return HostSocketSendTo(record, data, length, flags, &copy);
}

namespace {

int32_t GetName(uint32_t socket, SocketAddress* address, int peer) {
  SocketRecord* record = Checked(socket);
  if (!record) return 1;
  if (!address) return Fail(kSocketErrBadArgument, kErrorLevelRejected);
  SocketAddress filled = *address;
  int32_t result = peer ? HostSocketGetPeerName(record, &filled) : HostSocketGetLocalName(record, &filled);
  // On failure the application's address keeps its old content, since the back end filled only the
  // copy.
  if (result == 0) AddressOut(address, &filled);
  return result;
}

}  // namespace

N7Q_APPCALL int32_t n7qSocketGetLocalName(uint32_t socket, SocketAddress* address) {
  return GetName(socket, address, 0);
}

N7Q_APPCALL int32_t n7qSocketGetPeerName(uint32_t socket, SocketAddress* address) {
  return GetName(socket, address, 1);
}

// ---- Lookups

N7Q_APPCALL int32_t n7qSocketLookupHost(const char* name, SocketAddress* address, AppFunction callback,
                                        uintptr_t user) {
  if (!Started()) return Fail(kErrorNotStarted, kErrorLevelRejected);
  // A registered lookup callback marks a lookup under way. This is tested before the arguments, so
  // a second call gets kSocketErrAlready even if its arguments are bad too.
  if (CallbackIsRegistered(kErrSocket, kSocketEventLookup, 0))
    return Fail(kSocketErrAlready, kErrorLevelRejected);
  if (!name || !address) return Fail(kSocketErrBadArgument, kErrorLevelRejected);
  // Cleared only once the checks have passed; a lookup that fails to start leaves the address
  // zeroed.
  MemZero(address, sizeof(SocketAddress));
  // A name is looked up over the device's data connection: it is brought up now (the
  // lookup's thread waits for it).
  HostNetworkEnsure(0);
  // Registered before the resolver starts, as its thread may finish at once.
  if (callback && CallbackRegisterSocket(kSocketEventLookup, callback, user)) return 1;
  if (HostResolverStart(name, address, reinterpret_cast<const void*>(callback),
                        reinterpret_cast<void*>(user)) == 0)
    return 0;
  // The lookup did not start, so its registration is undone; left in place, it would make the next
  // lookup fail with kSocketErrAlready.
  if (callback) {
    InternalCallScope internal;
    CallbackUnregisterSocket(kSocketEventLookup, callback);
  }
  return 1;
}

N7Q_APPCALL void n7qSocketLookupHostCancel() {
  if (!Started()) {
    Fail(kErrorNotStarted, kErrorLevelRejected);
    return;
  }
  {
    InternalCallScope internal;
    // Uses owner 0, the one n7qSocketLookupHost tests, so that a new lookup can be started after
    // the cancel.
    CallbackUnregister(kErrSocket, kSocketEventLimit, kSocketEventLookup, nullptr, 0);
  }
  HostResolverCancel();
}

// ---- Properties

N7Q_APPCALL int32_t n7qSocketGetInt(int32_t property) {
  if (!Started()) {
    Fail(kErrorNotStarted, kErrorLevelRejected);
    return -1;
  }
  // Property 0, the size of the socket table, is answered here; all other numbers go to the host's
  // network properties.
  if (property == kSocketPropertyCount) return kSocketCount;
  return HostNetworkGetInt(property);
}

N7Q_APPCALL const char* n7qSocketGetString(int32_t property) {
  if (!Started()) {
    Fail(kErrorNotStarted, kErrorLevelRejected);
    return "";
  }
  return HostSocketGetString(property);
}

// ---- The options extension: no started check (the handle check fails for every handle
// while the module is off, its table being empty).

namespace {

bool OptionArgumentsBad(int32_t option, const void* value, int32_t length) {
  return !value || length == 0 || option > kSocketOptDropMembership;
}

}  // namespace

N7Q_APPCALL int32_t n7qSocketSetOpt(uint32_t socket, int32_t option, const void* value, int32_t length) {
  SocketRecord* record = RecordOf(socket);
  if (!record) return 1;
  if (OptionArgumentsBad(option, value, length)) return Fail(kSocketErrBadArgument, kErrorLevelRejected);
  return HostSocketSetOption(record, option, value, length);
}

N7Q_APPCALL int32_t n7qSocketGetOpt(uint32_t socket, int32_t option, void* value, int32_t* length) {
  SocketRecord* record = RecordOf(socket);
  if (!record) return 1;
  // The null test of length must stay first: *length is read only when it passes.
  if (!length || OptionArgumentsBad(option, value, *length))
    return Fail(kSocketErrBadArgument, kErrorLevelRejected);
  return HostSocketGetOption(record, option, value, length);
}

// The order of the entries is the table index callers rely on, 0 to set and 1 to get, so new
// entries belong at the end.
#define N7Q_SOCKET_OPT_EXT_ENTRIES(X) X(n7qSocketSetOpt, 0) X(n7qSocketGetOpt, 0)
N7Q_EXT_TABLE(kSocketOptExtTable, N7Q_SOCKET_OPT_EXT_ENTRIES);

void SocketPoll(int64_t) { HostSocketPoll(); }
