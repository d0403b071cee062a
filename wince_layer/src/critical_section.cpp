// Critical sections over recursive pthread mutexes (not the layer lock: code inside a
// critical section may call the layer).

#include <pthread.h>

#include "layer_internal.h"

namespace wce {

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_t* lock = new pthread_mutex_t;
  pthread_mutex_init(lock, &attributes);
  pthread_mutexattr_destroy(&attributes);
  *section = CRITICAL_SECTION{0, nullptr, lock, 0, 0};
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  pthread_mutex_t* lock = static_cast<pthread_mutex_t*>(section->hCrit);
  if (lock == nullptr) return;
  pthread_mutex_destroy(lock);
  delete lock;
  section->hCrit = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
  pthread_mutex_lock(static_cast<pthread_mutex_t*>(section->hCrit));
  ++section->LockCount;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
  --section->LockCount;
  pthread_mutex_unlock(static_cast<pthread_mutex_t*>(section->hCrit));
}

}  // namespace wce
