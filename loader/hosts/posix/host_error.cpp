// The error roles over plain POSIX, shared by the Linux hosts: the console prompt.
#include "host/host_error.h"

#include <errno.h>
#include <unistd.h>

#include "clib/strings.h"
#include "host/host_crash.h"
#include "host/host_upcalls.h"

namespace {

// The crash path's writer serves the prompt too: every byte, retried when interrupted.
void WriteAll(int fd, const char* text) { HostCrashWrite(fd, text, StrLen(text)); }

// One byte, or -1 at the end of the input or on an error.
int ReadByte(int fd) {
  for (;;) {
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
    do {
      rest = ReadByte(in);
    } while (rest >= 0 && rest != '\n');
    switch (c) {
      case 'Y': case 'y': return 0;
      case 'I': case 'i': return 2;
      case 'N': case 'n': return 1;
      default:
        if (rest < 0) return 0;
        break;
    }
  }
}

int HostErrorPrompt(int choiceSet, const char* text) {
  return ConsolePrompt(0, 1, choiceSet, text, DebugModuleStarted());
}
