// The key tables of docs/wince.md against loader_wince's own: the "Keys" table row by row
// against the device window's keys (window_keys.def) and the keyboard host's key of each
// virtual key, and no other table of the page that gives the window's keys; the loader_wince
// column of "Key ids per loader" both ways against that host table: every virtual key it
// lists gives its row's id, and every virtual key that gives an id is listed there.
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "input_host_fixture.h"
#include "key_docs.h"
#include "key_ids.h"
#include "host/host_upcalls.h"
#include "input/wince_keyboard.h"

namespace {

const std::string kPage = std::string(N7Q_SOURCE_DIR) + "/docs/wince.md";

struct WindowKey {
  const char* x_first;
  const char* x_last;  // null for a single key
  int vk, count;
  const char* device;
};
const WindowKey kWindowKeys[] = {
#define N7Q_WINDOW_KEY(x_key, sdl_key, vk, device_key) {x_key, nullptr, vk, 1, device_key},
#define N7Q_WINDOW_KEY_RUN(x_first, x_last, sdl_first, vk_first, count, device_keys) \
  {x_first, x_last, vk_first, count, device_keys},
#include "window_keys.def"
#undef N7Q_WINDOW_KEY
#undef N7Q_WINDOW_KEY_RUN
};

std::string Hex(int vk) {
  char text[8];
  snprintf(text, sizeof text, "0x%02X", vk);
  return text;
}

std::string Joined(const key_docs::Row& row) {
  std::string s;
  for (const std::string& cell : row) s += "| " + cell + " ";
  return s + "|";
}

class KeyDocsTest : public InputHostTest {};

TEST_F(KeyDocsTest, TheKeysTableIsTheWindowsKeysWithTheirKeyIds) {
  StartKeyboard();
  std::vector<key_docs::Row> rows = key_docs::Table(kPage, "### Keys");
  std::vector<key_docs::Row> want;
  std::set<int> vks;
  for (const WindowKey& k : kWindowKeys) {
    int last = k.vk + k.count - 1;
    for (int vk = k.vk; vk <= last; ++vk) {
      EXPECT_NE(KeyIdOfVirtualKey(vk), 0) << Hex(vk) << " arrives as no key";
      vks.insert(vk);
    }
    std::string ids = std::to_string(KeyIdOfVirtualKey(k.vk));
    if (k.count > 1) ids += "-" + std::to_string(KeyIdOfVirtualKey(last));
    want.push_back({k.device, k.count > 1 ? Hex(k.vk) + "-" + Hex(last) : Hex(k.vk), ids,
                    k.x_last ? std::string(k.x_first) + "-" + k.x_last : std::string(k.x_first)});
  }
  ASSERT_EQ(rows.size(), want.size()) << "rows of the Keys table";
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Joined(rows[i]), Joined(want[i])) << "row " << i + 1;
  // Every key the device has is a key of the window.
  for (int vk = 1; vk < 256; ++vk) {
    int id = KeyIdOfVirtualKey(vk);
    if (id != 0 && id < kKeyAbsFirst) {
      EXPECT_TRUE(vks.count(vk)) << Hex(vk) << " (key " << id << ") has no window key";
    }
  }
  StopKeyboard();
}

// A second table of the window's keys would say what the one held above does not: every
// table whose header names a key of the window is the Keys table.
TEST(KeyDocsPageTest, TheKeysTableIsThePagesOnlyTableOfTheWindowsKeys) {
  std::ifstream in(kPage);
  ASSERT_TRUE(in) << kPage;
  std::string line, previous, heading;
  std::vector<std::string> tables;  // the heading above each table of the window's keys
  while (std::getline(in, line)) {
    if (line.rfind("#", 0) == 0) heading = line;
    // A header row is the row above the rule.
    if (line.rfind("|---", 0) == 0 && previous.rfind("|", 0) == 0) {
      std::string header;
      for (char c : previous) header += static_cast<char>(tolower(static_cast<unsigned char>(c)));
      if (header.find("window key") != std::string::npos || header.find("x key") != std::string::npos) {
        tables.push_back(heading);
      }
    }
    previous = line;
  }
  EXPECT_EQ(tables, std::vector<std::string>{"### Keys"});
}

