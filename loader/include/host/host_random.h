// Random roles.
#pragma once

#include <stdint.h>

// 32 random bits; 0 when the source is unavailable.
uint32_t HostRandomWord();
