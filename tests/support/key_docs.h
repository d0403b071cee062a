// The key tables of docs/wince.md, read for the tests that hold them to the programs' own key
// tables (wince_host_key_docs_test, sdl_host_test).
#pragma once

#include <ctype.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace key_docs {

using Row = std::vector<std::string>;

inline std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The rows of the first table after the heading line (for example "### Keys") of the page:
// each row's cells, the header row and the rule left out. Empty when there is no such table.
inline std::vector<Row> Table(const std::string& page, const std::string& heading) {
  std::ifstream in(page);
  std::string line;
  while (std::getline(in, line) && line != heading) {
  }
  std::vector<Row> rows;
  bool in_table = false;
  int seen = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '|') {
      if (in_table) break;
      if (line.rfind("#", 0) == 0) break;
      continue;
    }
    in_table = true;
    if (++seen <= 2) continue;  // the header and the rule
    Row cells;
    std::string cell;
    bool quoted = false;
    for (size_t i = 1; i < line.size(); ++i) {
      char c = line[i];
      if (c == '`') quoted = !quoted;
      if (c == '|' && !quoted) {
        cells.push_back(Trim(cell));
        cell.clear();
      } else {
        cell += c;
      }
    }
    rows.push_back(cells);
  }
  return rows;
}

// The key ids of a first cell: its last parenthesised list, or the cell itself; each part a
// number or a range ("Left, Up, Right, Down (9-12)", "108, 109").
inline std::vector<int> Ids(const std::string& cell) {
  std::string list = cell;
  size_t open = cell.rfind('(');
  if (open != std::string::npos) list = cell.substr(open + 1, cell.find(')', open) - open - 1);
  std::vector<int> ids;
  std::stringstream parts(list);
  std::string part;
  while (std::getline(parts, part, ',')) {
    part = Trim(part);
    if (part.empty() || !isdigit(static_cast<unsigned char>(part[0]))) return {};
    int first = atoi(part.c_str()), last = first;
    size_t dash = part.find('-');
    if (dash != std::string::npos) last = atoi(part.c_str() + dash + 1);
    for (int id = first; id <= last; ++id) ids.push_back(id);
  }
  return ids;
}

// A key cell read into the keys that give each of the row's ids, in order: entries separated
// by ", " (one per id), alternatives for the same id by " or ", a range "x-y" standing for
// consecutive codes and as many ids; "none" gives no key for any id (words after it in
// parentheses are a remark). code turns one key (a backticked name or a hexadecimal number)
// into its code, -1 when it names none. false when the cell cannot be read.
inline bool Keys(const std::string& cell, const std::function<int(const std::string&)>& code,
                 std::vector<std::vector<int>>* per_id) {
  per_id->clear();
  if (cell.rfind("none", 0) == 0) return true;
  size_t i = 0;
  std::vector<int> current;
  auto token = [&](std::string* out) {
    if (i < cell.size() && cell[i] == '`') {
      size_t end = cell.find('`', i + 1);
      if (end == std::string::npos) return false;
      *out = cell.substr(i + 1, end - i - 1);
      i = end + 1;
      return true;
    }
    size_t start = i;
    while (i < cell.size() && isalnum(static_cast<unsigned char>(cell[i]))) ++i;
    *out = cell.substr(start, i - start);
    return !out->empty();
  };
  while (i < cell.size()) {
    std::string a;
    if (!token(&a)) return false;
    int first = code(a);
    if (first < 0) return false;
    if (i < cell.size() && cell[i] == '-') {
      ++i;
      std::string b;
      if (!token(&b)) return false;
      int last = code(b);
      if (last < first) return false;
      if (!current.empty()) return false;
      for (int c = first; c < last; ++c) per_id->push_back({c});
      current.push_back(last);
    } else {
      current.push_back(first);
    }
    if (cell.compare(i, 4, " or ") == 0) {
      i += 4;
      continue;
    }
    per_id->push_back(current);
    current.clear();
    if (i == cell.size()) break;
    if (cell.compare(i, 2, ", ") == 0) {
      i += 2;
    } else if (cell.compare(i, 2, " (") == 0) {
      break;  // a remark
    } else {
      return false;
    }
  }
  if (!current.empty()) per_id->push_back(current);
  return true;
}

// The ids of the key list's named keys and runs (key_table.def), each of which the table of
// key ids has a row for ("none" where no key gives it).
inline std::vector<int> ListedIds() {
  std::vector<int> ids;
#define N7Q_KEY(id, name, config, display) ids.push_back(id);
#define N7Q_KEY_RUN(first, name, count) \
  for (int i = 0; i < (count); ++i) ids.push_back((first) + i);
#include "key_table.def"
#undef N7Q_KEY
#undef N7Q_KEY_RUN
  return ids;
}

}  // namespace key_docs
