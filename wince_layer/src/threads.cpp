// Threads over pthreads, and the record every thread that calls the layer gets: its id and
// its message queue. A thread's end abandons its mutexes, destroys its windows and fails the
// messages sent to it. A pthread cannot be ended from outside safely, so TerminateThread ends
// its thread at the thread's next wait inside the layer, where it stays parked for good.
// Each thread's stack has a reserve below it that is never accessible (exceptions.cpp names
// a fault there as the stack's overflow).

#include <pthread.h>

#include "layer_internal.h"

namespace wce {
namespace {

struct ThreadData {
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
  DWORD id;
  bool suspended;
  bool ended;
  DWORD exit_code;
  int priority;
  bool terminated;  // TerminateThread asked it to end with terminate_code
  DWORD terminate_code;
};

struct ThreadState {
  std::vector<ThreadRecord*> records;
  DWORD next_id = 0x1000;
  int running = 0;  // threads CreateThread started that have not ended
};
ThreadState threads;

void FreeThread(void* d) { delete static_cast<ThreadData*>(d); }

void ThreadGone(ThreadRecord* t);

// Tears the record down when its thread ends, whoever started the thread.
struct ThreadGuard {
  ThreadRecord* record = nullptr;
  ~ThreadGuard() {
    if (record == nullptr) return;
    LayerLock();
    ThreadGone(record);
    LayerUnlock();
  }
};
thread_local ThreadGuard self_guard;
// The thread object of a thread CreateThread started, on that thread.
thread_local Object* self_object = nullptr;

pthread_mutex_t park_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t park_never = PTHREAD_COND_INITIALIZER;

void ThreadGone(ThreadRecord* t) {
  t->ended = true;
  MutexesAbandon(t->id);
  WindowsOfThreadGone(t->id);
  QueueThreadGone(t);
  for (size_t i = 0; i < threads.records.size(); ++i) {
    if (threads.records[i] == t) threads.records.erase(threads.records.begin() + static_cast<long>(i));
  }
  delete t;
  self_guard.record = nullptr;
  this_thread_record = nullptr;
  LayerChanged();
}

void* ThreadMain(void* arg) {
  Object* o = static_cast<Object*>(arg);
  ThreadData* d = static_cast<ThreadData*>(o->data);
  LayerLock();
  ThreadRecord* self = ThisThread();
  // The id CreateThread answered is the id this thread has.
  self->id = d->id;
  self_object = o;
  while (d->suspended) LayerWait(kForever);
  LayerUnlock();
  ExceptionStackGive();
  DWORD code = d->start(d->parameter);
  ExceptionStackTake();
  LayerLock();
  self_object = nullptr;
  ThreadGone(self);
  ThreadObjectEnded(o, code);
  --threads.running;
  LayerChanged();
  LayerUnlock();
  return nullptr;
}

}  // namespace

__thread ThreadRecord* this_thread_record = nullptr;

ThreadRecord* ThisThreadMake() {
  if (self_guard.record == nullptr) {
    ThreadRecord* t = new ThreadRecord{};
    // The stack the thread began on: code it runs on a stack of its own making (a fibre) is
    // told apart by where its calls come from.
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* low = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &low, &size) == 0) {
        t->stack_low = reinterpret_cast<uintptr_t>(low);
        t->stack_high = t->stack_low + size;
      }
      pthread_attr_destroy(&attr);
    }
    t->id = threads.next_id;
    threads.next_id += 4;
    threads.records.push_back(t);
    self_guard.record = t;
  }
  this_thread_record = self_guard.record;
  return self_guard.record;
}

void ThreadEndIfTerminated() {
  Object* o = self_object;
  if (o == nullptr || !static_cast<ThreadData*>(o->data)->terminated) return;
  DWORD code = static_cast<ThreadData*>(o->data)->terminate_code;
  ThreadRecord* self = self_guard.record;
  if (self != nullptr) {
    for (Object* w : self->waiting) {
      --w->waiters;
      ObjectRelease(w);
    }
    self->waiting.clear();
    ThreadGone(self);
  }
  self_object = nullptr;
  ThreadObjectEnded(o, code);
  --threads.running;
  LayerChanged();
  LayerUnlock();
  pthread_mutex_lock(&park_lock);
  for (;;) pthread_cond_wait(&park_never, &park_lock);
}

ThreadRecord* ThisThreadIfAny() { return self_guard.record; }

ThreadRecord* ThreadById(DWORD id) {
  for (ThreadRecord* t : threads.records) {
    if (t->id == id) return t;
  }
  return nullptr;
}

