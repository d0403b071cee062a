// Pointer module: five button states, the pointer position in application-surface
// coordinates and Pointer events (device 6). PointerMotion and PointerButton are up-calls
// of the host layer (host/host_upcalls.h).
#pragma once

#include <stdint.h>

#include "n7q_abi.h"

enum : int32_t { kPointerEventButton = 0, kPointerEventMotion = 1, kPointerEventCount = 4 };
enum : int { kPointerButtons = 5 };

struct PointerButtonEventData {
  int32_t button;
  int32_t down;
  int32_t x, y;
};
struct PointerMotionEventData {
  int32_t x, y;
};

int PointerInit();
void PointerTerminate();

N7Q_APPCALL int n7qPointerGetInt(int property);
N7Q_APPCALL int n7qPointerGetState(int button);
N7Q_APPCALL int n7qPointerGetTouchState(int touchId);
N7Q_APPCALL int n7qPointerGetTouchX(int touchId);
N7Q_APPCALL int n7qPointerGetTouchY(int touchId);
N7Q_APPCALL int n7qPointerGetX();
N7Q_APPCALL int n7qPointerGetY();
N7Q_APPCALL int n7qPointerSetInt(int property, int value);
N7Q_APPCALL int n7qPointerUpdate();
