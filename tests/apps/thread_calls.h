/* The n7qThread extension as an application reaches it: n7qExtGet copies its 18 entries. */
#ifndef THREAD_CALLS_H
#define THREAD_CALLS_H

#include "sdk/n7q_app.h"

/* An application fills a ThreadExtTable through n7qExtGet, then makes threads, locks and
   semaphores by calling its members. */
typedef int (*ThreadEntryFunction)(uintptr_t user);

/* The members' order is the layout: an entry moved or inserted here sends later calls to the wrong
   function. Eighteen 4-byte pointers make the 72 bytes that threads.c asks for. */
typedef struct {
  int (*reserved)(void);
  int32_t (*getError)(void);
  int32_t (*getCount)(void);
  int32_t (*create)(ThreadEntryFunction entry, uintptr_t user, void (*exitCallback)(void), int32_t stackSize,
                    void* stack);
  int32_t (*getCurrent)(void);
  void (*exit)(uint32_t value);
  int (*detach)(int32_t id);
  int (*join)(int32_t id, uint32_t* exitValue);
  int (*cancel)(int32_t id);
  int32_t (*lockCreate)(void);
  int (*lockDestroy)(int32_t id);
  int (*lockAcquire)(int32_t id, int32_t ms);
  int (*lockRelease)(int32_t id);
  int32_t (*semCreate)(int32_t initialCount);
  int (*semDestroy)(int32_t id);
  int (*semWait)(int32_t id, int32_t ms);
  int (*semPost)(int32_t id);
  int (*semGetValue)(int32_t id, int32_t* count);
} ThreadExtTable;

#endif
