// The echo of debug output: each text also reaches the chosen descriptor as UTF-8, and a reset
// turns it off.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// Follows debug text through a pipe to see which bytes the echo sends to a descriptor. The fixture
// opens a pipe, a test hands the write end to WinceDebugEcho, and Drain empties the read end after
// an output, so one text's bytes can't be taken for the next one's.
class DebugEchoTest : public WinceTest {
 protected:
  void SetUp() override {
    WinceTest::SetUp();
    ASSERT_EQ(pipe(fds_), 0);
    // The write end stays open in this process, so no end of file comes; a blocking read would
    // hang Drain once the pipe is empty.
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    WinceTest::TearDown();
    close(fds_[0]);
    close(fds_[1]);
  }
  std::string Drain() {
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    return out;
  }
  int fds_[2];
};

TEST_F(DebugEchoTest, WritesEachTextAsUtf8) {
  WinceDebugEcho(fds_[1]);
  struct Row {
    std::u16string text;
    std::string bytes;
  };
  const Row rows[] = {
      {u"plain\n", "plain\n"},
      {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},     // a pair is one character
      {u"a\xD83D" u"b", "a\xEF\xBF\xBD" "b"},  // a lone half is none
      {u"\xDE00", "\xEF\xBF\xBD"},
  };
  for (const Row& row : rows) {
    OutputDebugStringW(row.text.c_str());
    EXPECT_EQ(Drain(), row.bytes);
  }
  // The five rows add 6 + 2 + 2 + 3 + 1 = 14 units, which fit with their terminator.
  WCHAR captured[64];
  WinceDebugCaptured(captured, 64);
  EXPECT_EQ(std::u16string(captured), u"plain\n\u00e9\u20ac\U0001F600a\xD83D" u"b\xDE00")
      << "the capture keeps the units as they came";
}

TEST_F(DebugEchoTest, IsOffByDefaultAndAfterAReset) {
  OutputDebugStringW(u"before\n");
  EXPECT_EQ(Drain(), "");
  WinceDebugEcho(fds_[1]);
  OutputDebugStringW(u"during\n");
  EXPECT_EQ(Drain(), "during\n");
  WinceReset();
  OutputDebugStringW(u"after\n");
  EXPECT_EQ(Drain(), "");
  // Turned on again first, so that the silence below is the work of -1 and not of the reset.
  WinceDebugEcho(fds_[1]);
  WinceDebugEcho(-1);
  OutputDebugStringW(u"off\n");
  EXPECT_EQ(Drain(), "");
}

}  // namespace
