// Thread priorities, Windows CE's eight levels (0 the highest) for SetThreadPriority.
#pragma once

namespace wce {

enum : int {
  THREAD_PRIORITY_TIME_CRITICAL = 0, THREAD_PRIORITY_HIGHEST = 1, THREAD_PRIORITY_ABOVE_NORMAL = 2,
  THREAD_PRIORITY_NORMAL = 3, THREAD_PRIORITY_BELOW_NORMAL = 4, THREAD_PRIORITY_LOWEST = 5,
  THREAD_PRIORITY_ABOVE_IDLE = 6, THREAD_PRIORITY_IDLE = 7,
  THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF,
};
// A thread of CreateThread; the level is kept (the layer's threads are not scheduled by it).
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);  // THREAD_PRIORITY_ERROR_RETURN for a bad handle

}  // namespace wce
