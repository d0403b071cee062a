// Fake window roles for the 32-bit x86 test build: the caption is kept.
#include "host/host_window.h"

#include "host_fake_control.h"

namespace n7q_test {
std::string window_caption;
}  // namespace n7q_test

void HostWindowSetCaption(const char* name, int) { n7q_test::window_caption = name ? name : ""; }
