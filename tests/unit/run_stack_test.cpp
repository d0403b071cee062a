// The run stack: image naming rules, the data folder, the depth and length limits, relaunch.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "error_state.h"
#include "image/image_loader.h"
#include "memory/memory.h"
#include "module_table.h"
#include "startup/loader_state.h"
#include "temp_folder.h"

namespace {

class RunStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = n7q_test::MakeTempFolder("n7q-runstack-");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kPhase1Modules | kModMemory));
    ls = LoaderStateGet();
    // The relaunch test relies on no image running at the start.
    ls->currentImage = nullptr;
    while (ls->runStackDepth > 0) RunStackPop();
    ErrorRecordingEnable();
  }
  void TearDown() override {
    ErrorRecordingDisable();
    while (ls->runStackDepth > 0) RunStackPop();
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
    ASSERT_TRUE(n7q_test::RemoveTree(dir));
  }
  std::string Raw(const std::string& rest) { return "raw://" + dir + "/" + rest; }
  std::string dir;
  LoaderState* ls = nullptr;
};

// A dot counts only after the last '/': "data.old/app" gets ".n7q", while "data/app." keeps its
// bare dot and gets nothing.
TEST_F(RunStackTest, OnlyTheLastComponentDecidesTheExtension) {
  struct Row {
    const char* name;
    const char* expectedTail;
  } rows[] = {
      {"data.old/app", "/data.old/app.n7q"},
      {"data/app.old", "/data/app.old"},
      {"data/app.", "/data/app."},
      {"x.y\\app", "/x.y\\app"},  // after the last '/': "x.y\app" has a dot
      {"plain", "/plain.n7q"},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(0, RunStackPush(Raw(r.name).c_str(), nullptr, nullptr, nullptr)) << r.name;
    std::string path = ls->runStack[0].path;
    std::string want = dir + r.expectedTail;
    // The host path may use either separator for the backslash case.
    for (char& c : want) if (c == '\\') c = '/';
    // Both sides are brought to '/', so the comparison does not depend on the separator.
    for (char& c : path) if (c == '\\') c = '/';
    EXPECT_EQ(want, path) << r.name;
    // raw:// names have no data folder of their own.
    EXPECT_STREQ("", ls->runStack[0].folder) << r.name;
    // The stack holds three entries, so five rows pass only if each is popped again.
    RunStackPop();
  }
}

TEST_F(RunStackTest, LongNamesGetNoExtensionAndLongPathsFail) {
  // ".n7q" is added only when the name plus 4 is at most 127 characters.
  std::string prefix = Raw("");
  // Keeps the unsigned subtractions below from wrapping round.
  ASSERT_LT(prefix.size(), 100u);
  // 123 characters plus 4 make 127 and just fit; 124 plus 4 make 128, so the second name stays
  // without an extension.
  std::string fits = prefix + std::string(123 - prefix.size(), 'a');
  std::string noRoom = prefix + std::string(124 - prefix.size(), 'b');
  ASSERT_EQ(0, RunStackPush(fits.c_str(), nullptr, nullptr, nullptr));
  EXPECT_EQ(fits.substr(6) + ".n7q", std::string(ls->runStack[0].path));
  RunStackPop();
  ASSERT_EQ(0, RunStackPush(noRoom.c_str(), nullptr, nullptr, nullptr));
  EXPECT_EQ(noRoom.substr(6), std::string(ls->runStack[0].path));
  RunStackPop();

  // A resolved path of 128 characters or more does not fit an entry.
  std::string tooLong = prefix + std::string(140 - prefix.size(), 'c') + ".n7q";
  EXPECT_EQ(1, RunStackPush(tooLong.c_str(), nullptr, nullptr, nullptr));
  EXPECT_EQ(2, GetError(0));
  EXPECT_EQ(0, ls->runStackDepth);
}

// Index 0 is the newest entry, so after three pushes "one" sits at index 2 with its texts. The
// refused fourth push must neither shift nor overwrite these.
TEST_F(RunStackTest, FourthPushFailsAndLeavesTheStackAlone) {
  ASSERT_EQ(0, RunStackPush(Raw("one").c_str(), nullptr, "append 1", "prepend 1"));
  ASSERT_EQ(0, RunStackPush(Raw("two").c_str(), nullptr, nullptr, nullptr));
  ASSERT_EQ(0, RunStackPush(Raw("three").c_str(), "folder3", nullptr, nullptr));
  EXPECT_EQ(1, RunStackPush(Raw("four").c_str(), nullptr, nullptr, nullptr));
  EXPECT_EQ(2, GetError(0));
  ASSERT_EQ(3, ls->runStackDepth);
  EXPECT_EQ(dir + "/three.n7q", std::string(ls->runStack[0].path));
  EXPECT_STREQ("folder3", ls->runStack[0].folder);
  EXPECT_EQ(dir + "/two.n7q", std::string(ls->runStack[1].path));
  EXPECT_EQ(dir + "/one.n7q", std::string(ls->runStack[2].path));
  EXPECT_STREQ("append 1", ls->runStack[2].appendText);
  EXPECT_STREQ("prepend 1", ls->runStack[2].prependText);
  RunStackPop();
  EXPECT_EQ(2, ls->runStackDepth);
  // The pop moves the others down and clears the slot it frees, leaving no old path or text
  // pointer at index 2.
  EXPECT_EQ(dir + "/two.n7q", std::string(ls->runStack[0].path));
  EXPECT_EQ(nullptr, ls->runStack[2].appendText);
  EXPECT_STREQ("", ls->runStack[2].path);
}

TEST_F(RunStackTest, RelaunchNeedsARunningImage) {
  // Reads out any earlier error, so that the 0 below belongs to the failed push.
  GetError(0);
  // A null name means the running image again; without one the push fails but records no error.
  EXPECT_EQ(1, RunStackPush(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, GetError(0));
  ImageContext running;
  memset(&running, 0, sizeof(running));
  std::string path = dir + "/game.n7q";
  strcpy(running.path, path.c_str());
  ls->currentImage = &running;
  ASSERT_EQ(0, RunStackPush(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(path, std::string(ls->runStack[0].path));
  // running is a local, while the loader state outlives this test, so the pointer must not stay
  // there.
  ls->currentImage = nullptr;
}

}  // namespace
