// The device's data connection (host_network.cpp) as the socket back end uses it.
#pragma once

#include <stdint.h>

// Waits without limit until the data connection is connected or its attempt ended; at once
// when none is being made. Safe on any thread (the name lookup's waits here).
void CellularWaitConnected();
// The current connection's name as narrow text (at most size - 1 characters, terminated);
// the buffer is left alone when there is none.
void CellularConnectionName(char* buffer, uint32_t size);
