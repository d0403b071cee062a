// The socket poll of every host: once per yield step it delivers a finished name lookup,
// tries unfinished connects again, asks the host which sockets are ready and posts that to
// the Socket module. Handlers run while events are posted (the poll is a dispatch point) and
// may close or open sockets, so the poll works on lists of its own from which a close clears
// its record.
#include "socket_poll.h"

#include "host/host_socket.h"
#include "host/host_upcalls.h"
#include "socket_resolver.h"

namespace {

struct ActiveList {
  SocketRecord* records[kSocketCount];  // creation order
  int32_t count;
  SocketRecord** pollList;  // the running poll's own list, NULL between polls
  int32_t pollCount;
};

ActiveList active;

void Publish(SocketRecord** list, int32_t count) {
  active.pollList = list;
  active.pollCount = count;
}

void DeliverFinishedLookup() {
  uint32_t ipv4 = 0;
  SocketAddress* result = nullptr;
  if (!ResolverTakeFinished(&ipv4, &result)) return;
  if (result) result->ipv4 = ipv4;
  HostResolverComplete(result, 1);
}

}  // namespace

void SocketActiveAppend(SocketRecord* record) {
  if (active.count < kSocketCount) active.records[active.count++] = record;
}

int SocketActiveRemove(SocketRecord* record) {
  for (int i = 0; i < active.pollCount; ++i)
    if (active.pollList[i] == record) active.pollList[i] = nullptr;
  for (int i = 0; i < active.count; ++i) {
    if (active.records[i] != record) continue;
    for (int j = i + 1; j < active.count; ++j) active.records[j - 1] = active.records[j];
    active.records[--active.count] = nullptr;
    return 0;
  }
  return 1;
}

void SocketPollRun(const SocketPollHost& host) {
  if (!SocketModuleStarted()) {
    SetError(kErrSocket, kSocketErrNotStarted, kErrorLevelRejected);
    return;
  }
  DeliverFinishedLookup();

  SocketRecord* list[kSocketCount];
  int32_t count = active.count;
  for (int i = 0; i < count; ++i) list[i] = active.records[i];
  Publish(list, count);
  for (int i = 0; i < count; ++i) {
    SocketRecord* record = list[i];
    // A connect is tried again until its result was posted, once.
    if (record && !record->connectReported &&
        (record->connectPending || SocketHasCallback(record, kSocketEventConnect)))
      HostSocketConnectAttempt(record, 0);
  }
  // Only once every connect handler has run is the interest taken: a handler may close a
  // socket whose turn came before its own, and a closed socket must not reach the system,
  // whose number may already be another socket's.
  SocketRecord* kept[kSocketCount];
  int interest[kSocketCount];
  int keptCount = 0;
  for (int i = 0; i < count; ++i) {
    SocketRecord* record = list[i];
    if (!record) continue;
    int want = 0;
    if (record->acceptArmed || SocketHasCallback(record, kSocketEventReadable)) want |= kSocketPollRead;
    if (SocketHasCallback(record, kSocketEventWritable)) want |= kSocketPollWrite;
    if (!want) continue;
    kept[keptCount] = record;
    interest[keptCount] = want;
    ++keptCount;
  }
  Publish(nullptr, 0);
  if (keptCount == 0 || host.ready(kept, interest, keptCount) != 0) return;

  // Per socket: writable first, then (unless a handler closed it) accept, then readable.
  Publish(kept, keptCount);
  for (int i = 0; i < keptCount; ++i) {
    SocketRecord* record = kept[i];
    if (!record) continue;
    if (interest[i] & kSocketPollWrite) SocketPostWritable(record);
    if (!kept[i] || !(interest[i] & kSocketPollRead)) continue;
    if (record->acceptArmed) {
      record->acceptArmed = 0;
      SocketPostAccept(record);
      if (!kept[i]) continue;
    }
    SocketPostReadable(record);
  }
  Publish(nullptr, 0);
}
