/* Extension calls of the extension test application. */
#ifndef EXT_CALLS_H
#define EXT_CALLS_H

#include "sdk/n7q_app.h"

int n7qExtGet(const char* name, void* table, uint32_t tableBytes);
int n7qExtGetHash(uint32_t id, void* table, uint32_t tableBytes);
int n7qExtGetError(void);

#endif
