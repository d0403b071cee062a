// Configuration discovery and executable search over real data folders: which sources are
// read, the result codes, the messages shown and what ends up in the configuration store.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "compression/compression.h"
#include "config/config.h"
#include "files/file_module.h"
#include "memory/memory.h"
#include "startup/config_discovery.h"
#include "discovery_folder.h"
#include "thread_state_fixture.h"

namespace {

// Texts shown since the last clear, in the order shown. The layout test empties it between
// ConfigLoadAll and ExecutableFind, so what each call shows is compared on its own.
std::vector<std::string> messages;
void Capture(const char* text) { messages.push_back(text); }

// Writes v low byte first: Put32(s, 44, 80) stores 50 00 00 00 (hex) at 44 to 47. The string must
// already reach at + 4, because indexing does not extend it.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// A plain image: the 64-byte header, a gap, the configuration text, then code bytes so
// that the file holds more than the 512 bytes the discovery reads first.
std::string Image(const std::string& config, uint32_t gap = 16) {
  std::string s(64 + gap, '\0');
  Put32(s, 0, 0x4B39565A);
  Put32(s, 4, 0x00041D01);
  // The field at 44 is the start of the text counted from the front of the file, the one at 48 its
  // length in bytes. With the default gap the text starts at 80. BadImage overwrites these same
  // two fields.
  Put32(s, 44, 64 + gap);
  Put32(s, 48, static_cast<uint32_t>(config.size()));
  s += config;
  // The fixed seed gives the same bytes on each run. They hardly compress, so a zlib image made
  // from them stays above 512 bytes too.
  uint32_t x = 12345;
  for (int i = 0; i < 700; ++i) {
    x = x * 1103515245u + 12345u;
    s.push_back(static_cast<char>(x >> 24));
  }
  return s;
}

std::string Zlib(const std::string& plain) {
  // compressBound is the largest size the packed form can take, so the buffer cannot be too small.
  // n goes in as the room available and comes back as the bytes used.
  uLongf n = compressBound(plain.size());
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(plain.data()),
            plain.size(), 9);
  // Without the cut, the unused rest of the buffer would follow the stream as zero bytes.
  out.resize(n);
  return out;
}

// An image whose header fields are set by hand (bad sizes).
std::string BadImage(uint32_t offset, uint32_t length) {
  // The real text is 12 bytes long and starts at 80. Its setting Bad is a marker: the layouts
  // expect it to be absent, so a reader that ignored the false fields and found the text anyway
  // would show up.
  std::string s = Image("[N7Q]\nBad=1\n");
  // The pair may pass 32 bits when added: 0xFFFFFFF0 + 0x20 wraps to 0x10, which looks like a
  // place inside the file. One layout uses exactly these values.
  Put32(s, 44, offset);
  Put32(s, 48, length);
  return s;
}

// The text ends at byte 94, well inside the 300 kept, so it is the size of the file, below the 512
// bytes read first, that keeps Short out of the store.
std::string Short() { return Image("[N7Q]\nShort=1\n").substr(0, 300); }

// A zlib image whose header was set by hand before compressing.
std::string BadZlib(uint32_t offset, uint32_t length) { return Zlib(BadImage(offset, length)); }

// LZMA-alone by xz(1), with the size field filled in (xz writes "unknown", which the
// detection does not take for LZMA).
std::string Lzma(const std::string& plain) {
  // mkstemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char name[] = "/tmp/n7q_discovery_lzma_XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return "";
  close(fd);
  {
    // The inner block closes the stream, which flushes it to disk before xz opens the file by
    // name.
    std::ofstream out(name, std::ios::binary);
    out << plain;
  }
  // With -c the packed bytes go to standard output and xz leaves its input file alone, so the
  // unlink below still finds it.
  std::string cmd = std::string("xz --format=lzma -c '") + name + "'";
  std::string packed;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) packed.append(buf, n);
    pclose(p);
  }
  unlink(name);
  // An LZMA-alone header takes 13 bytes: one for properties, four for the dictionary size, eight
  // for the plain size. Less output than that, for instance when xz is not installed, gives an
  // empty string, which the layout test reports as a failure.
  if (packed.size() < 13) return "";
  uint64_t size = plain.size();
  // The plain size starts at byte 5 of the header, low byte first.
  for (int i = 0; i < 8; ++i) packed[5 + i] = static_cast<char>(size >> (8 * i));
  return packed;
}

