// The user's files that the device side reads (the profile, its feeds, the scenario, the
// dialog answers) and those it writes at the end: what the program's start accepts, checked
// before anything starts, so that a wrong path stops the start with a message naming it
// instead of hanging on a FIFO or reading /dev/zero until memory runs out.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace wce {

// Largest files read, in bytes: a profile or a scenario of a few thousand lines, a feed of a
// fix a second for a day.
constexpr size_t kWinceProfileLimit = 1u << 20;
constexpr size_t kWinceFeedLimit = 4u << 20;
constexpr size_t kWinceScenarioLimit = 1u << 20;
constexpr size_t kWinceDialogUserLimit = 1u << 20;
// Longest line of any of them.
constexpr size_t kWinceLineLimit = 4096;

// Reads a plain file of at most limit bytes whole. False with *error "<path>: <why>" for a
// folder, a FIFO, a device or a socket, a larger file, or one that cannot be read.
bool WinceUserFileRead(const std::string& path, size_t limit, std::string* text, std::string* error);
// The text's lines, without their line ends and without a UTF-8 byte-order mark before the
// first. False with *error "<file>:<line>: <why>" for a line longer than kWinceLineLimit or
// one holding a NUL byte.
bool WinceUserLines(const std::string& text, const std::string& file, std::vector<std::string>* lines,
                    std::string* error);
// One answer of the user at the program's dialogs: "type <text>" (UTF-8) or "press <button
// id>" (0..65535) a line; blank lines and lines starting with '#' are skipped.
struct WinceDialogAnswer {
  bool press;
  std::u16string text;  // typed
  int button;           // pressed
};
// The answers of a dialog-answers file's text; false with *error "<file>:<line>: <why>".
bool WinceDialogAnswersParse(const std::string& text, const std::string& file, std::vector<WinceDialogAnswer>* answers,
                             std::string* error);

// A text as a message quotes it: "..." around at most 64 bytes of it, cut at a character's
// start and ending in "..." when it was longer.
std::string WinceUserQuote(const std::string& text);

}  // namespace wce
