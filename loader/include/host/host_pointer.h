// Pointer roles.
#pragma once

#include <stdint.h>

int HostPointerInit();

void HostPointerTerminate();

int HostPointerGetInt(int property);

int HostPointerSetInt(int property, int value);