// The largest block that reading embedded configurations asked for.
uint32_t largestBlock;
// Keeps the largest single request, not a sum. SetUp installs it and resets the value, so each
// layout is measured alone.
void WatchBlock(uint32_t size) {
  if (size > largestBlock) largestBlock = size;
}

struct File {
  std::string name;
  std::string bytes;
};

struct Setting {
  const char* key;
  const char* value;  // nullptr: must be absent
};

// One folder's contents with the expected outcome of ConfigLoadAll and then of ExecutableFind on
// it.
struct Layout {
  const char* what;
  std::vector<File> files;
  // In the table 0 means a usable configuration, either embedded or n7q.wqt with app.wqt or
  // game.wqt; 1 means one of those WQT parts is absent or refused; 2 means embedded settings
  // compete with another source.
  int loadResult;
  // Compared as a whole list, so order counts and an empty list demands silence.
  std::vector<std::string> loadMessages;
  std::vector<Setting> settings;
  // 0 when a file was chosen, 1 when there was none to choose.
  int findResult;
  const char* executable;  // expected name in out when findResult is 0
  std::vector<std::string> findMessages;
};

// The messages are compared in full, so a change of wording in the discovery has to be repeated in
// these constants.
const char kNoN7qWqt[] = "could not find n7q.wqt, either embedded or as an external file";
const char kBoth[] = "app.wqt and game.wqt both found on device.";
const char kEmbeddedAndWqt[] =
    "Multiple config settings found - embedded in n7q file and in WQT file(s)\n"
    "Delete WQT files or remove config settings from n7q file";
const char kTwoEmbedded[] =
    "Multiple config settings found - embedded in multiple n7q files\n"
    "Remove config settings from one or more n7q files";
// A warning and not a failure: ExecutableFind still returns 0 and a.n7q, even where b.n7q was
// written to the folder first.
const char kTwoExecutables[] =
    "Multiple executable files found.\n"
    "Please use WQT file setting [N7Q] GameExecutable=x in app.wqt to specify which to load";
const char kNoExecutable[] =
    "No executable to load. Place an executable (.n7q) file in your data directory or use the "
    "WQT file setting [N7Q] GameExecutable=x";

// A configuration text of exactly size bytes: head, then settings as padding.
std::string TextOfSize(const std::string& head, size_t size) {
  // Whole padding lines come first and newlines fill the last 0 to 5 bytes, so no setting is cut
  // in half. A 13-byte head and a size of 30 give 13, 19, 25, then five newlines. The head must
  // not be longer than size, since the subtraction below is unsigned.
  std::string text = head;
  while (text.size() + 6 <= size) text += "Pad=1\n";
  text.append(size - text.size(), '\n');
  return text;
}

// Takes the limit from kConfigTextMax, so the expected text follows a changed cap.
std::string TooLarge(const char* file, const char* what, uint32_t size) {
  return std::string(file) + ": " + what + " of " + std::to_string(size) + " bytes is larger than the " +
         std::to_string(kConfigTextMax) + " bytes allowed; it is not read";
}

// Expects the name as it was searched for, with the suffix already added: the setting "gone" is
// reported as "gone.n7q", and "a." as "a..n7q".
std::string NotFound(const char* name) {
  return std::string("The executable specified in the WQT (") + name +
         ") could not be found.  Searching data folder for executable.";
}

// Gives each test an attached thread state, a data folder of its own and the allocation watcher.
// TearDown undoes these in reverse order. The layout test calls the pair itself once per layout,
// so both must stay repeatable.
class DiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::AttachTestThread();
    // A fatal failure inside a helper returns from that helper alone; the wrapper makes SetUp stop
    // as well.
    ASSERT_NO_FATAL_FAILURE(folder_.Start("n7q_discovery_", Capture));
    ConfigDiscoverySetAllocWatcher(WatchBlock);
    largestBlock = 0;
    // Comes after Start, so a text shown while the folder is being set up would not count against
    // a test.
    messages.clear();
  }

  void TearDown() override {
    ConfigDiscoverySetAllocWatcher(nullptr);
    folder_.Stop();
    n7q_test::DetachTestThread();
  }

  // Binary mode keeps the bytes as given, and the stream closes on return, so the file is complete
  // before the discovery looks at it.
  void Write(const File& f) {
    std::ofstream out(dir_ + "/" + f.name, std::ios::binary);
    out << f.bytes;
  }

  n7q_test::DiscoveryFolder folder_;
  // Bound to a member of folder_, so it has to be declared after it.
  const std::string& dir_ = folder_.dir;
};

