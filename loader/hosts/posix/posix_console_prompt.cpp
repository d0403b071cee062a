/*
 * Turns one typed line into the error reporter's 0, 1 or 2, using unbuffered read and write calls
 * that start again when a signal interrupts them.
 */
#include "posix_console_prompt.h"

#include <errno.h>
#include <unistd.h>

#include "clib/strings.h"
#include "host/host_platform.h"
#include "host/host_upcalls.h"

namespace {

void WriteAll(int fd, const char* text) {
  uint32_t n = StrLen(text);
  while (n > 0) {
    ssize_t w = write(fd, text, n);
    if (w < 0 && errno == EINTR) continue;
    // The rest of the text is dropped, and the prompt still goes on to read an answer.
    if (w <= 0) return;
    text += w;
    n -= static_cast<uint32_t>(w);
  }
}

// One byte, or -1 at the end of the input or on an error.
int ReadByte(int fd) {
  for (;;) {
    // Unsigned, so byte 0xFF comes back as 255 and not as the -1 that means end of input.
    unsigned char c;
    ssize_t r = read(fd, &c, 1);
    if (r == 1) return c;
    if (r < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace

int ConsolePrompt(int in, int out, int choiceSet, const char* text, int debugStarted) {
  WriteAll(out, text ? text : "");
  if (debugStarted) {
    WriteAll(out, "\n");
    return 0;
  }
  for (;;) {
    WriteAll(out, choiceSet == 2 ? "\nContinue? (Y/n/i) " : "\nContinue? (Y/n) ");
    int c = ReadByte(in);
    if (c < 0) return 0;
    if (c == '\n') return 0;
    int rest;
    // Only the first character counts: for "no" the 'o' and the line feed are consumed here, so
    // they can't answer a later prompt.
    do {
      rest = ReadByte(in);
    } while (rest >= 0 && rest != '\n');
    switch (c) {
      case 'Y': case 'y': return 0;
      case 'I': case 'i': return 2;
      case 'N': case 'n': return 1;
      default:
        // An unknown answer cut off by the end of input, such as "x" without a line feed,
        // continues at once instead of asking again.
        if (rest < 0) return 0;
        break;
    }
  }
}

int HostErrorPrompt(int choiceSet, const char* text) {
  return ConsolePrompt(0, 1, choiceSet, text, DebugModuleStarted());
}
