// Debug roles of loader_linux: debug output to standard output, written whole.
#include "host/host_debug.h"

#include <unistd.h>

void HostDebugPrint(const char* text) {
  if (!text) return;
  size_t n = 0;
  while (text[n]) n++;
  while (n > 0) {
    ssize_t w = write(1, text, n);
    if (w <= 0) return;
    text += w;
    n -= (size_t)w;
  }
}
