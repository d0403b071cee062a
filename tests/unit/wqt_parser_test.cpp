// Configuration text parser: one table of small texts read against a set of device facts,
// each with the settings the store must hold afterwards (and nothing else).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "config/wqt_parser.h"
#include "files/file_module.h"
#include "thread_state_fixture.h"

namespace {

// Loads small configuration texts through WqtLoad and checks what the store holds afterwards,
// along with return values, recorded errors and the handlers called directly. Load copies a text
// and a Device into the one global fake, installs kFakeServices and starts the parser, whose calls
// through that table then read the global back, so loads must run one after another. The fixture
// opens a store for each test and puts the default services back at the end. The table test also
// restarts the store for each case, so that it can count the entries.
struct Device {
  const char* os = "LINUX";
  const char* deviceClass = "Phone";
  int32_t id = 150;
  uint32_t version = (2u << 16) | 6u;
  int32_t width = 240, height = 320;
  const char* idText = nullptr;  // null: the id in decimal
};

// The faked File, Surface and Device modules: stream handle 1 reads `text`.
struct Fake {
  std::string text;
  // Index of the next character to hand out; Load sets it back to 0, otherwise a second text would
  // start where the first one stopped.
  size_t pos = 0;
  Device device;
} fake;

// Reports the end as soon as the last character has been taken, without waiting for a read to
// fail, so an empty text is at its end from the start.
N7Q_APPCALL int32_t FakeEof(uint32_t) { return fake.pos >= fake.text.size() ? 1 : 0; }
N7Q_APPCALL int32_t FakeGetChar(uint32_t) {
  if (fake.pos >= fake.text.size()) return -1;
  // Going through uint8_t keeps bytes above 0x7F positive: where char is signed, a 0xFF byte would
  // otherwise come back as -1 and look like the end of the text.
  return static_cast<uint8_t>(fake.text[fake.pos++]);
}
int32_t FakeWidth() { return fake.device.width; }
int32_t FakeHeight() { return fake.device.height; }
// Rounds up to a multiple of 64: 240 gives 303 / 64 = 4, so 256, while 320 gives 383 / 64 = 5 and
// stays 320.
int32_t FakeQuantise(int32_t n) { return (n + 63) / 64 * 64; }
uint32_t FakeVersion() { return fake.device.version; }
const char* FakeIdText() { return fake.device.idText; }

const WqtServices kFakeServices = {.fileEof = FakeEof,
                                   .fileGetChar = FakeGetChar,
                                   .surfaceWidth = FakeWidth,
                                   .surfaceHeight = FakeHeight,
                                   .quantiseDimension = FakeQuantise,
                                   .deviceVersion = FakeVersion,
                                   .deviceIdText = FakeIdText};

// Needs a running store and returns WqtLoad's result, 0 on success. The global has to be filled
// before WqtLoad runs, because the fakes read it during that call. Nothing here empties the store,
// so tests can load several texts on top of each other.
int Load(const std::string& text, const Device& device) {
  fake.text = text;
  fake.pos = 0;
  fake.device = device;
  WqtSetServices(&kFakeServices);
  return WqtLoad(1, device.os, device.deviceClass, device.id, "test");
}

// The value is compared exactly, case and inner blanks included. Section and key go through the
// store's own lookup, which ignores case: "n7q" finds what was written under [N7Q].
struct Setting {
  std::string section;
  std::string key;
  std::string value;
};

// Packs the version with the major number in the upper 16 bits, so versions order as number pairs:
// 2.10 is 0x2000A and counts as later than 2.6, 0x20006.
Device Os(const char* os, uint32_t major, uint32_t minor) {
  Device d;
  d.os = os;
  d.version = (major << 16) | minor;
  return d;
}
// With a text given, an ID list can match by either form: Id(7, "abc") fails on the number 5 but
// matches the quoted "ABC".
Device Id(int32_t id, const char* text = nullptr) {
  Device d;
  d.id = id;
  d.idText = text;
  return d;
}
// A width of 1 makes the height the pixel count itself, which lets the edge cases hit a limit
// exactly: 1310720 is still XGA, 1310721 is not.
Device Screen(int32_t w, int32_t h) {
  Device d;
  d.width = w;
  d.height = h;
  return d;
}

// The expected list must be complete, since the test compares its size with the number of stored
// entries; a line that should be dropped is checked by leaving it out.
struct Case {
  const char* name;
  std::string text;
  Device device;
  std::vector<Setting> expected;
};

// Condition lines replace one another and do not nest; {} makes the following lines count again,
// while an unknown or malformed condition is false. A section header does not lift a false
// condition, so in "skipped lines need no section" even b, which follows [s], is not stored.
std::vector<Case> Cases() {
  // One character too long for a section name. Like the empty name, it leaves no valid section
  // instead of keeping the previous one, so b and c are dropped until [x] opens.
  const std::string long_section(128, 's');
  // The two sides of the length limit: a key of 127 characters is stored, one of 128 drops the
  // whole setting. Values follow the same limit, as v and w show.
  const std::string key127(127, 'k'), key128(128, 'k');
  // In the computed case y is 5, so x2 is 5 * 2 + 1 = 11, x3 is 3 + 5 * 2 = 13 and x10 is 5 + 16 =
  // 21. A bare reference, x5, stays plain text. Trailing junk (x4), a missing operand (x8) or one
  // that is not a number (x9) means nothing is stored.
  std::vector<Case> cases = {
      {"no section yet", "a = 1\n[N7Q]\nb = 2\n", {}, {{"n7q", "b", "2"}}},
      {"empty and long section names", "[N7Q]\na = 1\n[]\nb = 2\n[" + long_section + "]\nc = 3\n[x]\nd = 4\n",
       {}, {{"n7q", "a", "1"}, {"x", "d", "4"}}},
      {"section names", "[ N7Q]\na = 1\n[n7q]\nb = 2\n[N7Q] trailing text\nc = 3\n[open\nd = 4\n", {},
       {{" N7Q", "a", "1"}, {"n7q", "b", "2"}, {"n7q", "c", "3"}, {"open", "d", "4"}}},
      {"comments and blanks", "[s]\n  # a = 1\n\t// b = 2\n\n   \nc = 3 # four\nd = 5 // six\ne = x//y#z\n", {},
       {{"s", "c", "3"}, {"s", "d", "5"}, {"s", "e", "x"}}},
      {"quoted values", "[s]\nq = \"a#b\" // kept\nu = a#b\nv = a//b\nw = \"\"\nx = \"open\ny = \"  spaced \" tail\n", {},
       {{"s", "q", "a#b"}, {"s", "u", "a"}, {"s", "v", "a"}, {"s", "w", "\"\""}, {"s", "x", "open"},
        {"s", "y", "  spaced"}}},
      {"trailing blanks, escapes, carriage returns",
       "[s]\r\na = value   \t\r\nb = a\\tb\nc = a\\nb\nd = a\\qb\\\ne\t= 1\n", {},
       {{"s", "a", "value"}, {"s", "b", "a\tb"}, {"s", "c", "a\nb"}, {"s", "d", "a\\qb\\"}, {"s", "e", "1"}}},
      {"key lengths", "[s]\n" + key127 + " = 1\n" + key128 + " = 2\nv = " + std::string(127, 'v') + "\nw = " +
           std::string(128, 'w') + "\n", {},
       {{"s", key127, "1"}, {"s", "v", std::string(127, 'v')}}},
      {"defined twice", "[s]\na = 1\na = 2\n[S]\nA = 3\n", {}, {{"s", "a", "3"}}},
      {"computed", "[N7Q]\ny = 5\nx1 = [N7Q] y + 1\nx2 = [N7Q] y * 2 + 1\nx3 = 3 + [N7Q] y * 2\nx4 = [N7Q] y + 1 junk\n"
                   "x5 = [N7Q] y\nx6 = 3 + [N7Q] y\nx7 = [N7Q] y * 2\nx8 = [N7Q] missing + 1\nw = word\n"
                   "x9 = [N7Q] w + 1\nx10 = [n7q] Y+0x10\nx11 = [N7Q] y * 2 + 1 // note\nx12 = [N7Q] y * -1\n",
       {},
       {{"n7q", "y", "5"}, {"n7q", "x1", "6"}, {"n7q", "x2", "11"}, {"n7q", "x3", "13"}, {"n7q", "x5", "[N7Q] y"},
        {"n7q", "x6", "8"}, {"n7q", "x7", "10"}, {"n7q", "w", "word"}, {"n7q", "x10", "21"}, {"n7q", "x11", "11"},
        {"n7q", "x12", "-5"}}},
      {"computed wraps in 32 bits", "[s]\nbig = 2147483647\nx = [s] big + 1\n", {},
       {{"s", "big", "2147483647"}, {"s", "x", "-2147483648"}}},
      {"OS names", "[s]\n{OS=LINUX}\na = 1\n{ OS = LINUX }\nb = 2\n{os=linux}\nc = 3\n{OS=WINCE}\nd = 4\n{}\ne = 5\n",
       Os("Linux", 2, 6), {{"s", "a", "1"}, {"s", "c", "3"}, {"s", "e", "5"}}},
      {"OS on another system", "[s]\n{OS=LINUX}\na = 1\n{OS=ANY}\nb = 2\n", Os("WINCE", 5, 0), {{"s", "b", "2"}}},
      {"OS >= 2.6 on 2.6", "[s]\n{OS=LINUX >= 2.6}\na = 1\n", Os("LINUX", 2, 6), {{"s", "a", "1"}}},
      {"OS >= 2.6 on 2.10", "[s]\n{OS=LINUX >= 2.6}\na = 1\n", Os("LINUX", 2, 10), {{"s", "a", "1"}}},
      {"OS >= 2.6 on 3.0", "[s]\n{OS=LINUX >= 2.6}\na = 1\n", Os("LINUX", 3, 0), {{"s", "a", "1"}}},
      {"OS >= 2.6 on 2.5", "[s]\n{OS=LINUX >= 2.6}\na = 1\n", Os("LINUX", 2, 5), {}},
      {"OS operators on 2.6",
       "[s]\n{OS=LINUX == 2.6}\neq = 1\n{OS=LINUX == 2.7}\nne = 1\n{OS=LINUX <= 2.6}\nle = 1\n{OS=LINUX > 2.5}\n"
       "gt = 1\n{OS=LINUX > 2.6}\ngt2 = 1\n{OS=LINUX < 3.0}\nlt = 1\n{OS=LINUX < 2.6}\nlt2 = 1\n{OS=LINUX >= 2}\n"
       "nominor = 1\n{OS=LINUX>=2.0}\nnoblank = 1\n{OS=WINCE >= 1.0}\nother = 1\n",
       Os("linux", 2, 6), {{"s", "eq", "1"}, {"s", "le", "1"}, {"s", "gt", "1"}, {"s", "lt", "1"}}},
      {"ID range", "[s]\n{ID=LINUX 100 - 200}\na = 1\n{ID=LINUX 151 - 200}\nb = 1\n{ID=WINCE 100 - 200}\nc = 1\n",
       Id(150), {{"s", "a", "1"}}},
      {"ID list by number", "[s]\n{ID=LINUX 5, \"ABC\"}\na = 1\n{ID=LINUX 1, 2 ,5}\nb = 1\n{ID=LINUX 0x5}\nc = 1\n",
       Id(5), {{"s", "a", "1"}, {"s", "b", "1"}, {"s", "c", "1"}}},
      {"ID list by text", "[s]\n{ID=LINUX 5, \"ABC\"}\na = 1\n{ID=LINUX \"abd\"}\nb = 1\n", Id(7, "abc"),
       {{"s", "a", "1"}}},
      {"ID list no match", "[s]\n{ID=LINUX 5, \"ABC\"}\na = 1\n{ID=LINUX 6 7}\nb = 1\n", Id(6, "x"),
       {{"s", "b", "1"}}},
      {"ID with nothing usable", "[s]\n{ID=LINUX 150}\na = 1\n{ID=LINUX junk}\nb = 1\n", Id(150),
       {{"s", "a", "1"}}},
      {"SCREENSIZE QVGA", "[s]\n{SCREENSIZE=QVGA}\na = 1\n{SCREENSIZE=VGA}\nb = 1\n{screensize=qvga}\nc = 1\n",
       Screen(240, 320), {{"s", "a", "1"}, {"s", "c", "1"}}},
      {"SCREENSIZE VGA", "[s]\n{SCREENSIZE=QVGA}\na = 1\n{SCREENSIZE=VGA}\nb = 1\n", Screen(480, 320),
       {{"s", "b", "1"}}},
      {"SCREENSIZE classes at their edges",
       "[s]\n{SCREENSIZE=QCIF}\nqcif = 1\n{SCREENSIZE=CIF}\ncif = 1\n{SCREENSIZE=SVGA}\nsvga = 1\n{SCREENSIZE=XGA}\n"
       "xga = 1\n",
       Screen(1, 38720), {{"s", "qcif", "1"}}},
      {"SCREENSIZE XGA limit", "[s]\n{SCREENSIZE=XGA}\nxga = 1\n", Screen(1, 1310720), {{"s", "xga", "1"}}},
      {"SCREENSIZE too large", "[s]\n{SCREENSIZE=XGA}\na = 1\n{SCREENSIZE=ANY}\nb = 1\n", Screen(1, 1310721),
       {{"s", "b", "1"}}},
      {"CLASS", "[s]\n{CLASS=phone}\na = 1\n{CLASS=tablet}\nb = 1\n{CLASS=ANY}\nc = 1\n", {},
       {{"s", "a", "1"}, {"s", "c", "1"}}},
      {"conditions replace each other", "[s]\n{OS=WINCE}\na = 1\n{OS=LINUX}\nb = 1\n{ }\nc = 1\n{UNKNOWN=x}\nd = 1\n"
                                        "{FOO=ANY}\ne = 1\n{}\nf = 1\n",
       {}, {{"s", "b", "1"}, {"s", "c", "1"}, {"s", "f", "1"}}},
      {"setting conditions",
       "[N7Q]\nMode = Fast\n{[N7Q] Mode == \"fast\"}\na = 1\n{[n7q] mode == FAST}\nb = 1\n{[N7Q] Mode == slow}\nc = 1\n"
       "{[N7Q] Missing == x}\nd = 1\n{}\n",
       {}, {{"n7q", "Mode", "Fast"}, {"n7q", "a", "1"}, {"n7q", "b", "1"}}},
      {"skipped lines need no section", "{OS=WINCE}\na = 1\n[s]\nb = 2\n", {}, {}},
      {"a condition line that does not parse is false", "[s]\na = 1\n{junk\nb = 2\n{x = 1\nc = 3\n{}\nd = 4\n", {},
       {{"s", "a", "1"}, {"s", "d", "4"}}},
  };
  // A 1023-character comment line, then the rest of the physical line read as a new line.
  std::string split = "[s]\n#" + std::string(1022, 'c') + "k = v #" + std::string(470, 'x') + "\n";
  // The # and 1022 letters use up the first 1023 characters, so "k = v" starts the second piece
  // and is stored. Read as one line, it would still belong to the comment.
  cases.push_back({"long line split", split, {}, {{"s", "k", "v"}}});
  // Here the newline comes directly after the 1023rd character; the split must not swallow or
  // damage the j line that follows.
  std::string exact = "[s]\n#" + std::string(1022, 'c') + "\nj = 1\n";
  cases.push_back({"line of exactly 1023 characters", exact, {}, {{"s", "j", "1"}}});
  return cases;
}

class WqtParserTest : public ::testing::Test {
 protected:
  // A failed assertion here makes the test framework skip the test body, but TearDown still runs.
  void SetUp() override {
    rs = n7q_test::AttachTestThread();
    ASSERT_NE(nullptr, rs);
    ASSERT_EQ(0, ConfigInit());
  }
  void TearDown() override {
    // Null selects the default services again, so the fakes do not carry over into whatever test
    // runs next.
    WqtSetServices(nullptr);
    ConfigTerminate();
    n7q_test::DetachTestThread();
  }
  ThreadRuntimeState* rs = nullptr;
};

TEST_F(WqtParserTest, TextsGiveTheirSettings) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // A fresh store for each case: entries left by the previous one would break the entry count
    // below.
    ConfigTerminate();
    ASSERT_EQ(0, ConfigInit());
    ASSERT_EQ(0, Load(c.text, c.device));
    for (const Setting& s : c.expected) {
      // The marker makes a lookup that wrote nothing show up clearly in the value comparison as
      // well.
      char out[256] = "<missing>";
      EXPECT_EQ(0, n7qConfigGetString(s.section.c_str(), s.key.c_str(), out)) << s.section << "/" << s.key;
      EXPECT_EQ(s.value, std::string(out)) << s.section << "/" << s.key;
    }
    // Nothing else was stored besides the two screen sizes.
    EXPECT_EQ(c.expected.size() + 2, ConfigStoreGet()->entryCount);
  }
}

