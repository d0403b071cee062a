// Callback registry and event queue: how modules raise application events, and the one way
// loader code calls an application function outside event dispatch.
#pragma once

#include <stdint.h>

#include "module_state.h"
#include "n7q_abi.h"

// An application function called with up to four words.
typedef int (N7Q_APPCALL *AppFunction)(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4);
// A completion called by the loader after the last handler: (device, event, data, owner,
// last result, completion value).
typedef void (*CallbackCompletion)(int32_t device, int32_t event, void* data, uint32_t owner, int lastResult,
                                   uintptr_t value);

enum : uint32_t { kCallbackEventOneShot = 2 };
enum { kCallbackEventHeaderSize = 24, kCallbackStateBlockId = kStateBlockCallbacks };

// The record with which every module raises an event. Its field order is part of the
// application interface.
struct CallbackEvent {
  void* data;
  int32_t dataLength;      // payload length of a queued copy; 0 in an event built to be posted
  uint32_t owner;          // matched against the registrations' owners
  CallbackCompletion completion;
  uintptr_t completionValue;
  uint32_t flags;          // kCallbackEventOneShot
  int32_t size;            // 24 + payload length
  int32_t device;
  int32_t event;
  uint32_t unused;
  int64_t timestamp;       // TimerElapsedMs
};

int CallbackInit();
void CallbackTerminate();

int CallbackRegister(int32_t device, int32_t limit, int32_t event, AppFunction callback, uintptr_t user,
                     uint8_t exclusive, uint32_t owner, uint8_t direct);
int CallbackRegisterForOwner(int32_t device, int32_t limit, int32_t event, AppFunction callback, uintptr_t user,
                             uint8_t exclusive, uint32_t owner);
int CallbackRegisterForDevice(int32_t device, int32_t limit, int32_t event, AppFunction callback, uintptr_t user,
                              uint8_t exclusive);
// device -1 = any, event -1 = all, callback NULL = any, owner 0 = any.
int CallbackUnregister(int32_t device, int32_t limit, int32_t event, AppFunction callback, uint32_t owner);
void CallbackSetSocket(uint32_t owner, int32_t event, AppFunction callback, uintptr_t user);
int CallbackRegisterSocket(int32_t event, AppFunction callback, uintptr_t user);
int CallbackUnregisterSocket(int32_t event, AppFunction callback);
void CallbackRemoveByOwner(int32_t device, uint32_t owner);
// Drops every registration (after each application run).
void CallbackRemoveAll();
int CallbackIsRegistered(int32_t device, int32_t event, uint32_t owner);

void CallbackEventInit(CallbackEvent* record, int32_t device, int32_t event);
int CallbackPost(int32_t device, int32_t event, void* data, int32_t dataLength, uint32_t owner, uint8_t oneShot,
                 CallbackCompletion completion, uintptr_t completionValue);
int CallbackPostRecord(CallbackEvent* record, int32_t payloadLength);
int CallbackSend(int32_t device, int32_t event, void* data, int32_t dataLength, int* resultOut, uint32_t owner,
                 uint8_t oneShot);
int CallbackDispatchRecord(CallbackEvent* record, int* resultOut);
void CallbackDrainQueue();
// 1 when events wait in the queue (read under the queue lock).
int CallbackQueuePending();

// Calls an application function through the call gate with the application lock released.
int CallbackInvoke(AppFunction function, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4);

// Application exports: (event, callback, user) and (event, callback).
N7Q_APPCALL int n7qDeviceRegister(int32_t event, AppFunction callback, uintptr_t user);
N7Q_APPCALL int n7qDeviceUnRegister(int32_t event, AppFunction callback);
N7Q_APPCALL int n7qSurfaceRegister(int32_t event, AppFunction callback, uintptr_t user);
N7Q_APPCALL int n7qSurfaceUnRegister(int32_t event, AppFunction callback);
N7Q_APPCALL int n7qAudioRegister(int32_t event, AppFunction callback, uintptr_t user);
N7Q_APPCALL int n7qAudioUnRegister(int32_t event, AppFunction callback);
N7Q_APPCALL int n7qDebugRegister(int32_t event, AppFunction callback, uintptr_t user);
N7Q_APPCALL int n7qDebugUnRegister(int32_t event, AppFunction callback);
N7Q_APPCALL int n7qVideoRegister(int32_t event, AppFunction callback, uintptr_t user);
N7Q_APPCALL int n7qVideoUnRegister(int32_t event, AppFunction callback);
N7Q_APPCALL int n7qKeyboardRegister(int32_t event, AppFunction callback, uintptr_t user);
N7Q_APPCALL int n7qKeyboardUnRegister(int32_t event, AppFunction callback);
N7Q_APPCALL int n7qPointerRegister(int32_t event, AppFunction callback, uintptr_t user);
N7Q_APPCALL int n7qPointerUnRegister(int32_t event, AppFunction callback);
N7Q_APPCALL int n7qGLRegister(int32_t event, AppFunction callback, uintptr_t user);
N7Q_APPCALL int n7qGLUnRegister(int32_t event, AppFunction callback);
