// Path utilities: normalising, joining and splitting paths with schemes and either separator.
#include <gtest/gtest.h>

#include <string>

#include "path/path.h"

namespace {

// Runs the path functions over tables of inputs and expected results. They work on caller-owned
// char buffers, so each test copies its literals into local arrays and compares the returned text.
// The tables cover empty input, trailing separators, backslashes and scheme prefixes, and the
// tests for joining and base names also check that nothing is written past the stated size.
std::string Normalised(const char* in) {
  char buf[256];
  snprintf(buf, sizeof(buf), "%s", in);
  // The conversion to std::string copies the text before buf goes out of scope.
  return PathNormalise(buf);
}

// Each row goes through a fresh 256-byte copy. For "a/b/../../c" the first fold drops "b/.." and
// leaves "a/../c", the next leaves "c". In "a/../../b" one fold leaves "../b", where nothing
// precedes the ".." to fold with.
TEST(Path, Normalise) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ram://a\\b\\..\\c", "ram://a/c"},
      {"./x/./y/", "x/y"},
      {"a//b", "a/b"},
      {"../x", "../x"},
      {"c:/../x", "c:/../x"},
      {"/", "/"},
      {"./", "."},
      {".", "."},
      {"", ""},
      {"a/.", "a"},
      {"a/.b", "a/.b"},       // "/." before anything but "/" stays
      {"a/b/../../c", "c"},   // each fold restarts from the start
      {"a/../../b", "../b"},  // a leading ".." stays
      {"../../x", "../../x"},
      {"/a/../b", "/b"},
      {"/a/..", "/"},
      {"a/..", "."},
      {"x/..y/z", "x/..y/z"},  // "..y" is not a parent step
      {"a/b/ \t", "a/b"},
      {"rom://", "rom://"},
      {"rom://./", "rom://"},
      {"tmp://a//./b/../c/", "tmp://a/c"},
      {"http://x//y", "http://x/y"},  // only the part after the scheme is touched
      {"ab://c", "ab://c"},
      {"c:/d/../e", "c:/e"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, Normalised(c.in)) << c.in;
  // Called directly, as Normalised would have to format a null string.
  EXPECT_EQ(nullptr, PathNormalise(nullptr));
}

TEST(Path, Schemes) {
  EXPECT_TRUE(PathHasScheme("ram://x"));
  EXPECT_TRUE(PathHasScheme("a/b://c"));
  EXPECT_FALSE(PathHasScheme("ram:/x"));
  EXPECT_FALSE(PathHasScheme(""));
  EXPECT_FALSE(PathHasScheme(nullptr));
  // Only the first "://" ends a scheme; the later one is plain path text.
  char p[] = "rom://dir/ram://f";
  EXPECT_STREQ("dir/ram://f", PathStripScheme(p));
  char q[] = "plain/path";
  EXPECT_STREQ("plain/path", PathStripScheme(q));
}

// The size counts the terminator: "abc" and "defgh" in 6 bytes give "abc/d", five characters and
// the zero.
TEST(Path, Join) {
  struct Case {
    const char* buffer;
    const char* component;
    uint32_t size;
    const char* out;
  } cases[] = {
      {"a/", "/b", 64, "a/b"},    {"a", "b", 64, "a/b"},       {"", "b", 64, "b"},
      {"a", "", 64, "a"},         {"a\\", "\\b", 64, "a\\b"},  {"a", "/b", 64, "a/b"},
      {"a/", "//b", 64, "a//b"},  // only one leading separator is dropped
      {"abc", "defgh", 6, "abc/d"},  // bounded, always terminated
      {"abcdef", "x", 6, "abcde"},   // a full buffer is cut and nothing appended
      {"abcde", "x", 6, "abcde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.buffer << " + " << c.component << " in " << c.size);
    char buf[80];
    memset(buf, '#', sizeof(buf));
    snprintf(buf, sizeof(buf), "%s", c.buffer);
    EXPECT_STREQ(c.out, PathJoin(buf, c.component, c.size));
    // Bytes from the size onwards must keep their filler. With "abcdef" in 6 the loop ends at
    // once, since the setup itself put a terminator at index 6.
    for (uint32_t i = c.size; i < sizeof(buf) && i > strlen(c.buffer); ++i) ASSERT_EQ('#', buf[i]) << i;
  }
}

TEST(Path, DirName) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a/b/c", "a/b"}, {"a//b", "a"}, {"/x", ""},       {"x", ""},   {"//x", ""},
      {"a/b/", "a/b"},  {"a/b//", "a/b"}, {"/", ""},     {"", ""},    {"a\\b\\c", "a\\b"},
      {"/a/b", "/a"},   {"ram://d/f", "ram://d"},
  };
  for (const Case& c : cases) {
    char out[64];
    EXPECT_STREQ(c.out, PathDirName(c.in, out)) << c.in;
    // Input and output may be the same buffer and must give the same result.
    char same[64];
    snprintf(same, sizeof(same), "%s", c.in);
    EXPECT_STREQ(c.out, PathDirName(same, same)) << c.in << " in place";
  }
}

// The extension starts after the last dot anywhere, even one in a folder name: "dir.d/file" gives
// "d/file".
TEST(Path, Extension) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"dir.d/file", "d/file"}, {"file.tar.gz", "gz"}, {"file.", ""}, {"file", ""},
      {".", ""},                {"a", ""},             {".x", "x"},   {"", ""},
  };
  for (const Case& c : cases) {
    // The old text shows that an empty result is really written.
    char out[64] = "junk";
    EXPECT_STREQ(c.out, PathExtension(c.in, out)) << c.in;
  }
}

// With keep 0 the last component is cut at its first dot, so "file.tar.gz" gives "file" and
// ".profile" gives nothing.
TEST(Path, BaseName) {
  struct Case {
    const char* in;
    int keep;
    const char* out;
  } cases[] = {
      {"x/y/file.tar.gz", 1, "file.tar.gz"}, {"x/y/file.tar.gz", 0, "file"},
      {"a.tar.gz", 0, "a"},                  {".profile", 0, ""},
      {"dir/", 1, ""},                       {"a\\b", 1, "b"},
      {"name", 1, "name"},                   {"d.x/name", 0, "name"},
  };
  for (const Case& c : cases) {
    char out[kPathBaseNameMax];
    EXPECT_STREQ(c.out, PathBaseName(c.in, out, c.keep)) << c.in;
  }
  // 5000 characters are cut to 4095 plus the terminator, and the byte after kPathBaseNameMax keeps
  // its filler.
  std::string long_name = "d/" + std::string(5000, 'n');
  std::string out(kPathBaseNameMax + 16, '#');
  PathBaseName(long_name.c_str(), &out[0], 1);
  EXPECT_EQ(4095u, strlen(out.c_str()));
  EXPECT_EQ('#', out[kPathBaseNameMax]);
}

}  // namespace
