// Feeds arbitrary bytes to the reader of the dialog answers (WINCE_DIALOG_USER's file). The
// typed texts it takes are UTF-16 of valid UTF-8 (no unpaired surrogate comes from it), the
// buttons within a control id's range.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "wince_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<wce::WinceDialogAnswer> answers;
  std::string error;
  if (!wce::WinceDialogAnswersParse(text, "d.txt", &answers, &error)) {
    if (error.rfind("d.txt:", 0) != 0 || error.size() > 1024) __builtin_trap();
    return 0;
  }
  for (const wce::WinceDialogAnswer& a : answers) {
    if (a.press && (a.button < 0 || a.button > 65535)) __builtin_trap();
    for (size_t i = 0; i < a.text.size(); ++i) {
      char16_t u = a.text[i];
      if (u >= 0xD800 && u < 0xDC00 && (i + 1 >= a.text.size() || a.text[i + 1] < 0xDC00 || a.text[i + 1] >= 0xE000)) {
        __builtin_trap();
      }
      if (u >= 0xD800 && u < 0xDC00) ++i;
    }
  }
  return 0;
}
