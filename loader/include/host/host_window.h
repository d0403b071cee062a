// Window roles.
#pragma once

#include <stdint.h>

// Window title from the image name (NULL for none); asIs keeps the name unchanged.
void HostWindowSetCaption(const char* name, int asIs);
