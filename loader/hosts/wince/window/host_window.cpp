// Window roles of loader_wince: the main window has no caption to set.
#include "host/host_window.h"

void HostWindowSetCaption(const char*, int) {}
