// The echo of debug output to a descriptor: what a debugger attached to the device would show,
// so that a run of the program outside the tests can be read.

#include <pthread.h>
#include <unistd.h>

#include <string>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Converts UTF-16 text to UTF-8 and writes it to a file descriptor. The descriptor sits in one
// global that starts at -1, which means no echo; DebugEchoWrite copies it under the lock and
// passes it to TextEchoWrite, which also takes a descriptor directly. A partial write goes on from
// where it stopped, and a failed one drops the rest of the text.
struct EchoState {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  int fd = -1;
};
EchoState echo;

void Put(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

void DebugEchoWrite(const WCHAR* text, size_t length) {
  pthread_mutex_lock(&echo.lock);
  int fd = echo.fd;
  // The lock is released before the write, so a slow descriptor does not hold up WinceDebugEcho.
  pthread_mutex_unlock(&echo.lock);
  TextEchoWrite(fd, text, length);
}

void TextEchoWrite(int fd, const WCHAR* text, size_t length) {
  if (fd < 0) return;
  std::string bytes;
  for (size_t i = 0; i < length; ++i) {
    uint32_t u = text[i];
    bool high = u >= 0xD800 && u < 0xDC00, low = u >= 0xDC00 && u < 0xE000;
    if (high && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // U+1F600 arrives as 0xD83D 0xDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++i
      // consumes the second half, so the loop does not see it again as a lone one.
      Put(&bytes, 0x10000 + ((u - 0xD800) << 10) + (text[++i] - 0xDC00u));
    } else {
      Put(&bytes, high || low ? 0xFFFD : u);  // a lone half has no character
    }
  }
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void WinceDebugEcho(int fd) {
  pthread_mutex_lock(&echo.lock);
  echo.fd = fd;
  pthread_mutex_unlock(&echo.lock);
}

void DebugEchoReset() { WinceDebugEcho(-1); }

int DebugEchoFd() { return __atomic_load_n(&echo.fd, __ATOMIC_RELAXED); }

}  // namespace wce