TEST_F(WqtParserTest, ScreenSizesAreStoredForEveryStream) {
  // The text is empty because the load itself stores both sizes, whatever the stream contains.
  ASSERT_EQ(0, Load("", Screen(240, 320)));
  int32_t v = 0;
  EXPECT_EQ(0, ConfigGetInt("SCREENSIZE", &v));
  EXPECT_EQ(256 * 320, v);  // each side rounded up by the surface's quantising
  EXPECT_EQ(0, ConfigGetInt("SCREENSIZE_NQ", &v));
  EXPECT_EQ(240 * 320, v);
  ASSERT_EQ(0, Load("", Screen(100, 100)));
  EXPECT_EQ(0, ConfigGetInt("SCREENSIZE", &v));
  EXPECT_EQ(128 * 128, v);
  // Settings written before the stream can refer to them.
  ASSERT_EQ(0, Load("[n7q]\nhalf = [N7Q] SCREENSIZE_NQ * 2\n", Screen(10, 10)));
  // The unquantised size is 10 * 10 = 100, doubled to 200. This lookup names no section and finds
  // the key written under [n7q].
  EXPECT_EQ(0, ConfigGetInt("half", &v));
  EXPECT_EQ(200, v);
}

TEST_F(WqtParserTest, LaterStreamsReplaceAndStartWithoutSectionOrCondition) {
  // Ends inside [s] under a false condition. The next load can store a = 2 only if that condition
  // is gone, and b must come out as 2 + 1 = 3 from the new value, not 2 from the old one.
  ASSERT_EQ(0, Load("[s]\na = 1\n{OS=WINCE}\n", Device()));
  ASSERT_EQ(0, Load("a = 9\n[s]\na = 2\nb = [s] a + 1\n", Device()));
  char out[256];
  ASSERT_EQ(0, n7qConfigGetString("s", "a", out));
  EXPECT_STREQ("2", out);
  ASSERT_EQ(0, n7qConfigGetString("s", "b", out));
  EXPECT_STREQ("3", out);
}

