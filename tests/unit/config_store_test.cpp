// Configuration store: NameHash, the store's pool and growth, the readers and their errors.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "thread_state_fixture.h"

namespace {

// Starts the configuration module on an attached thread state. The tests look at results from
// outside through the readers and from inside through the store's arrays and the thread's error
// slot.
class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = n7q_test::AttachTestThread();
    ASSERT_NE(nullptr, rs);
    ASSERT_EQ(0, ConfigInit());
    // The store exists only between ConfigInit and ConfigTerminate. A test that restarts the
    // module has to fetch the pointer again before using it.
    store = ConfigStoreGet();
    ASSERT_NE(nullptr, store);
  }
  void TearDown() override {
    ConfigTerminate();
    n7q_test::DetachTestThread();
  }
  // The Config error slot, then cleared.
  ErrorSlot TakeError() {
    // The slot is copied before it is reset. Code 0 with level -1 stands for no error.
    ErrorSlot e = rs->errorSlots[kErrConfig];
    rs->errorSlots[kErrConfig] = {0, -1};
    return e;
  }
  // Clears the slot as it checks, so the next check sees only what was recorded after this one.
  void ExpectError(int32_t code, int32_t level) {
    ErrorSlot e = TakeError();
    EXPECT_EQ(code, e.code);
    EXPECT_EQ(level, e.level);
  }
  ThreadRuntimeState* rs = nullptr;
  ConfigStore* store = nullptr;
};

TEST(NameHash, KnownVectors) {
  // Starts at 5381 and for each byte multiplies by 33 and adds the byte, with capitals folded to
  // small letters: 177670 after 'a', 5863208 after 'b', 193485963 after 'c'.
  EXPECT_EQ(193485963u, NameHash("abc"));
  EXPECT_EQ(193485963u, NameHash("ABC"));
  EXPECT_EQ(177550u, NameHash("\xE9"));  // 5381 * 33 - 23: the byte counts as negative
  EXPECT_EQ(5381u, NameHash(""));
  EXPECT_EQ(NameHash("N7QMemSize"), NameHash("n7qmemsize"));
  // Section and key hash like the two names joined, with nothing put between them.
  EXPECT_EQ(NameHash("N7QMemSize"), ConfigHash("N7Q", "MemSize"));
  EXPECT_NE(NameHash("a b"), NameHash("ab"));  // blanks count
  // Folding only touches A-Z: '@' and '[' sit next to them and stay as they are.
  EXPECT_NE(NameHash("@"), NameHash("`"));
  // A fold that added 32 to the neighbours of the letters as well would turn '[' (91) into '{'
  // (123) and make the two hashes equal.
  EXPECT_NE(NameHash("["), NameHash("{"));
  EXPECT_NE(NameHashExact("ABC"), NameHashExact("abc"));
  EXPECT_EQ(NameHash("abc"), NameHashExact("abc"));
  static_assert(NameHash("abc") == 193485963u, "usable at compile time");
}

TEST_F(ConfigStoreTest, SectionNamesFoldCase) {
  ConfigSet("N7Q", "MemSize", "1000", 1);
  int32_t v = 0;
  EXPECT_EQ(0, n7qConfigGetIntHash(NameHash("N7QMemSize"), &v));
  EXPECT_EQ(1000, v);
  for (const char* section : {"n7q", "N7Q", "N7q"}) {
    v = 0;
    EXPECT_EQ(0, n7qConfigGetInt(section, "memsize", &v)) << section;
    EXPECT_EQ(1000, v);
  }
  // The readers without a section argument look in the N7Q section.
  EXPECT_EQ(0, ConfigGetInt("MEMSIZE", &v));
  char out[256];
  EXPECT_EQ(0, ConfigGetString("MemSize", out));
  EXPECT_STREQ("1000", out);
  EXPECT_EQ(0, n7qConfigGetStringHash(ConfigHash("n7q", "MemSize"), out));
  EXPECT_STREQ("1000", out);
}

TEST_F(ConfigStoreTest, HighBytesInKeysHashAsNegative) {
  ConfigSet("s", "\xE9", "x", 1);
  char out[256];
  // The key continues the hash of the section, and byte 0xE9 counts as -23. The arithmetic is
  // unsigned, so it wraps modulo 2^32.
  EXPECT_EQ(0, n7qConfigGetStringHash((NameHash("s") * 33u) - 23u, out));
  EXPECT_STREQ("x", out);
}

