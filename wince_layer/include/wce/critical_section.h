// Critical sections: a lock of one process that needs no handle (so it outlives a reset of
// the handle table); recursive for its owner, as Windows CE's are.
#pragma once

namespace wce {

struct CRITICAL_SECTION {
  unsigned int LockCount;
  HANDLE OwnerThread;
  HANDLE hCrit;  // the layer's own lock behind it
  DWORD needtrap;
  DWORD dwContentions;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

}  // namespace wce