TEST_F(WqtParserTest, NullStreamAndStoppedStore) {
  // Cleared first, so that the code and level checked below can only come from the call with
  // handle 0.
  rs->errorSlots[kErrConfig] = {0, 0};
  EXPECT_EQ(1, WqtLoad(0, "LINUX", "Phone", 1, "none"));
  EXPECT_EQ(1, rs->errorSlots[kErrConfig].code);
  EXPECT_EQ(2, rs->errorSlots[kErrConfig].level);
  ConfigTerminate();
  EXPECT_EQ(1, Load("[s]\na = 1\n", Device()));
  // Started again so that TearDown finds a running store, as it does after the other tests.
  ASSERT_EQ(0, ConfigInit());
}

// A condition naming a missing setting is simply false, not an error. The call depth and recording
// count must read 0 and 1 after the load, so anything changed around the lookup has to be undone.
TEST_F(WqtParserTest, ConditionLookupRecordsNoError) {
  rs->errorSlots[kErrConfig] = {0, 0};
  ASSERT_EQ(0, Load("[s]\n{[s] Missing == x}\n", Device()));
  EXPECT_EQ(0, rs->errorSlots[kErrConfig].code);
  EXPECT_EQ(0, rs->internalCallDepth);
  EXPECT_EQ(1, rs->errorRecordingCount);
}

