// Error roles of loader_wince: the error reporter's prompt as a message box.
#include "host/host_error.h"

#include <string.h>

#include "program/wince_entry.h"
#include "program/wince_text.h"

namespace {

enum : uint32_t { kPromptBytes = 1024 };

// The error prompt's box for each choice set: the line naming the buttons and the style.
struct PromptRow {
  const char* buttons;
  wce::UINT style;
};
const PromptRow kPromptRows[] = {
    {"\nOK-Continue", wce::MB_OK | wce::MB_ICONEXCLAMATION},
    {"\nOK-Continue   Cancel-Stop", wce::MB_OKCANCEL | wce::MB_ICONEXCLAMATION},
    {"\nAbort-Stop   Retry-Continue    Ignore-Ignore all", wce::MB_ABORTRETRYIGNORE | wce::MB_ICONEXCLAMATION},
};

int PromptAnswer(int choiceSet, int button) {
  switch (choiceSet) {
    case 0: return 0;
    case 1: return button == wce::IDOK ? 0 : 1;
    default: return button == wce::IDABORT ? 1 : button == wce::IDRETRY ? 0 : 2;
  }
}

// Appends up to limit bytes of text at out[used], never splitting a character's bytes.
uint32_t AppendCut(char* out, uint32_t used, const char* text, uint32_t limit) {
  uint32_t n = 0;
  while (text[n] && used + n < limit) ++n;
  if (text[n]) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  memcpy(out + used, text, n);
  out[used + n] = 0;
  return used + n;
}

}  // namespace

// A message box on the main window; the text and as much of its button line as fits in 1023
// bytes, as UTF-8.
int HostErrorPrompt(int choiceSet, const char* text) {
  if (choiceSet < 0 || choiceSet > 2) return 1;
  const PromptRow& row = kPromptRows[choiceSet];
  char message[kPromptBytes];
  uint32_t used = AppendCut(message, 0, text ? text : "", kPromptBytes - 1);
  AppendCut(message, used, row.buttons, kPromptBytes - 1);
  wce::WCHAR wide[kPromptBytes];
  if (Utf8ToUtf16(message, -1, wide, kPromptBytes) < 0) wide[kPromptBytes - 1] = 0;
  static const char kCaption[] = "Velmora v4.4.3 [269633]";
  wce::WCHAR caption[sizeof kCaption];
  wce::mbstowcs(caption, kCaption, sizeof kCaption);
  int button = wce::MessageBoxW(WinceEntryStateGet()->mainWindow, wide, caption, row.style);
  return PromptAnswer(choiceSet, button);
}
