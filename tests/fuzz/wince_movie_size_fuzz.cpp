// Feeds arbitrary bytes, as a movie file, to the reader of a movie's picture size (the box
// walk of an MP4 or 3GP file). It ends, reads nothing past the file, and a size it finds is a
// whole picture of at most 65535 pixels a side; the same bytes give the same answer.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "dshow_internal.h"

namespace {

bool SizeOf(const uint8_t* data, size_t size, wce::LONG* width, wce::LONG* height) {
  ::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f == nullptr) __builtin_trap();
  bool found = wce::MovieSizeRead(f, width, height);
  ::fclose(f);
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // fmemopen takes no empty buffer
  wce::LONG width = -1, height = -1;
  bool found = SizeOf(data, size, &width, &height);
  if (!found) {
    if (width != -1 || height != -1) __builtin_trap();
    return 0;
  }
  if (width <= 0 || width > 65535 || height <= 0 || height > 65535) __builtin_trap();
  wce::LONG again_width = -1, again_height = -1;
  if (!SizeOf(data, size, &again_width, &again_height) || again_width != width || again_height != height) __builtin_trap();
  return 0;
}