TEST_F(ConfigStoreTest, ReplaceRules) {
  // The last argument decides what happens to a setting that exists: 0 keeps the old value, 1
  // replaces it.
  ConfigSet("a", "k", "first", 0);
  ConfigSet("a", "k", "second", 0);
  char out[256];
  ASSERT_EQ(0, n7qConfigGetString("a", "k", out));
  EXPECT_STREQ("first", out);
  ConfigSet("a", "k", "third", 1);
  ASSERT_EQ(0, n7qConfigGetString("a", "k", out));
  EXPECT_STREQ("third", out);
  // ConfigSetHash has no such argument and replaces. "A" and "K" fold to the same hash as "a" and
  // "k", so this hits the same entry.
  ConfigSetHash(ConfigHash("A", "K"), "fourth");
  ASSERT_EQ(0, n7qConfigGetString("a", "k", out));
  EXPECT_STREQ("fourth", out);
  // The refused "second" never reached the pool either, which leaves 6 + 6 + 7 = 19 bytes,
  // terminators included.
  EXPECT_EQ(1u, store->entryCount);
  // Replaced values stay in the pool, no longer referenced.
  EXPECT_EQ(sizeof("first") + sizeof("third") + sizeof("fourth"), store->poolUsed);
}

TEST_F(ConfigStoreTest, IdenticalValuesShareOnePoolCopy) {
  ConfigSet("s", "one", "same", 0);
  ConfigSet("s", "two", "same", 0);
  ConfigSet("s", "three", "Same", 0);  // the comparison is case-sensitive
  ASSERT_EQ(3u, store->entryCount);
  EXPECT_EQ(store->entries[0].offset, store->entries[1].offset);
  EXPECT_NE(store->entries[0].offset, store->entries[2].offset);
  // "same" and "Same" take five bytes each with their terminators.
  EXPECT_EQ(10u, store->poolUsed);
  char a[256], b[256];
  n7qConfigGetString("s", "one", a);
  n7qConfigGetString("s", "two", b);
  EXPECT_STREQ("same", a);
  EXPECT_STREQ("same", b);
  // A value equal to the tail of a stored one is not matched inside it.
  ConfigSet("s", "four", "ame", 0);
  // Four more bytes, although "ame" and its terminator already stand at the end of "same": the
  // search compares from the start of each text only.
  EXPECT_EQ(14u, store->poolUsed);
}

// Both arrays grow to size + 1 + (capacity > 15 ? capacity / 8 : 2).
TEST_F(ConfigStoreTest, GrowthRule) {
  // An array grows when it is full. From nothing: 0 + 1 + 2 = 3, then 3 + 1 + 2 = 6. From 18 on
  // the eighth applies: 18 + 1 + 2 = 21, 24 + 1 + 3 = 28, 37 + 1 + 4 = 42, which holds the 40
  // entries.
  const uint32_t expected[] = {3, 6, 9, 12, 15, 18, 21, 24, 28, 32, 37, 42};
  std::vector<uint32_t> seen;
  for (int i = 0; i < 40; ++i) {
    ConfigSetHash(1000 + i, "");  // every entry shares the single empty text
    // Notes a capacity only when it changes, so the list shows the growth steps and not the 40
    // insertions.
    if (seen.empty() || seen.back() != store->entryCapacity) seen.push_back(store->entryCapacity);
  }
  EXPECT_EQ(std::vector<uint32_t>(expected, expected + 12), seen);
  EXPECT_EQ(3u, store->poolCapacity);
  EXPECT_EQ(1u, store->poolUsed);
  // The pool grows by the same rule one byte at a time: 1 + 32 + 1 bytes need 37.
  ConfigSetHash(5000, std::string(32, 'x').c_str());
  EXPECT_EQ(34u, store->poolUsed);
  EXPECT_EQ(37u, store->poolCapacity);
}

