// Feeds arbitrary bytes to the scripted user's reader as a scenario file's text (nothing
// runs). A step it refuses is named by the file and a line of the text.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "wince_control.h"

namespace {
bool Shot(const char*) { return true; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    wce::WinceScenarioShotHandler(Shot);  // so that shot steps are read too
    ready = true;
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (wce::WinceScenarioCheck(text, "s.txt", &error)) return 0;
  if (error.rfind("s.txt:", 0) != 0 || error.size() > 1024) __builtin_trap();
  size_t line = strtoul(error.c_str() + 6, nullptr, 10);
  size_t lines = 1;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  if (line < 1 || line > lines) __builtin_trap();
  return 0;
}