TEST_F(DiscoveryTest, DataFolderLayouts) {
  // The key From tells which source won, while App, Game and Base tell whether a particular file
  // was read at all.
  const std::string app = "[N7Q]\nFrom=app\nApp=1\n";
  const std::string game = "[N7Q]\nFrom=game\nGame=1\n";
  const std::string n7q = "[N7Q]\nBase=1\n";
  // Image("") has a configuration length of 0, so such a file can be run without competing with
  // the WQT files. In the plain image with a gap of 600 the 12-byte text starts at 664, past the
  // 512 + 12 = 524 bytes read, and stays unread; in a zlib image a gap of 100000 is still reached.
  // BadZlib(64, 2000) claims more text than the 792 bytes the image unpacks to.
  const Layout layouts[] = {
      {"embedded configuration only",
       {{"game.n7q", Image("[N7Q]\nFrom=embedded\n")}},
       0, {}, {{"From", "embedded"}}, 0, "game.n7q", {}},
      {"embedded configuration in a zlib image",
       {{"zipped.n7q", Zlib(Image("[N7Q]\nFrom=zipped\n"))}},
       0, {}, {{"From", "zipped"}}, 0, "zipped.n7q", {}},
      {"embedded plus app.wqt",
       {{"game.n7q", Image("[N7Q]\nFrom=embedded\n")}, {"app.wqt", app}},
       2, {kEmbeddedAndWqt}, {{"From", "embedded"}, {"App", nullptr}}, 0, "game.n7q", {}},
      {"two embedded images",
       {{"a.n7q", Image("[N7Q]\nA=1\n")}, {"b.n7q", Image("[N7Q]\nB=1\n")}},
       2, {kTwoEmbedded}, {{"A", "1"}, {"B", "1"}}, 0, "a.n7q", {kTwoExecutables}},
      {"no n7q.wqt but app.wqt",
       {{"app.wqt", app}, {"run.n7q", Image("")}},
       1, {kNoN7qWqt}, {{"From", "app"}}, 0, "run.n7q", {}},
      {"n7q.wqt with app.wqt and game.wqt",
       {{"n7q.wqt", n7q}, {"app.wqt", app}, {"game.wqt", game}, {"run.n7q", Image("")}},
       0, {kBoth}, {{"Base", "1"}, {"From", "app"}, {"Game", nullptr}}, 0, "run.n7q", {}},
      {"n7q.wqt with game.wqt",
       {{"n7q.wqt", n7q}, {"game.wqt", game}, {"run.n7q", Image("")}},
       0, {}, {{"Base", "1"}, {"From", "game"}}, 0, "run.n7q", {}},
      {"n7q.wqt alone",
       {{"n7q.wqt", n7q}, {"run.n7q", Image("")}},
       1, {}, {{"Base", "1"}}, 0, "run.n7q", {}},
      {"empty folder",
       {},
       1, {kNoN7qWqt}, {}, 1, nullptr, {kNoExecutable}},
      {"two executables",
       {{"n7q.wqt", n7q}, {"app.wqt", app}, {"b.n7q", Image("")}, {"a.n7q", Image("")}},
       0, {}, {{"From", "app"}}, 0, "a.n7q", {kTwoExecutables}},
      {"gameExecutable without extension",
       {{"n7q.wqt", n7q}, {"app.wqt", "[N7Q]\ngameExecutable=b\n"}, {"a.n7q", Image("")},
        {"b.n7q", Image("")}},
       0, {}, {}, 0, "b.n7q", {}},
      {"GAMEEXECUTABLE with extension, keys ignore case",
       {{"n7q.wqt", n7q}, {"app.wqt", "[N7Q]\nGAMEEXECUTABLE=b.bin\n"}, {"a.n7q", Image("")},
        {"b.bin", Image("")}},
       0, {}, {}, 0, "b.bin", {}},
      {"gameExecutable missing",
       {{"n7q.wqt", n7q}, {"app.wqt", "[N7Q]\ngameExecutable=gone\n"}, {"a.n7q", Image("")}},
       0, {}, {}, 0, "a.n7q", {NotFound("gone.n7q")}},
      {"gameExecutable ending in a dot",
       {{"n7q.wqt", n7q}, {"app.wqt", "[N7Q]\ngameExecutable=a.\n"}, {"a.n7q", Image("")}},
       0, {}, {}, 0, "a.n7q", {NotFound("a..n7q")}},
      {"capital suffix: scanned, never chosen",
       {{"Game.N7Q", Image("[N7Q]\nFrom=capital\n")}},
       0, {}, {{"From", "capital"}}, 1, nullptr, {kNoExecutable}},
      {"bad header: sizes wrap",
       {{"bad.n7q", BadImage(0xFFFFFFF0u, 0x20)}, {"n7q.wqt", n7q}, {"app.wqt", app}},
       0, {}, {{"Bad", nullptr}, {"From", "app"}}, 0, "bad.n7q", {}},
      {"bad header: length beyond the file",
       {{"bad.n7q", BadImage(80, 0x7FFFFF00u)}, {"n7q.wqt", n7q}, {"app.wqt", app}},
       0, {TooLarge("bad.n7q", "embedded configuration text", 0x7FFFFF00u)}, {{"Bad", nullptr}, {"From", "app"}},
       0, "bad.n7q", {}},
      {"bad header: offset beyond a plain file",
       {{"bad.n7q", BadImage(0x100000u, 12)}, {"n7q.wqt", n7q}, {"app.wqt", app}},
       0, {}, {{"Bad", nullptr}, {"From", "app"}}, 0, "bad.n7q", {}},
      {"image shorter than 512 bytes",
       {{"short.n7q", Short()}, {"n7q.wqt", n7q}, {"app.wqt", app}},
       0, {}, {{"Short", nullptr}, {"From", "app"}}, 0, "short.n7q", {}},
      {"plain image: configuration beyond the first 512 + configLength bytes",
       {{"gap.n7q", Image("[N7Q]\nGap=1\n", 600)}, {"n7q.wqt", n7q}, {"app.wqt", app}},
       0, {}, {{"Gap", nullptr}, {"From", "app"}}, 0, "gap.n7q", {}},
      {"zlib image: configuration far beyond what it can hold",
       {{"far.n7q", BadZlib(0x7FFF0000u, 16)}, {"n7q.wqt", n7q}, {"app.wqt", app}},
       0, {}, {{"Bad", nullptr}, {"From", "app"}}, 0, "far.n7q", {}},
      {"zlib image: configuration 64 MB in",
       {{"far.n7q", BadZlib(64u << 20, 16)}, {"n7q.wqt", n7q}, {"app.wqt", app}},
       0, {}, {{"Bad", nullptr}, {"From", "app"}}, 0, "far.n7q", {}},
      {"zlib image: configuration longer than its plain form",
       {{"long.n7q", BadZlib(64, 2000)}, {"n7q.wqt", n7q}, {"app.wqt", app}},
       0, {}, {{"Bad", nullptr}, {"From", "app"}}, 0, "long.n7q", {}},
      {"zlib image: configuration length of 2 GB",
       {{"huge.n7q", BadZlib(64, 0x7FFF0000u)}, {"n7q.wqt", n7q}, {"app.wqt", app}},
       0, {TooLarge("huge.n7q", "embedded configuration text", 0x7FFF0000u)}, {{"Bad", nullptr}, {"From", "app"}},
       0, "huge.n7q", {}},
      // Configuration text is capped, also where it would decode in full: refused before any
      // of it is decoded (the folder's few kilobytes bound the memory taken, see below).
      {"zlib image: configuration text one byte over the cap",
       {{"big.n7q", Zlib(Image(TextOfSize("[N7Q]\nFrom=big\n", kConfigTextMax + 1)))}, {"n7q.wqt", n7q},
        {"app.wqt", app}},
       0, {TooLarge("big.n7q", "embedded configuration text", kConfigTextMax + 1)}, {{"From", "app"}, {"Pad", nullptr}},
       0, "big.n7q", {}},
      {"plain image: configuration text at the cap",
       {{"cap.n7q", Image(TextOfSize("[N7Q]\nFrom=cap\n", kConfigTextMax))}},
       0, {}, {{"From", "cap"}, {"Pad", "1"}}, 0, "cap.n7q", {}},
      {"n7q.wqt one byte over the cap",
       {{"n7q.wqt", TextOfSize("[N7Q]\nBase=1\n", kConfigTextMax + 1)}, {"app.wqt", app}, {"run.n7q", Image("")}},
       1, {TooLarge("n7q.wqt", "configuration file", kConfigTextMax + 1)}, {{"Base", nullptr}, {"From", "app"}},
       0, "run.n7q", {}},
      {"app.wqt over the cap, n7q.wqt at it",
       {{"n7q.wqt", TextOfSize("[N7Q]\nBase=1\n", kConfigTextMax)}, {"app.wqt", TextOfSize(app, 3u << 20)},
        {"run.n7q", Image("")}},
       1, {TooLarge("app.wqt", "configuration file", 3u << 20)}, {{"Base", "1"}, {"From", nullptr}}, 0, "run.n7q", {}},
      {"game.wqt over the cap",
       {{"n7q.wqt", n7q}, {"game.wqt", TextOfSize(game, kConfigTextMax + 1)}, {"run.n7q", Image("")}},
       1, {TooLarge("game.wqt", "configuration file", kConfigTextMax + 1)}, {{"Base", "1"}, {"From", nullptr}},
       0, "run.n7q", {}},
      {"embedded configuration in an LZMA image",
       {{"packed.n7q", Lzma(Image("[N7Q]\nFrom=lzma\n"))}},
       0, {}, {{"From", "lzma"}}, 0, "packed.n7q", {}},
      {"embedded configuration after a 100 kB gap in a zlib image",
       {{"gapped.n7q", Zlib(Image("[N7Q]\nFrom=gapped\n", 100000))}},
       0, {}, {{"From", "gapped"}}, 0, "gapped.n7q", {}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    // The framework has already run SetUp once, so the loop first ends that round and then starts
    // a new one. The last round is closed by the framework's own TearDown.
    TearDown();
    SetUp();
    size_t folderBytes = 0;
    for (const File& f : l.files) {
      // An empty image means Lzma could not build one. Stopping here keeps that from passing as a
      // result of the discovery.
      ASSERT_FALSE(f.bytes.empty() && f.name.find(".n7q") != std::string::npos) << f.name;
      Write(f);
      folderBytes += f.bytes.size();
    }
    EXPECT_EQ(ConfigLoadAll(), l.loadResult);
    // Whatever the headers claim, reading them takes about as much memory as the folder's
    // images hold (their first bytes and the text), not what the claims add up to.
    EXPECT_LE(largestBlock, folderBytes + 8192);
    EXPECT_EQ(messages, l.loadMessages);
    for (const Setting& s : l.settings) {
      char value[256] = "unchanged";
      int rc = ConfigGetString(s.key, value);
      if (s.value) {
        EXPECT_EQ(rc, 0) << s.key;
        EXPECT_STREQ(value, s.value) << s.key;
      } else {
        EXPECT_EQ(rc, 1) << s.key;
      }
    }
    messages.clear();
    char out[4096] = "";
    EXPECT_EQ(ExecutableFind(out, sizeof out), l.findResult);
    // A null name goes with a findResult of 1, and out is then not examined.
    if (l.executable) {
      EXPECT_STREQ(out, l.executable);
    }
    EXPECT_EQ(messages, l.findMessages);
    EXPECT_FALSE(MemoryOutOfMemoryFlag());
  }
}

TEST_F(DiscoveryTest, OutOfMemoryStopsTheStart) {
  // The folder is empty, which without the flag would give 1, so the 2 below comes from the flag.
  MemoryOutOfMemoryFlagSet();
  EXPECT_EQ(ConfigLoadAll(), 2);
  // Cleared by hand so that the flag does not outlast this test.
  MemoryOutOfMemoryFlagClear();
}

}  // namespace
