// Feeds arbitrary bytes to the configuration text reader as one stream and reads back the
// settings it stored. The first byte picks the device facts, so conditions go both ways.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "config/config.h"
#include "config/wqt_parser.h"
#include "../support/thread_state_fixture.h"

namespace {

const uint8_t* input;
size_t input_size, input_pos;
int32_t width, height;
uint32_t version;
const char* id_text;

N7Q_APPCALL int32_t Eof(uint32_t) { return input_pos >= input_size ? 1 : 0; }
N7Q_APPCALL int32_t GetChar(uint32_t) { return input_pos < input_size ? input[input_pos++] : -1; }
int32_t Width() { return width; }
int32_t Height() { return height; }
int32_t Quantise(int32_t n) { return n > 4096 ? n : (n + 15) / 16 * 16; }
uint32_t Version() { return version; }
const char* IdText() { return id_text; }

const WqtServices kServices = {.fileEof = Eof,
                               .fileGetChar = GetChar,
                               .surfaceWidth = Width,
                               .surfaceHeight = Height,
                               .quantiseDimension = Quantise,
                               .deviceVersion = Version,
                               .deviceIdText = IdText};

// The thread record lives as long as the program; a leak check at exit finds it freed.
void TearDown() { n7q_test::DetachTestThread(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    n7q_test::AttachTestThread();
    atexit(TearDown);
    WqtSetServices(&kServices);
    ready = true;
  }
  uint8_t facts = size > 0 ? data[0] : 0;
  static const char* kOs[] = {"LINUX", "wince", "Linux", ""};
  static const char* kClass[] = {"Phone", "TABLET"};
  static const int32_t kSizes[][2] = {{240, 320}, {480, 320}, {1024, 768}, {2000, 2000}};
  width = kSizes[facts & 3][0];
  height = kSizes[facts & 3][1];
  version = (static_cast<uint32_t>(facts >> 4) << 16) | ((facts >> 2) & 3);
  id_text = (facts & 0x40) ? "abc" : nullptr;
  input = data;
  input_size = size;
  input_pos = size > 0 ? 1 : 0;
  if (ConfigInit() != 0) return 0;
  WqtLoad(1, kOs[(facts >> 2) & 3], kClass[(facts >> 6) & 1], static_cast<int32_t>(facts) - 100, "fuzz");
  // Every stored value is a terminated text within the pool; read each one back.
  ConfigStore* store = ConfigStoreGet();
  char out[256];
  int32_t number;
  for (uint32_t i = 0; i < store->entryCount; ++i) {
    if (store->entries[i].offset >= store->poolUsed) __builtin_trap();
    if (n7qConfigGetStringHash(store->entries[i].hash, out) != 0) __builtin_trap();
    n7qConfigGetIntHash(store->entries[i].hash, &number);
  }
  if (store->poolUsed > 0 && store->pool[store->poolUsed - 1] != 0) __builtin_trap();
  ConfigTerminate();
  return 0;
}