// By default the reader takes its stream from the File module.
TEST_F(WqtParserTest, ReadsARuntimeFileHandle) {
  ASSERT_EQ(0, FileInit());
  static const char kText[] = "[N7Q]\r\nMemSize0 = 4096\r\nname = \"a # b\"\nlast = end";
  // The length leaves out the terminating null, so the stream stops right after "end": a last line
  // without a newline must still be stored.
  uint32_t handle = n7qFileOpenFromMemory(kText, sizeof(kText) - 1);
  ASSERT_NE(0u, handle);
  WqtSetServices(nullptr);
  EXPECT_EQ(0, WqtLoad(handle, "LINUX", "Phone", 1, "memory"));
  // The values are read back only after the stream is closed and the module stopped, so they
  // cannot depend on either.
  n7qFileClose(handle);
  FileStop();
  char out[256];
  ASSERT_EQ(0, ConfigGetString("MemSize0", out));
  EXPECT_STREQ("4096", out);
  ASSERT_EQ(0, ConfigGetString("name", out));
  EXPECT_STREQ("a # b", out);
  ASSERT_EQ(0, ConfigGetString("last", out));
  EXPECT_STREQ("end", out);
}

TEST_F(WqtParserTest, HandlersAndHelpers) {
  // Gives the handlers a known start: no section, and the default device, whose class "Phone" the
  // class check below relies on.
  ASSERT_EQ(0, Load("", Device()));
  // Handlers get the text after the opening bracket with the closing one still in place, here in
  // writable arrays.
  char section[] = "Main]";
  EXPECT_EQ(0, WqtSection(section));
  EXPECT_EQ(NameHash("main"), ConfigStoreGet()->sectionHash);
  char empty[] = "]";
  EXPECT_EQ(1, WqtSection(empty));
  // A hash of 0 stands for no valid section; it is still in force when WqtSetting is called below,
  // which is why that call returns 1 although the condition is true.
  EXPECT_EQ(0u, ConfigStoreGet()->sectionHash);
  char line[] = "{OS=LINUX}";
  EXPECT_EQ(0, WqtIfPrefix(line, "{", WqtCondition));
  // The result is 1 when the prefix does not match; on a match, as above, the handler gets the
  // rest of the line.
  EXPECT_EQ(1, WqtIfPrefix(line, "[", WqtSection));
  char unknown[] = "NAME=x}";
  EXPECT_EQ(1, WqtCondition(unknown));
  EXPECT_EQ(0, ConfigStoreGet()->conditionTrue);
  EXPECT_EQ(0, WqtConditionClass("PHONE"));
  EXPECT_EQ(1, ConfigStoreGet()->conditionTrue);
  char setting[] = "k = v";
  EXPECT_EQ(1, WqtSetting(setting));  // no valid section
  // Only ASCII letters change; the byte 0xE9 must pass through untouched, and the z after it is
  // still converted.
  char text[] = "abc-\xE9z";
  WqtUpperCase(text);
  EXPECT_STREQ("ABC-\xE9Z", text);
}

// The scan formats bound every field to its buffer: overlong keys, words and ids must
// neither overflow nor be accepted.
TEST_F(WqtParserTest, OverlongFieldsStayInTheirBuffers) {
  // Far beyond the 127-character limit, yet short enough that each line stays under 1023
  // characters and is not split.
  std::string big(900, 'K');
  std::string text = "[s]\n{[s] " + big + " == \"v\"}\na = 1\n{[s] " + big + " == v}\nb = 1\n{ID=" + big +
                     " 1 - 2}\nc = 1\n{ID=LINUX \"" + big + "\"}\nd = 1\n{OS=" + big + " >= 1.0}\ne = 1\n{}\n" +
                     "f = [s] " + big + " + 1\ng = " + big + "\n";
  // The id 1 lies inside the range 1 - 2, so only the overlong system name keeps c out. The lines
  // f and g follow {}, so their own overlong fields must be what drops them.
  ASSERT_EQ(0, Load(text, Id(1)));
  int32_t v;
  // A result of 1 means the key is absent; v is never read, so it needs no starting value.
  for (const char* key : {"a", "b", "c", "d", "e", "f", "g"}) EXPECT_EQ(1, n7qConfigGetInt("s", key, &v)) << key;
}

}  // namespace