TEST_F(ConfigStoreTest, ParseIntOrBool) {
  // Leading blanks are skipped and text after the number is ignored. 0x selects base 16 and a
  // leading 0 base 8, so "010" is 8. The words on, off, true and false match as prefixes in any
  // case, which makes "online" 1. Of a larger number the low 32 bits remain: 4294967297 is 2^32 +
  // 1 and gives 1.
  struct Case {
    const char* text;
    int result;
    int32_t value;
  } cases[] = {
      {"12abc", 0, 12},  {" 0x10", 0, 16}, {"010", 0, 8},    {"-5", 0, -5},     {"+7", 0, 7},
      {"on", 0, 1},      {"off", 0, 0},    {"TRUE", 0, 1},   {"online", 0, 1},  {"False", 0, 0},
      {"\t offX", 0, 0}, {"256", 0, 256},  {"0", 0, 0},      {"4294967297", 0, 1},
      {"abc", 1, 0},     {"", 1, 0},       {"  ", 1, 0},     {"o", 1, 0},
      {"0X1f", 0, 31},   {"-0x1F", 0, -31}, {"-0", 0, 0},   {"0x0", 0, 0},
      // Nothing convertible: a sign or a hexadecimal prefix without a digit of its base.
      {"-", 1, 0},       {"+", 1, 0},       {"0x", 1, 0},   {"-0x", 1, 0},   {"0xg", 1, 0},
      {"- 5", 1, 0},     {"+x", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A value no case expects, so a success that forgot to store its result would be noticed.
    int32_t v = -99;
    EXPECT_EQ(c.result, ConfigParseIntOrBool(c.text, &v));
    if (c.result == 0) {
      EXPECT_EQ(c.value, v);
    }
  }
}

TEST_F(ConfigStoreTest, BoolAndIntDefaults) {
  // In the error column 6 is a text that is not a number, 4 a setting that is not there, and 0 no
  // error.
  struct Case {
    const char* value;
    int32_t fallback;
    int asBool;
    int32_t asInt;
    int32_t error;
  } cases[] = {
      {"on", 0, 1, 1, 0},       {"off", 1, 0, 0, 0},   {"256", 0, 1, 256, 0},
      {"abc", 1, 1, 1, 6},      {"abc", 0, 0, 0, 6},   {nullptr, 1, 1, 1, 4},
      {nullptr, 0, 0, 0, 4},    {"0x0", 1, 0, 0, 0},
      {"-", -1, 1, -1, 6},      {"0x", 7, 1, 7, 6},    {"+", 0, 0, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.value ? c.value : "(missing)") << " default " << c.fallback);
    // A restart empties the store; otherwise the rows without a value would still find the one set
    // by the row before.
    ConfigTerminate();
    ConfigInit();
    if (c.value) ConfigSet("n7q", "Switch", c.value, 1);
    TakeError();
    // The result is 0 or 1 whatever the number: 256 gives 1, and so does a fallback of -1. The
    // integer reader below returns the fallback unchanged.
    EXPECT_EQ(c.asBool, ConfigGetBoolDefault("Switch", c.fallback));
    ErrorSlot e = TakeError();
    EXPECT_EQ(c.error, e.code);
    // Unreadable text is recorded at level 2 and a missing setting at level 0; -1 is the level of
    // a cleared slot.
    EXPECT_EQ(c.error == 6 ? 2 : c.error == 4 ? 0 : -1, e.level);
    EXPECT_EQ(c.asInt, ConfigGetIntDefault("Switch", c.fallback));
  }
}

TEST_F(ConfigStoreTest, ReaderErrors) {
  ConfigSet("n7q", "Name", "value", 1);
  ConfigSet("n7q", "Word", "abc", 1);
  char out[256] = "untouched";
  int32_t v = 0;
  TakeError();
  EXPECT_EQ(1, n7qConfigGetString("n7q", "Missing", out));
  ExpectError(4, kErrorLevelExpected);
  EXPECT_STREQ("untouched", out);
  // The string readers take a null section or key as a bad argument, code 1, while the integer
  // readers further down treat it as a missing setting, code 4.
  EXPECT_EQ(1, n7qConfigGetString(nullptr, "Name", out));
  ExpectError(1, kErrorLevelFailed);
  EXPECT_EQ(1, n7qConfigGetString("n7q", nullptr, out));
  ExpectError(1, kErrorLevelFailed);
  EXPECT_EQ(1, n7qConfigGetString("n7q", "Name", nullptr));
  ExpectError(1, kErrorLevelFailed);
  EXPECT_EQ(1, n7qConfigGetStringHash(ConfigHash("n7q", "Name"), nullptr));
  ExpectError(1, kErrorLevelFailed);
  EXPECT_EQ(1, n7qConfigGetInt("n7q", "Name", nullptr));
  ExpectError(1, kErrorLevelRejected);
  // No setting has hash 1, yet the code is 1 and not 4: the null output is reported ahead of the
  // search.
  EXPECT_EQ(1, n7qConfigGetIntHash(1, nullptr));
  ExpectError(1, kErrorLevelRejected);
  EXPECT_EQ(1, ConfigGetInt("Name", nullptr));
  ExpectError(1, kErrorLevelRejected);
  // An application's null section or key is a setting that is not there.
  EXPECT_EQ(1, n7qConfigGetInt(nullptr, "Name", &v));
  ExpectError(4, kErrorLevelExpected);
  EXPECT_EQ(1, n7qConfigGetInt("n7q", nullptr, &v));
  ExpectError(4, kErrorLevelExpected);
  EXPECT_EQ(1, n7qConfigGetInt("n7q", "Word", &v));
  ExpectError(6, kErrorLevelFailed);
  EXPECT_EQ(1, n7qConfigGetIntHash(ConfigHash("n7q", "Missing"), &v));
  ExpectError(4, kErrorLevelExpected);
}

