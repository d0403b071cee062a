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
const Pending kNotYetBuilt[] = {
    {"n7qAccelerometer*", "Accelerometer module"},
    {"n7qVibra*", "Vibra module"},
    {"n7qAudioIsCodecSupported", "audio playback"},
    {"n7qAudioIsPlaying", "audio playback"},
    {"n7qAudioPause", "audio playback"},
    {"n7qAudioPlay", "audio playback"},
    {"n7qAudioPlayFromBuffer", "audio playback"},
    {"n7qAudioResume", "audio playback"},
    {"n7qAudioStop", "audio playback"},
    {"n7qVideoIsCodecSupported", "video playback"},
    {"n7qVideoIsPlaying", "video playback"},
    {"n7qVideoPause", "video playback"},
    {"n7qVideoPlay", "video playback"},
    {"n7qVideoPlayFromBuffer", "video playback"},
    {"n7qVideoResume", "video playback"},
    {"n7qVideoStop", "video playback"},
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
  std::vector<int> rowUses(sizeof(kNotYetBuilt) / sizeof(kNotYetBuilt[0]));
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
