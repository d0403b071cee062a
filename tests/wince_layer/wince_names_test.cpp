// Host entries whose names are no strict UTF-8 (an overlong '/', a surrogate half, a value
// past U+10FFFF) are no entries of the device: never listed.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using NamesTest = WinceTest;

std::vector<std::u16string> Listing() {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(u"\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

TEST_F(NamesTest, EntriesNamedInNoStrictUtf8AreNoEntries) {
  const char* bad[] = {"a\xC0\xAF" "b", "s\xED\xA0\x80", "x\xF4\x90\x80\x80"};
  for (const char* name : bad) {
    int fd = open(Host(name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << Host(name);
    close(fd);
  }
  WriteHostFile("ok.txt", "x");
  // A lax reader lists the first as "a/b", a name holding a separator, and the others as
  // unpaired surrogate halves.
  EXPECT_EQ(Listing(), (std::vector<std::u16string>{u"ok.txt"})) << "only the file with a UTF-8 name is listed";
}

}  // namespace
