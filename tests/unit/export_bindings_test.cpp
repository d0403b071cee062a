// Which slots still answer with their fallback, against what is not built yet: a slot of a
// built module left on its fallback (a forgotten binding) fails, and so does a row below
// whose functions have all been bound since (a list that outlived its modules).
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "export/export_table.h"

namespace {

// What is not built yet. Update it when a module's functions are bound: remove its row (or
// its names). A row is a slot name, or a prefix ending in '*'.
struct Pending {
  const char* slots;
  const char* what;
};
// Every module is built now; a vector, so that the list may be empty.
const std::vector<Pending> kNotYetBuilt = {
};

bool Matches(const std::string& pattern, const std::string& name) {
  if (!pattern.empty() && pattern.back() == '*') return name.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
  return pattern == name;
}

bool OnFallback(int slot) {
  // The four special slots have no function of their own anywhere: not a missing binding.
  return !ExportSlotIsSpecial(slot) && ExportSlotFunction(slot) == ExportSlotFallback(slot);
}

TEST(ExportBindings, OnlyWhatIsNotBuiltAnswersWithItsFallback) {
  std::vector<int> rowUses(kNotYetBuilt.size());
  for (int slot = 0; slot < kExportSlotCount; ++slot) {
    if (!OnFallback(slot)) continue;
    bool pending = false;
    for (size_t r = 0; r < rowUses.size(); ++r) {
      if (Matches(kNotYetBuilt[r].slots, kExportSlotNames[slot])) {
        pending = true;
        rowUses[r]++;
      }
    }
    EXPECT_TRUE(pending) << kExportSlotNames[slot]
                         << " answers with its fallback, but its module is built: set its module column";
  }
  // The list as it stands, for the log.
  for (size_t r = 0; r < rowUses.size(); ++r)
    printf("not built yet: %-26s %3d slots on fallbacks (%s)\n", kNotYetBuilt[r].slots, rowUses[r],
           kNotYetBuilt[r].what);
  for (size_t r = 0; r < rowUses.size(); ++r)
    EXPECT_GT(rowUses[r], 0) << kNotYetBuilt[r].slots << " (" << kNotYetBuilt[r].what
                             << ") is bound now: remove it from the list";
}

TEST(ExportBindings, PatternsMatchAsWritten) {
  EXPECT_TRUE(Matches("n7qSocket*", "n7qSocketCreate"));
  EXPECT_FALSE(Matches("n7qAudioPlay", "n7qAudioPlayFromBuffer"));
  EXPECT_TRUE(Matches("n7qAudioPlay", "n7qAudioPlay"));
  EXPECT_FALSE(Matches("gl*", "eglGetError"));
}

}  // namespace
