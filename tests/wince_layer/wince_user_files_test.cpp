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

}  // namespace
