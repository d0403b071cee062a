// Every event CreateEventW made that still exists, named or not, as a test reads it.
#pragma once

#include <string>

namespace wce {

struct WinceEventRow {
  std::u16string name;  // empty for an unnamed event
  bool manual_reset;
  bool signalled;
  int handles;  // open handles on it (a driver's own included)
  int waiters;  // threads now waiting on it
};
// In creation order.
int WinceEventCount();
WinceEventRow WinceEventAt(int index);
// The row of the event a handle names; false for a handle that is not an event's.
bool WinceEventOf(HANDLE event, WinceEventRow* row);

}  // namespace wce