TEST_F(KeyDocsTest, TheLoaderWinceColumnIsEveryVirtualKeyOfEachId) {
  StartKeyboard();
  std::vector<key_docs::Row> rows = key_docs::Table(kPage, "### Key ids per loader");
  ASSERT_FALSE(rows.empty());
  auto code = [](const std::string& token) {
    char* end = nullptr;
    long v = strtol(token.c_str(), &end, 16);
    return token.rfind("0x", 0) == 0 && *end == 0 ? static_cast<int>(v) : -1;
  };
  std::set<std::pair<int, int>> documented;  // {virtual key, id}
  std::set<int> ids_in_rows;
  for (const key_docs::Row& row : rows) {
    ASSERT_EQ(row.size(), 3u) << Joined(row);
    std::vector<int> ids = key_docs::Ids(row[0]);
    ASSERT_FALSE(ids.empty()) << Joined(row);
    std::vector<std::vector<int>> keys;
    ASSERT_TRUE(key_docs::Keys(row[2], code, &keys)) << Joined(row);
    ASSERT_TRUE(keys.empty() || keys.size() == ids.size()) << Joined(row);
    for (size_t i = 0; i < keys.size(); ++i) {
      for (int vk : keys[i]) documented.insert({vk, ids[i]});
    }
    for (int id : ids) EXPECT_TRUE(ids_in_rows.insert(id).second) << "key " << id << " in two rows";
  }
  for (int id : key_docs::ListedIds()) EXPECT_TRUE(ids_in_rows.count(id)) << "key " << id << " has no row";
  std::set<std::pair<int, int>> program;
  for (int vk = 1; vk < 256; ++vk) {
    int id = KeyIdOfVirtualKey(vk);
    if (id != 0) program.insert({vk, id});
  }
  for (const auto& p : documented) EXPECT_TRUE(program.count(p)) << Hex(p.first) << " does not give " << p.second;
  for (const auto& p : program) EXPECT_TRUE(documented.count(p)) << Hex(p.first) << " gives " << p.second << ", not in the table";
  StopKeyboard();
}

// The game keys a row's remark names ("on <device> `A`, `S`, `D`, `F` also arrive as
// `AbsGameA`-`AbsGameD`") are the keys AbsGameA-D are bound to by default on that device.
TEST_F(KeyDocsTest, TheGameKeysOfEachDeviceAreTheDefaultBindings) {
  std::vector<key_docs::Row> rows = key_docs::Table(kPage, "### Key ids per loader");
  const struct {
    const char* device;
    int deviceClass;
  } kDevices[] = {{"on the default device ", kClassPocketPc}, {"on a smartphone ", kClassSmartPhone}};
  for (const auto& d : kDevices) {
    SCOPED_TRACE(d.device);
    std::vector<int> named;
    for (const key_docs::Row& row : rows) {
      size_t at = row[2].find(d.device);
      if (at == std::string::npos) continue;
      size_t end = row[2].find(" also arrive as `AbsGameA`-`AbsGameD`", at);
      ASSERT_NE(end, std::string::npos) << row[2];
      for (size_t q = row[2].find('`', at); q < end; q = row[2].find('`', q + 3)) {
        char c = row[2][q + 1];
        named.push_back(isdigit(static_cast<unsigned char>(c)) ? kKeyDigit0 + (c - '0') : kKeyLetterA + (c - 'A'));
      }
    }
    ASSERT_EQ(named.size(), 4u) << "the game keys the table names";
    SetDeviceClass(d.deviceClass);
    StartKeyboard();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(KeyboardAbsToReal(kKeyAbsFirst + i), named[i]) << "AbsGame" << char('A' + i);
    StopKeyboard();
  }
}

}  // namespace