TEST_F(ConfigStoreTest, EmptyStoreAndStoppedModule) {
  int32_t v = 0;
  char out[256] = "x";
  TakeError();
  EXPECT_EQ(1, n7qConfigGetIntHash(ConfigHash("n7q", "Any"), &v));
  ExpectError(4, kErrorLevelExpected);
  ConfigSet("n7q", "Any", "1", 1);
  ConfigTerminate();
  EXPECT_EQ(nullptr, ConfigStoreGet());
  TakeError();
  // With the module stopped the readers fail, or hand back the default, without touching the error
  // slot. The single check after ConfigSet covers all the calls since TakeError.
  EXPECT_EQ(1, n7qConfigGetInt("n7q", "Any", &v));
  EXPECT_EQ(1, n7qConfigGetString("n7q", "Any", out));
  EXPECT_EQ(1, n7qConfigGetString(nullptr, nullptr, nullptr));
  EXPECT_EQ(1, ConfigGetIntFirst(nullptr, nullptr, nullptr));
  EXPECT_EQ(7, ConfigGetIntDefault("Any", 7));
  EXPECT_EQ(1, ConfigSet("n7q", "Any", "2", 1));
  ExpectError(0, -1);  // nothing recorded while stopped
  ASSERT_EQ(0, ConfigInit());
  EXPECT_EQ(1, ConfigGetInt("Any", &v));  // each start begins empty
  // The earlier pointer belongs to the store that ConfigTerminate ended.
  store = ConfigStoreGet();
}

TEST_F(ConfigStoreTest, StringCopyIsBoundedTo255Characters) {
  std::string longer(300, 'v');
  ConfigSet("n7q", "Long", longer.c_str(), 1);
  char out[260];
  // The fill shows how far the copy writes: 255 characters and a terminator occupy 0 to 255, so
  // index 256 must still hold the mark.
  memset(out, '#', sizeof(out));
  ASSERT_EQ(0, ConfigGetString("Long", out));
  EXPECT_EQ(std::string(255, 'v'), std::string(out));
  EXPECT_EQ('#', out[256]);
}

TEST_F(ConfigStoreTest, IntegerReadersSeeOnly127Characters) {
  // The digit of "Late" is character 128 and falls outside the 127 read, which leaves blanks and
  // so error 6. In "Early" it is the last character still seen.
  ConfigSet("n7q", "Late", (std::string(127, ' ') + "5").c_str(), 1);
  ConfigSet("n7q", "Early", (std::string(126, ' ') + "5").c_str(), 1);
  int32_t v = 0;
  EXPECT_EQ(1, ConfigGetInt("Late", &v));
  ExpectError(6, kErrorLevelFailed);
  EXPECT_EQ(0, ConfigGetInt("Early", &v));
  EXPECT_EQ(5, v);
}

TEST_F(ConfigStoreTest, FirstFoundReaders) {
  ConfigSet("CORE", "MemSize0", "4096", 1);
  ConfigSet("n7q", "MemFlags0", "junk", 1);
  ConfigSet("CORE", "MemFlags0", "3", 1);
  ConfigSet("CORE", "k2", "second", 1);
  // The lists end with a null pointer. A single key is tried in each section in turn, n7q before
  // CORE.
  const char* sections[] = {"n7q", "CORE", nullptr};
  const char* size_key[] = {"MemSize0", nullptr};
  const char* flag_key[] = {"MemFlags0", nullptr};
  const char* missing_key[] = {"Nothing", nullptr};
  int32_t v = 0;
  EXPECT_EQ(0, ConfigGetIntFirst(sections, size_key, &v));
  EXPECT_EQ(4096, v);
  EXPECT_EQ(0, ConfigGetIntFirst(sections, flag_key, &v));  // the non-number is passed over
  EXPECT_EQ(3, v);
  EXPECT_EQ(1, ConfigGetIntFirst(sections, missing_key, &v));
  char out[256];
  // For the string reader any text is a find, so the "junk" that the integer reader skipped is
  // returned here.
  EXPECT_EQ(0, ConfigGetStringFirst(sections, flag_key, out));
  EXPECT_STREQ("junk", out);
  // One section, two keys: the section list's last entry pairs with the later keys.
  const char* one_section[] = {"CORE", nullptr};
  const char* two_keys[] = {"absent", "k2", nullptr};
  EXPECT_EQ(0, ConfigGetStringFirst(one_section, two_keys, out));
  EXPECT_STREQ("second", out);
  const char* empty[] = {nullptr};
  EXPECT_EQ(1, ConfigGetStringFirst(empty, empty, out));
  EXPECT_EQ(1, ConfigGetIntFirst(sections, size_key, nullptr));
  ExpectError(1, kErrorLevelRejected);
}

