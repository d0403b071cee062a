// Window roles for the 32-bit x86 test build: there is no window, the caption is kept.
#include "host/host_surface.h"

#include <string>

namespace n7q_test {
std::string window_caption;
}

void HostWindowSetCaption(const char* name, int) { n7q_test::window_caption = name ? name : ""; }
