// The desktop opener entry over the real host role, with a recording opener first on PATH:
// every path arrives as the one argument byte for byte, the child reads the null device and
// inherits no descriptor of ours, and the opener's exit decides the result.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ext/extension_builtins.h"
#include "temp_folder.h"

namespace {

// Each test calls OSExecRun and then judges it by what the opener wrote down. The fixture passes
// the opener's directory and the log path through the environment, which the child inherits, and
// ReadLog turns the log back into one OpenerRun per start. The opener's exit decides the result,
// so the log is complete once the call returns. Records add up within a test, so a test that
// counts runs afresh removes the log first.
struct OpenerRun {
  std::vector<std::string> argv;
  std::set<int> fds;
  std::string stdinTarget;
};

// The records the opener appended to the log.
std::vector<OpenerRun> ReadLog(const std::string& path) {
  std::vector<OpenerRun> runs;
  // When no opener ran there is no log: the open fails, the loop is never entered and the result
  // is empty.
  std::ifstream in(path, std::ios::binary);
  std::string word;
  while (in >> word) {
    if (word == "argc") {
      runs.emplace_back();
      // Read only to move past it; the argument count the tests check comes from the "arg"
      // records.
      int argc;
      in >> argc;
    } else if (word == "arg") {
      size_t length;
      in >> length;
      // The length ends at one blank, and the raw read after it keeps blanks and newlines:
      // "line\nfeed" comes back as its 9 bytes.
      in.get();  // the blank
      std::string arg(length, '\0');
      in.read(&arg[0], static_cast<std::streamsize>(length));
      runs.back().argv.push_back(arg);
    } else if (word == "fd") {
      int fd;
      std::string target;
      in >> fd >> target;
      runs.back().fds.insert(fd);
      if (fd == 0) runs.back().stdinTarget = target;
    }
  }
  return runs;
}

class OsExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = n7q_test::MakeTempFolder("n7q_opener_");
    ASSERT_FALSE(folder_.empty());
    log_ = folder_ + "/log";
    const char* path = getenv("PATH");
    // Copied before the setenv below, which may invalidate the pointer getenv returned.
    saved_path_ = path ? path : "";
    setenv("PATH", (std::string(N7Q_FAKE_OPENER_DIR) + ":" + saved_path_).c_str(), 1);
    setenv("N7Q_OPENER_LOG", log_.c_str(), 1);
    unsetenv("N7Q_OPENER_STATUS");
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    unsetenv("N7Q_OPENER_LOG");
    unsetenv("N7Q_OPENER_STATUS");
    n7q_test::RemoveTree(folder_);
  }
  std::string folder_, log_, saved_path_;
};

TEST_F(OsExecTest, EveryPathArrivesAsTheOneArgumentUnchanged) {
  std::string marker = folder_ + "/interpreted";
  const std::vector<std::string> paths = {
      "plain.txt",
      "a path with  blanks ",
      "quotes ' and \" and `back`",
      "one;two && three | four > " + folder_ + "/redirected",
      "$(touch " + marker + ")",
      "line\nfeed",
      "*?[glob] ~user \\backslash",
      std::string(8000, 'x') + "/long",
      "https://example.org/a b?c=d&e=%20f#g",
      "\xC3\xA9t\xC3\xA9 \x80\xFF",
  };
  for (const std::string& path : paths) EXPECT_EQ(0, OSExecRun(path.c_str(), 0)) << path;
  std::vector<OpenerRun> runs = ReadLog(log_);
  ASSERT_EQ(paths.size(), runs.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    ASSERT_EQ(2u, runs[i].argv.size()) << paths[i];
    EXPECT_EQ("xdg-open", runs[i].argv[0]);
    EXPECT_EQ(paths[i], runs[i].argv[1]);
  }
  // A shell in between would have run the touch or the redirection, so neither file may exist.
  EXPECT_NE(0, access(marker.c_str(), F_OK));
  EXPECT_NE(0, access((folder_ + "/redirected").c_str(), F_OK));
}

TEST_F(OsExecTest, ChildReadsTheNullDeviceAndInheritsNoDescriptorOfOurs) {
  int inherited = open("/dev/zero", O_RDONLY);  // no close-on-exec
  // Descriptors 0 to 2 are allowed in the child, so this one must lie above them for the check to
  // mean anything.
  ASSERT_GE(inherited, 3);
  int pipe_fds[2];
  ASSERT_EQ(0, pipe(pipe_fds));
  EXPECT_EQ(0, OSExecRun("file.txt", 0));
  close(inherited);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  std::vector<OpenerRun> runs = ReadLog(log_);
  ASSERT_EQ(1u, runs.size());
  for (int fd : runs[0].fds) EXPECT_LE(fd, 2) << "descriptor " << fd << " reached the opener";
  EXPECT_EQ("/dev/null", runs[0].stdinTarget);
}

TEST_F(OsExecTest, ResultFollowsTheOpenersEnd) {
  struct Row {
    const char* status;  // N7Q_OPENER_STATUS, NULL for none
    bool onPath;
    int result;
    size_t records;
  };
  // Exit 3, a signal and a missing opener all give 1; only the record count shows whether the
  // opener ran.
  const Row rows[] = {
      {"0", true, 0, 1},
      {"3", true, 1, 1},
      {"signal", true, 1, 1},
      {"0", false, 1, 0},  // no opener on PATH
  };
  for (const Row& row : rows) {
    n7q_test::RemoveTree(log_);
    setenv("N7Q_OPENER_STATUS", row.status, 1);
    if (!row.onPath) setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(row.result, OSExecRun("doc.pdf", 0)) << row.status << " " << row.onPath;
    EXPECT_EQ(row.records, ReadLog(log_).size()) << row.status << " " << row.onPath;
    setenv("PATH", (std::string(N7Q_FAKE_OPENER_DIR) + ":" + saved_path_).c_str(), 1);
  }
}

TEST_F(OsExecTest, RefusedPathsStartNothing) {
  // A leading '-' could be taken for an option by the opener, so these are refused before any
  // start.
  for (const char* path : {"", "-h", "--help", "-"}) EXPECT_EQ(1, OSExecRun(path, 0)) << path;
  EXPECT_EQ(1, OSExecRun(nullptr, 0));
  EXPECT_TRUE(ReadLog(log_).empty());
  // A '-' later in the path is an ordinary character.
  EXPECT_EQ(0, OSExecRun("a-b", 0));
  EXPECT_EQ(1u, ReadLog(log_).size());
}

}  // namespace
