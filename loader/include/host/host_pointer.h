// Pointer roles.
#pragma once

#include <stdint.h>

// Pointer property numbers (n7qPointerGetInt / n7qPointerSetInt) the host answers.
enum : int32_t { kPointerPropAvailable = 0, kPointerPropCursorHidden = 1 };

int HostPointerInit();

void HostPointerTerminate();

int HostPointerGetInt(int property);

int HostPointerSetInt(int property, int value);