std::vector<ThreadRecord*>& ThreadRecords() { return threads.records; }

bool ThreadObjectSignalled(Object* object) { return static_cast<ThreadData*>(object->data)->ended; }

void ThreadObjectEnded(Object* object, DWORD code) {
  ThreadData* d = static_cast<ThreadData*>(object->data);
  d->ended = true;
  d->exit_code = code;
  object->busy = false;
  ObjectRelease(object);
}

// The layer's threads must have ended before a reset: their objects go with it.
bool ThreadsRunning() { return threads.running > 0; }

HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, DWORD stack_size,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    DWORD* thread_id) {
  if (CallFails("CreateThread", {stack_size, flags})) return nullptr;
  if (start == nullptr || (flags & ~DWORD{CREATE_SUSPENDED}) != 0) {
    return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  }
  LayerLock();
  DWORD id = threads.next_id;
  threads.next_id += 4;
  ThreadData* d = new ThreadData{start, parameter, id, (flags & CREATE_SUSPENDED) != 0, false, STILL_ACTIVE,
                                 THREAD_PRIORITY_NORMAL, false, 0};
  Object* o = ObjectMake(Kind::Thread, d, FreeThread);
  HANDLE h = HandleOpen(o);
  if (h == nullptr) {
    ObjectRelease(o);
    LayerUnlock();
    return SetLastError(ERROR_TOO_MANY_OPEN_FILES), nullptr;
  }
  o->busy = true;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stack_size >= 16384) pthread_attr_setstacksize(&attr, stack_size);
  // The stack's reserve: room below it that is never accessible, so that running off it
  // faults there however far one frame reaches.
  pthread_attr_setguardsize(&attr, kThreadStackReserve);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, ThreadMain, o);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    o->busy = false;
    HandleClose(h, Kind::Thread);
    LayerUnlock();
    return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  }
  ++threads.running;
  LayerUnlock();
  if (thread_id != nullptr) *thread_id = id;
  return h;
}

DWORD ResumeThread(HANDLE thread) {
  if (CallFails("ResumeThread", {Arg(thread)})) return 0xFFFFFFFFu;
  LayerLock();
  Object* o = HandleObject(thread, Kind::Thread);
  DWORD before = 0xFFFFFFFFu;
  if (o != nullptr) {
    ThreadData* d = static_cast<ThreadData*>(o->data);
    before = d->suspended ? 1 : 0;
    d->suspended = false;
    LayerChanged();
  }
  LayerUnlock();
  if (o == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return before;
}

BOOL TerminateThread(HANDLE thread, DWORD exit_code) {
  if (CallFails("TerminateThread", {Arg(thread), exit_code})) return FALSE;
  LayerLock();
  Object* o = HandleObject(thread, Kind::Thread);
  if (o == nullptr) return LayerUnlock(), SetLastError(ERROR_INVALID_HANDLE), FALSE;
  ThreadData* d = static_cast<ThreadData*>(o->data);
  if (!d->ended && !d->terminated) {
    d->terminated = true;
    d->terminate_code = exit_code;
    LayerChanged();
  }
  // A thread that terminates itself ends at once.
  if (o == self_object) ThreadEndIfTerminated();
  LayerUnlock();
  return TRUE;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* code) {
  if (CallFails("GetExitCodeThread", {Arg(thread)})) return FALSE;
  LayerLock();
  Object* o = HandleObject(thread, Kind::Thread);
  if (o != nullptr && code != nullptr) *code = static_cast<ThreadData*>(o->data)->exit_code;
  LayerUnlock();
  if (o == nullptr || code == nullptr) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  return TRUE;
}

DWORD GetCurrentThreadId() {
  LayerLock();
  DWORD id = ThisThread()->id;
  LayerUnlock();
  return id;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (CallFails("SetThreadPriority", {Arg(thread), static_cast<uint32_t>(priority)})) return FALSE;
  if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
    return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  }
  LayerLock();
  Object* o = HandleObject(thread, Kind::Thread);
  if (o != nullptr) static_cast<ThreadData*>(o->data)->priority = priority;
  LayerUnlock();
  if (o == nullptr) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  if (CallFails("GetThreadPriority", {Arg(thread)})) return THREAD_PRIORITY_ERROR_RETURN;
  LayerLock();
  Object* o = HandleObject(thread, Kind::Thread);
  int priority = o != nullptr ? static_cast<ThreadData*>(o->data)->priority : THREAD_PRIORITY_ERROR_RETURN;
  LayerUnlock();
  if (o == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return priority;
}

}  // namespace wce
