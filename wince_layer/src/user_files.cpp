// The user's files of the device side: plain files of a bounded size only, read without
// waiting (a FIFO is refused, not opened for a writer that never comes), split into bounded
// lines.

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ce_paths.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// What a path that is no plain file names, for the message.
const char* FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "no plain file";
}

// The constant false lets a caller set the message and fail in one return statement; error must
// not be null.
bool Refuse(const std::string& path, const std::string& why, std::string* error) {
  *error = path + ": " + why;
  return false;
}

}  // namespace

// Opens first and then examines the descriptor, so the kind and size tested belong to the very
// file that is read. *text is written only on success; each failure sets *error and closes the
// descriptor if one was opened.
bool WinceUserFileRead(const std::string& path, size_t limit, std::string* text, std::string* error) {
  // Not blocking: opening a FIFO for reading would wait for its writer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Refuse(path, std::string("cannot be read (") + strerror(errno) + ")", error);
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    // close() may overwrite errno, so the reason is kept before it.
    int e = errno;
    close(fd);
    return Refuse(path, std::string("cannot be read (") + strerror(e) + ")", error);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return Refuse(path, std::string("is ") + FileKind(st.st_mode) + ", not a plain file", error);
  }
  std::string why = "is larger than " + std::to_string(limit) + " bytes";
  // Refuses a file already too large before the buffer is allocated; the test in the loop covers
  // growth after this point.
  if (static_cast<uint64_t>(st.st_size) > limit) {
    close(fd);
    return Refuse(path, why, error);
  }
  // The file may grow while it is read: one byte past the limit says so.
  std::string bytes(limit + 1, '\0');
  size_t got = 0;
  for (;;) {
    // There is room for at least one byte here, because got never exceeds limit at this point, so
    // a result of 0 can only mean the end of the file. With a limit of 4 the buffer holds 5 bytes,
    // and a fifth byte read makes got 5 and refuses the file.
    ssize_t n = read(fd, &bytes[got], bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      return Refuse(path, std::string("cannot be read (") + strerror(e) + ")", error);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got > limit) {
      close(fd);
      return Refuse(path, why, error);
    }
  }
  close(fd);
  bytes.resize(got);
  *text = std::move(bytes);
  return true;
}

// Blank lines are kept, so index + 1 in *lines is the line number in the file: "a\r\n\nb" gives
// "a", "" and "b". A final newline adds no empty line. *lines stays untouched on failure.
bool WinceUserLines(const std::string& text, const std::string& file, std::vector<std::string>* lines,
                    std::string* error) {
  std::vector<std::string> out;
  size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (size_t number = 1; at < text.size(); ++number) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string where = file + ":" + std::to_string(number) + ": ";
    // Measured before the carriage return is dropped, so that byte counts towards the limit.
    if (end - at > kWinceLineLimit) {
      return *error = where + "the line is longer than " + std::to_string(kWinceLineLimit) + " bytes", false;
    }
    std::string line = text.substr(at, end - at);
    if (line.find('\0') != std::string::npos) return *error = where + "the line holds a NUL byte", false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    // For a last line without a newline this is text.size() + 1, which ends the loop as well.
    at = end + 1;
  }
  *lines = std::move(out);
  return true;
}

// All or nothing: one bad line fails the whole text and leaves *answers as it was.
bool WinceDialogAnswersParse(const std::string& text, const std::string& file, std::vector<WinceDialogAnswer>* answers,
                             std::string* error) {
  std::vector<std::string> lines;
  if (!WinceUserLines(text, file, &lines, error)) return false;
  std::vector<WinceDialogAnswer> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::string where = file + ":" + std::to_string(i + 1) + ": ";
    WinceDialogAnswer a{};
    if (line.rfind("type ", 0) == 0) {
      bool ok = true;
      a.text = FromUtf8(line.substr(5), &ok);
      if (!ok) return *error = where + "the text " + WinceUserQuote(line.substr(5)) + " is not UTF-8", false;
    } else if (line.rfind("press ", 0) == 0) {
      std::string id = line.substr(6);
      char* end = nullptr;
      // strtol would take a sign, so a leading one is turned into -1 here, as is an empty id. In
      // those cases end stays null, and the v < 0 test must come first to keep *end from being
      // read. "12x" stops at the x and is refused.
      long v = id.empty() || id[0] == '-' || id[0] == '+' ? -1 : strtol(id.c_str(), &end, 10);
      if (v < 0 || v > 65535 || *end != 0) {
        return *error = where + "the button " + WinceUserQuote(id) + " is not an id of 0..65535", false;
      }
      a.press = true;
      a.button = static_cast<int>(v);
    } else if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') {
      // The blank test runs first, so line[0] is read only from a line that has characters. A #
      // after leading blanks does not make a comment.
      continue;
    } else {
      return *error = where + WinceUserQuote(line) + " is not \"type <text>\" or \"press <button id>\"", false;
    }
    out.push_back(std::move(a));
  }
  *answers = std::move(out);
  return true;
}

std::string WinceUserQuote(const std::string& text) {
  constexpr size_t kShown = 64;
  if (text.size() <= kShown) return "\"" + text + "\"";
  // The cut moves back to the start of a UTF-8 character: if a three-byte one fills bytes 62 to
  // 64, cut goes from 64 to 62 and the character is left out whole.
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + text.substr(0, cut) + "...\"";
}

}  // namespace wce
