// The per-yield socket poll every host builds (socket_poll.cpp): the active list of records in
// creation order, the delivery of a finished name lookup, the retry of unfinished connects and
// the dispatch of readiness to the Socket module. A host gives the one call that asks its
// system which records are ready; HostSocketPoll (socket/host_socket.cpp) runs the poll over it.
#pragma once

struct SocketRecord;

// Bits of a record's interest (asked) and readiness (answered).
enum SocketPollBits : int { kSocketPollRead = 1, kSocketPollWrite = 2 };

struct SocketPollHost {
  // Asks the system, without waiting, which of the count records (none NULL) are ready for
  // what interest[i] asks. 0 when one is: each interest[i] then holds what its record is ready
  // for, of the bits it asked. 1 when none is, or when the call failed (its error set).
  int (*ready)(SocketRecord* const* records, int* interest, int count);
};

// ---- Given by each host
extern const SocketPollHost kSocketPollHost;

// ---- Given to the hosts
// Appends an adopted record to the active list (a record beyond the table's size is not).
void SocketActiveAppend(SocketRecord* record);
// Takes a closing record out of the active list and out of a running poll's lists, so that
// the poll reports nothing more for it; 1 when it was not in the active list.
int SocketActiveRemove(SocketRecord* record);
// One poll step over the given readiness call (the host's own, or a test's).
void SocketPollRun(const SocketPollHost& host);
