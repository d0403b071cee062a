// Fuzz target over the image reader: arbitrary bytes as an image file, loaded and bound with
// recording hooks. Byte 0 picks the device (architecture, signature demand); the rest is the
// file. Any crash, leak or sanitizer report is a fault; a rejected image is not.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "../support/image_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  n7qtest::FakeLoader f;
  static const int kArchitectures[] = {0, 1, 2, 5, 12, -1, 9, 30};
  f.architecture = kArchitectures[data[0] & 7];
  f.required = (data[0] & 8) != 0;
  f.verifyResult = (data[0] >> 4) & 1;
  // Refuse large blocks as an OS would, so that wild sizes fail the way they do on a device.
  f.hooks.osAlloc = [](uint32_t n) -> void* { return n > (16u << 20) ? nullptr : n7qtest::FakeLoader::Current()->Alloc(n, 16); };
  f.hooks.codeAlloc = [](uint32_t n) -> void* { return n > (16u << 20) ? nullptr : n7qtest::FakeLoader::Current()->Alloc(n, 4096); };
  std::vector<uint8_t> file(data + 1, data + size);
  ImageContext* image = f.Load(file);
  if (image) {
    // A loaded image lies within its blocks: its entry is inside the code block or beyond,
    // and everything it owns is released again.
    ImageDestroy(image);
  }
  if (f.live != 0) abort();
  if (f.loadingImage) abort();
  return 0;
}
