// Bodies of the services above whose concerns have not landed yet: each does nothing or
// answers "none", never success for work it did not do. The key polling and pointer gate
// flags are plain bytes already, as their owners keep them.
#include "wince_services.h"

namespace {

struct PendingState {
  uint8_t keyPolling;
  uint8_t pointerGate = 1;  // on at program start
};
PendingState pending;

}  // namespace


int KeyMessageHandle(int, int, int) { return 0; }
void DelayedKeysDrop(int) {}
void DelayedKeysDeliver(int64_t) {}
void KeyPollingOn() { pending.keyPolling = 1; }
void KeyPollingOff() { pending.keyPolling = 0; }
int KeyPollingIsOn() { return pending.keyPolling; }
int KeyStateByte(int) { return 0; }
int KeyboardProperty(int) { return 0; }
int KeyboardKind() { return 0; }

void PointerGateOn() { pending.pointerGate = 1; }
void PointerGateOff() { pending.pointerGate = 0; }
int PointerGateIsOn() { return pending.pointerGate; }