// The store against a plain model of its rules (entries searched from the first, texts from
// the start of the pool) over thousands of stores: hashes that share their low or high bits,
// keys whose names hash alike, values repeated, empty, and the tails of one another.
TEST_F(ConfigStoreTest, IndexedSearchesFindWhatAScanFinds) {
  struct Model {
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // hash, offset
    std::string pool;
    // Steps from text to text by length plus terminator, so a match can begin only where a stored
    // text begins. A new text goes to the end and its offset is returned.
    uint32_t Intern(const std::string& value) {
      for (size_t at = 0; at < pool.size(); at += strlen(pool.c_str() + at) + 1)
        if (value == pool.c_str() + at) return uint32_t(at);
      uint32_t at = uint32_t(pool.size());
      pool.append(value).push_back('\0');
      return at;
    }
    void Set(uint32_t hash, const std::string& value, bool replace) {
      for (auto& e : entries) {
        if (e.first != hash) continue;
        if (replace) e.second = Intern(value);
        // Leaves before Intern when the value is not to be replaced, so a refused value adds
        // nothing to the pool.
        return;
      }
      uint32_t offset = Intern(value);
      entries.push_back({hash, offset});
    }
  } model;
  // "b[" and "a|" name one setting: 98 * 33 + 91 == 97 * 33 + 124.
  ASSERT_EQ(ConfigHash("s", "b["), ConfigHash("s", "a|"));
  ConfigSet("s", "b[", "first", 0);
  model.Set(ConfigHash("s", "b["), "first", false);
  ConfigSet("s", "a|", "second", 0);
  model.Set(ConfigHash("s", "a|"), "second", false);
  char out[256];
  // The second key found the entry of the first and, with replacement off, left its value in
  // place.
  ASSERT_EQ(0, n7qConfigGetString("s", "a|", out));
  EXPECT_STREQ("first", out);

  uint32_t seed = 12345;
  // A fixed seed makes a failing run repeatable.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  const char* tails[] = {"", "e", "me", "ame", "same", "Same", "same "};
  for (int i = 0; i < 6000; ++i) {
    // The low bits of such a generator repeat after short periods, so the lowest eight are
    // dropped.
    uint32_t r = next() >> 8;
    // One bit chooses between the seven related texts and 1500 numbered ones, so values both
    // repeat often and keep the pool growing.
    std::string value = (r & 8) ? tails[(r >> 4) % 7] : "v" + std::to_string((r >> 4) % 1500);
    if (r % 3 == 2) {
      std::string key = std::to_string(r % 900);
      bool replace = (r >> 16) & 1;
      ConfigSet("sec", key.c_str(), value.c_str(), replace);
      model.Set(ConfigHash("sec", key.c_str()), value, replace);
    } else {
      // Hashes that differ only in their high bits, or only in their low bits.
      uint32_t hash = r % 3 == 0 ? (r % 700) << 20 : 0xABC00000u | (r % 700);
      ConfigSetHash(hash, value.c_str());
      model.Set(hash, value, true);
    }
  }
  // Entries stay in the order of their first insertion, and replacing a value changes the offset
  // but not the position, so both lists can be compared index by index.
  ASSERT_EQ(model.entries.size(), store->entryCount);
  for (uint32_t i = 0; i < store->entryCount; ++i) {
    EXPECT_EQ(model.entries[i].first, store->entries[i].hash) << i;
    EXPECT_EQ(model.entries[i].second, store->entries[i].offset) << i;
  }
  ASSERT_EQ(model.pool.size(), store->poolUsed);
  // Compares by length because the pool holds terminators throughout. Equal bytes also show that
  // replaced texts were left where they were.
  EXPECT_EQ(0, memcmp(model.pool.data(), store->pool, model.pool.size()));
  for (auto& e : model.entries) {
    ASSERT_EQ(0, n7qConfigGetStringHash(e.first, out));
    EXPECT_STREQ(model.pool.c_str() + e.second, out);
  }
}

}  // namespace
