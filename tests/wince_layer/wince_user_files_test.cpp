// The user's files of the device side: only plain files of a bounded size are read (a FIFO
// is refused without waiting for its writer), outputs must not name a FIFO or a folder, lines
// are bounded and lose a byte-order mark, the dialog answers decode UTF-8.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

class UserFilesTest : public WinceTest {};

TEST_F(UserFilesTest, OnlyAPlainFileOfBoundedSizeIsRead) {
  WriteHostFile("plain.txt", "leds = 3\n");
  WriteHostFile("big.txt", std::string(101, 'x'));
  WriteHostFile("just.txt", std::string(100, 'x'));
  ASSERT_EQ(mkdir(Host("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Host("fifo").c_str(), 0644), 0);
  struct Row {
    std::string path;
    const char* why;  // "" when it is read
  } rows[] = {
      {Host("plain.txt"), ""},
      {Host("just.txt"), ""},
      {Host("big.txt"), "is larger than 100 bytes"},
      {Host("folder"), "is a folder, not a plain file"},
      {Host("fifo"), "is a FIFO, not a plain file"},
      {"/dev/zero", "is a character device, not a plain file"},
      {Host("none.txt"), "cannot be read (No such file or directory)"},
  };
  for (const Row& r : rows) {
    std::string text = "unchanged", error;
    bool read = WinceUserFileRead(r.path, 100, &text, &error);
    EXPECT_EQ(read, r.why[0] == 0) << r.path << ": " << error;
    if (read) {
      EXPECT_EQ(text, ReadHostFile(r.path.substr(root_.size() + 1)));
    } else {
      EXPECT_EQ(error, r.path + ": " + r.why);
      EXPECT_EQ(text, "unchanged");
    }
  }
}

TEST_F(UserFilesTest, LinesAreBoundedAndLoseTheirEndsAndAByteOrderMark) {
  std::vector<std::string> lines;
  std::string error;
  ASSERT_TRUE(WinceUserLines("\xEF\xBB\xBFleds = 3\r\n\nlast", "f", &lines, &error)) << error;
  EXPECT_EQ(lines, (std::vector<std::string>{"leds = 3", "", "last"}));
  ASSERT_TRUE(WinceUserLines(std::string(kWinceLineLimit, 'x') + "\n", "f", &lines, &error)) << "just fits";
  EXPECT_FALSE(WinceUserLines("a\n" + std::string(kWinceLineLimit + 1, 'x'), "f", &lines, &error));
  EXPECT_EQ(error, "f:2: the line is longer than 4096 bytes");
  EXPECT_FALSE(WinceUserLines(std::string("a\nb\0c\n", 6), "f", &lines, &error));
  EXPECT_EQ(error, "f:2: the line holds a NUL byte");
  // A quote shows at most 64 bytes, cut before a character's continuation bytes.
  EXPECT_EQ(WinceUserQuote("short"), "\"short\"");
  EXPECT_EQ(WinceUserQuote(std::string(63, 'a') + "\xC3\xA9" + "tail"), "\"" + std::string(63, 'a') + "...\"");
}

TEST_F(UserFilesTest, DialogAnswersDecodeUtf8AndNameTheirLine) {
  std::vector<WinceDialogAnswer> answers;
  std::string error;
  ASSERT_TRUE(WinceDialogAnswersParse("# the name\ntype Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80\npress 1\n\n", "d.txt",
                                      &answers, &error))
      << error;
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[0].press);
  EXPECT_EQ(answers[0].text, u"Zo\u00EB \u20AC \U0001F600") << "UTF-8 decoded, not widened byte by byte";
  EXPECT_TRUE(answers[1].press);
  EXPECT_EQ(answers[1].button, 1);
  struct Row {
    const char* text;
    const char* error;
  } rows[] = {
      {"press 1\ntype a\xC3(\n", "d.txt:2: the text \"a\xC3(\" is not UTF-8"},
      {"press -1\n", "d.txt:1: the button \"-1\" is not an id of 0..65535"},
      {"press 65536\n", "d.txt:1: the button \"65536\" is not an id of 0..65535"},
      {"press 1x\n", "d.txt:1: the button \"1x\" is not an id of 0..65535"},
      {"type a\nclick 1\n", "d.txt:2: \"click 1\" is not \"type <text>\" or \"press <button id>\""},
  };
  for (const Row& r : rows) {
    EXPECT_FALSE(WinceDialogAnswersParse(r.text, "d.txt", &answers, &error)) << r.text;
    EXPECT_EQ(error, r.error);
  }
}

// One rule for UTF-8 wherever the device reads it: only the shortest form of a value that
// UTF-16 can hold. Each row is a typed text; the valid ones sit on the edges of each form.
TEST_F(UserFilesTest, DialogAnswersTakeOnlyStrictUtf8) {
  struct Row {
    const char* bytes;
    const char16_t* text;  // null: refused as no UTF-8
  } rows[] = {
      {"\xC2\x80", u"\u0080"},
      {"\xDF\xBF", u"\u07FF"},
      {"\xE0\xA0\x80", u"\u0800"},
      {"\xED\x9F\xBF", u"\uD7FF"},
      {"\xEE\x80\x80", u"\uE000"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x90\x80\x80", u"\U00010000"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xC0\xAF", nullptr},              // '/' in two bytes
      {"\xC1\xBF", nullptr},              // overlong U+007F
      {"\xE0\x9F\xBF", nullptr},          // overlong U+07FF
      {"\xF0\x8F\xBF\xBF", nullptr},      // overlong U+FFFF
      {"\xED\xA0\x80", nullptr},          // a high surrogate half
      {"\xED\xBF\xBF", nullptr},          // a low surrogate half
      {"\xED\xA0\xBD\xED\xB8\x80", nullptr},  // a pair spelt as two halves
      {"\xF4\x90\x80\x80", nullptr},      // U+110000
      {"\xF7\xBF\xBF\xBF", nullptr},      // U+1FFFFF
      {"\xF8\x88\x80\x80\x80", nullptr},  // a five-byte form
      {"\xFF", nullptr},
      {"\x80", nullptr},                  // a continuation without its lead
      {"\xE2\x82", nullptr},              // cut short at the line's end
      {"\xE2\x28\xA1", nullptr},          // a lead whose continuation is none
  };
  for (const Row& r : rows) {
    std::vector<WinceDialogAnswer> answers;
    std::string error;
    std::string line = std::string("type <") + r.bytes + ">\n";
    bool parsed = WinceDialogAnswersParse(line, "d.txt", &answers, &error);
    if (r.text == nullptr) {
      EXPECT_FALSE(parsed) << WinceUserQuote(r.bytes);
      EXPECT_EQ(error, "d.txt:1: the text " + WinceUserQuote(std::string("<") + r.bytes + ">") + " is not UTF-8");
    } else {
      ASSERT_TRUE(parsed) << WinceUserQuote(r.bytes) << ": " << error;
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(answers[0].text, std::u16string(u"<") + r.text + u">") << WinceUserQuote(r.bytes);
    }
  }
}

}  // namespace
