// The two texts a launching application passes along frame the image's own configuration:
// the prepend text is read first, the append text last.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "compression/compression.h"
#include "config/config.h"
#include "files/file_module.h"
#include "startup/config_discovery.h"
#include "startup/loader_state.h"
#include "discovery_folder.h"
#include "thread_state_fixture.h"

namespace {

std::vector<std::string> messages;
void Capture(const char* text) { messages.push_back(text); }

// The text follows the 64-byte header directly, so the offset field is 64 and the length field is
// the size of the text.
std::string Image(const std::string& config) {
  std::string s(64, '\0');
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  put(0, 0x4B39565A);
  put(44, 64);
  put(48, static_cast<uint32_t>(config.size()));
  s += config;
  // Filler that takes the file past the 512 bytes the discovery reads first; a shorter image would
  // have its configuration passed over.
  s += std::string(600, 'c');
  return s;
}

class LaunchTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::AttachTestThread();
    ASSERT_NO_FATAL_FAILURE(folder_.Start("n7q_launch_", Capture));
    messages.clear();
  }
  void TearDown() override {
    // The entry points at texts owned by the test that set it, so it is reset before the next test
    // runs.
    LoaderState* ls = LoaderStateGet();
    ls->runStack[0].prependText = nullptr;
    ls->runStack[0].appendText = nullptr;
    ls->runStackDepth = 0;
    folder_.Stop();
    n7q_test::DetachTestThread();
  }
  n7q_test::DiscoveryFolder folder_;
  const std::string& dir_ = folder_.dir;
};

TEST_F(LaunchTextsTest, PrependThenImageThenAppend) {
  // Order is set by the prepend text and the image, Last by the image and the append text. As a
  // later source replaces an earlier one, the two values reveal the reading order at both ends.
  std::ofstream(dir_ + "/game.n7q", std::ios::binary) << Image("[N7Q]\nEmbedded=1\nOrder=embedded\nLast=embedded\n");
  // Static storage keeps the texts alive after the body returns, until TearDown drops the
  // pointers.
  static char prepend[] = "[N7Q]\nPrepend=1\nOrder=prepend\n";
  static char append[] = "[N7Q]\nAppend=1\nLast=append\n";
  LoaderState* ls = LoaderStateGet();
  // Entry 0 counts only while the depth is at least 1.
  ls->runStackDepth = 1;
  ls->runStack[0].prependText = prepend;
  ls->runStack[0].appendText = append;
  EXPECT_EQ(ConfigLoadAll(), 0);
  char value[256];
  for (const char* key : {"Prepend", "Embedded", "Append"}) EXPECT_EQ(ConfigGetString(key, value), 0) << key;
  ASSERT_EQ(ConfigGetString("Order", value), 0);
  EXPECT_STREQ(value, "embedded");
  ASSERT_EQ(ConfigGetString("Last", value), 0);
  EXPECT_STREQ(value, "append");
  EXPECT_TRUE(messages.empty());
}

TEST_F(LaunchTextsTest, TextsFrameTheWqtFilesToo) {
  std::ofstream(dir_ + "/n7q.wqt") << "[N7Q]\nOrder=n7q\nLast=n7q\n";
  static char prepend[] = "[N7Q]\nOrder=prepend\n";
  static char append[] = "[N7Q]\nLast=append\n";
  LoaderState* ls = LoaderStateGet();
  ls->runStackDepth = 1;
  ls->runStack[0].prependText = prepend;
  ls->runStack[0].appendText = append;
  EXPECT_EQ(ConfigLoadAll(), 1) << "neither app.wqt nor game.wqt";
  char value[256];
  ASSERT_EQ(ConfigGetString("Order", value), 0);
  EXPECT_STREQ(value, "n7q");
  ASSERT_EQ(ConfigGetString("Last", value), 0);
  EXPECT_STREQ(value, "append");
  // Without a run-stack entry no text is read.
  ConfigTerminate();
  // A new start begins with an empty store, so the Last value of the first load cannot answer the
  // final check.
  ASSERT_EQ(ConfigInit(), 0);
  // Both pointers are still set in entry 0; the depth alone keeps the texts from being read.
  ls->runStackDepth = 0;
  EXPECT_EQ(ConfigLoadAll(), 1);
  ASSERT_EQ(ConfigGetString("Last", value), 0);
  EXPECT_STREQ(value, "n7q");
}

}  // namespace
