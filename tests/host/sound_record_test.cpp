// The recording extension's functions on the fake host: the properties and their states,
// blocks passed on unchanged, scaled or resampled, and what the host is asked for. The tests
// deliver blocks themselves, as the host's reader thread does.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "error_state.h"
#include "ext/extension_registry.h"
#include "host/host_upcalls.h"
#include "host_fake_control.h"
#include "memory/memory.h"
#include "module_table.h"
#include "sound/sound_record.h"

namespace {

constexpr uint32_t kBase = kModTimer | kModCallbacks | kModThreadCore | kModMemory | kModConfig | kModExt;

struct Block {
  const int16_t* samples;
  std::vector<int16_t> copy;
  int32_t reserved;
  void* user;
};
std::vector<Block> blocks;

void N7Q_APPCALL OnBlock(SoundRecordInfo* info, void* user) {
  blocks.push_back({info->samples, std::vector<int16_t>(info->samples, info->samples + info->count), info->reserved,
                    user});
}

std::vector<int16_t> Joined() {
  std::vector<int16_t> all;
  for (const Block& b : blocks) all.insert(all.end(), b.copy.begin(), b.copy.end());
  return all;
}

class SoundRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n7q_test::record_start_result = 0;
    n7q_test::record_granted_rate = 0;
    n7q_test::record_starts = 0;
    n7q_test::record_stops = 0;
    blocks.clear();
    ASSERT_EQ(0, LoaderHeapInit());
    ASSERT_EQ(0, ModuleStart(kBase));
    ErrorRecordingEnable();
    // The registry makes the globals and runs the init at the first lookup.
    ASSERT_EQ(0, ExtensionGet("n7qSoundRecord", kSoundRecordExtId, nullptr, 0));
  }
  void TearDown() override {
    ModuleStop(kAllModules);
    LoaderHeapTerminate();
  }
  // The extension's error, read and cleared through its own table entry.
  static int32_t TakeError() {
    ExtensionRecord* r = ExtensionFind(kSoundRecordExtId);
    int32_t level = r ? r->errorLevel : -1;
    int32_t code = SoundRecordGetError();
    if (code) {
      EXPECT_EQ(kErrorLevelRejected, level);
    }
    return code;
  }
  static std::vector<int16_t> Ramp(int n, int first = 0, int step = 1) {
    std::vector<int16_t> v(n);
    for (int i = 0; i < n; i++) v[i] = static_cast<int16_t>(first + i * step);
    return v;
  }
};

TEST_F(SoundRecordTest, TableAndDefaults) {
  // Six entries, reached by name; 56 bytes of globals.
  uintptr_t table[6] = {};
  ASSERT_EQ(0, ExtensionGet("N7QSOUNDRECORD", kSoundRecordExtId, table, sizeof table));
  EXPECT_EQ(6 * sizeof(uintptr_t), kSoundRecordExtTableBytes);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&n7qSoundRecordStart), table[4]);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&n7qSoundRecordStop), table[5]);
  EXPECT_EQ(1, ExtensionGet("n7qSoundRecord", kSoundRecordExtId, table, sizeof table + 4));
  EXPECT_EQ(56u, ExtensionFind(kSoundRecordExtId)->globalsSize);
  EXPECT_EQ(1, ExtensionIsInitialised(kSoundRecordExtId));
  EXPECT_EQ(0, SoundRecordReserved());
  const struct {
    int property, want;
  } kDefaults[] = {{0, 0}, {1, 256}, {2, 0}, {3, 44100}, {4, 1}};
  for (const auto& c : kDefaults) EXPECT_EQ(c.want, n7qSoundRecordGetInt(c.property)) << c.property;
  EXPECT_EQ(0, TakeError());
  EXPECT_EQ(-1, n7qSoundRecordGetInt(5));
  EXPECT_EQ(kSoundRecordErrBadArgument, TakeError());
  EXPECT_EQ(0, TakeError());  // read and cleared
}

TEST_F(SoundRecordTest, SetWhileIdle) {
  const struct {
    int property, value, result, error, readBack;
  } kSets[] = {
      {1, 128, 0, 0, 128},     {2, 7, 0, 0, 1},        {2, 0, 0, 0, 0},        {3, 8000, 0, 0, 8000},
      {3, 0, 1, 1, 8000},      {3, -5, 1, 1, 8000},    {0, 1, 1, 1, 0},        {4, 0, 1, 1, 1},
      {5, 1, 1, 1, -1},
  };
  for (const auto& c : kSets) {
    SCOPED_TRACE(c.property * 1000 + c.value);
    EXPECT_EQ(c.result, n7qSoundRecordSetInt(c.property, c.value));
    EXPECT_EQ(c.error, TakeError());
    EXPECT_EQ(c.readBack, n7qSoundRecordGetInt(c.property));
    TakeError();
  }
}

TEST_F(SoundRecordTest, StatesAndTheHost) {
  EXPECT_EQ(1, n7qSoundRecordStart(nullptr, nullptr));
  EXPECT_EQ(kSoundRecordErrBadArgument, TakeError());
  EXPECT_EQ(0, n7q_test::record_starts);
  ASSERT_EQ(0, n7qSoundRecordSetInt(2, 1));
  ASSERT_EQ(0, n7qSoundRecordStart(OnBlock, nullptr));
  EXPECT_EQ(1, n7q_test::record_requested_stereo);
  EXPECT_EQ(44100, n7q_test::record_requested_rate);
  EXPECT_EQ(1, n7qSoundRecordGetInt(0));
  EXPECT_EQ(1, n7qSoundRecordStart(OnBlock, nullptr));
  EXPECT_EQ(kSoundRecordErrWrongState, TakeError());
  EXPECT_EQ(1, n7qSoundRecordSetInt(3, 8000));
  EXPECT_EQ(kSoundRecordErrWrongState, TakeError());
  EXPECT_EQ(44100, n7qSoundRecordGetInt(3));
  EXPECT_EQ(1, n7qSoundRecordSetInt(1, 10));
  EXPECT_EQ(kSoundRecordErrWrongState, TakeError());
  EXPECT_EQ(0, n7qSoundRecordStop());
  EXPECT_EQ(1, n7q_test::record_stops);
  EXPECT_EQ(0, n7qSoundRecordGetInt(0));
  EXPECT_EQ(1, n7qSoundRecordStop());
  EXPECT_EQ(kSoundRecordErrWrongState, TakeError());
  // A host that cannot start leaves the recording off.
  n7q_test::record_start_result = 1;
  EXPECT_EQ(1, n7qSoundRecordStart(OnBlock, nullptr));
  EXPECT_EQ(0, n7qSoundRecordGetInt(0));
  EXPECT_EQ(0, n7qSoundRecordSetInt(3, 8000));
}

// The granted rate becomes the frequency; terminating while idle records nothing.
TEST_F(SoundRecordTest, GrantedRateAndTerminate) {
  n7q_test::record_granted_rate = 22050;
  ASSERT_EQ(0, n7qSoundRecordStart(OnBlock, nullptr));
  EXPECT_EQ(22050, n7qSoundRecordGetInt(3));
  // The Ext module's stop terminates the extension: the recording stops.
  ModuleStop(kModExt);
  EXPECT_EQ(1, n7q_test::record_stops);
  ASSERT_EQ(0, ModuleStart(kModExt));
  ASSERT_EQ(0, ExtensionGet("n7qSoundRecord", kSoundRecordExtId, nullptr, 0));
  EXPECT_EQ(44100, n7qSoundRecordGetInt(3));
  // Terminating while idle records no error.
  SoundRecordTerminate();
  EXPECT_EQ(0, TakeError());
}

TEST_F(SoundRecordTest, DefaultsPassBlocksUnchanged) {
  int user = 0;
  ASSERT_EQ(0, n7qSoundRecordStart(OnBlock, &user));
  std::vector<int16_t> in = Ramp(1000, -500);
  SoundRecordDeliver(in.data(), static_cast<int>(in.size()), 0x1234, 44100, 1);
  ASSERT_EQ(1u, blocks.size());
  EXPECT_EQ(in.data(), blocks[0].samples);
  EXPECT_EQ(in, blocks[0].copy);
  EXPECT_EQ(0, blocks[0].reserved);
  EXPECT_EQ(&user, blocks[0].user);
}

// Volume 128 halves every sample, in blocks of at most 256; the last sample of a delivery
// waits for the next one, which then begins with it.
TEST_F(SoundRecordTest, HalfVolumeInBlocks) {
  ASSERT_EQ(0, n7qSoundRecordSetInt(1, 128));
  ASSERT_EQ(0, n7qSoundRecordStart(OnBlock, nullptr));
  std::vector<int16_t> in = Ramp(600, -3000, 10);
  SoundRecordDeliver(in.data(), 600, 0, 44100, 1);
  ASSERT_EQ(3u, blocks.size());
  EXPECT_EQ(256u, blocks[0].copy.size());
  EXPECT_EQ(256u, blocks[1].copy.size());
  EXPECT_EQ(87u, blocks[2].copy.size());
  std::vector<int16_t> in2 = Ramp(10, 3000, 10);
  SoundRecordDeliver(in2.data(), 10, 0, 44100, 1);
  std::vector<int16_t> out = Joined();
  in.insert(in.end(), in2.begin(), in2.end());
  ASSERT_EQ(609u, out.size());
  for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(in[i] / 2, out[i]) << i;
  // Without the volume asked for, the same settings pass the block on unchanged.
  blocks.clear();
  SoundRecordDeliver(in2.data(), 10, 0, 44100, 0);
  ASSERT_EQ(1u, blocks.size());
  EXPECT_EQ(in2.data(), blocks[0].samples);
}

// A device at twice the frequency: every second sample, with no gap where deliveries join.
TEST_F(SoundRecordTest, ResampledAcrossDeliveries) {
  ASSERT_EQ(0, n7qSoundRecordSetInt(3, 22050));
  ASSERT_EQ(0, n7qSoundRecordStart(OnBlock, nullptr));
  std::vector<int16_t> in = Ramp(2002);
  SoundRecordDeliver(in.data(), 1001, 0, 44100, 1);
  EXPECT_EQ(500u, Joined().size());
  SoundRecordDeliver(in.data() + 1001, 1001, 0, 44100, 1);
  std::vector<int16_t> out = Joined();
  ASSERT_EQ(1001u, out.size());
  for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(static_cast<int16_t>(2 * i), out[i]) << i;
  for (const Block& b : blocks) EXPECT_LE(b.copy.size(), 256u);
}

// A volume beyond 16 bits saturates the samples instead of wrapping the volume.
TEST_F(SoundRecordTest, LoudVolumeSaturates) {
  ASSERT_EQ(0, n7qSoundRecordSetInt(1, 70000));
  ASSERT_EQ(0, n7qSoundRecordStart(OnBlock, nullptr));
  std::vector<int16_t> in = {1000, -1000, 1000, 0};
  SoundRecordDeliver(in.data(), 4, 0, 44100, 1);
  std::vector<int16_t> out = Joined();
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ(32767, out[0]);
  EXPECT_EQ(-32768, out[1]);
  EXPECT_EQ(32767, out[2]);
}

// A device rate far above the frequency steps at most 16 samples at a time.
TEST_F(SoundRecordTest, StepIsClamped) {
  ASSERT_EQ(0, n7qSoundRecordSetInt(3, 1000));
  ASSERT_EQ(0, n7qSoundRecordStart(OnBlock, nullptr));
  std::vector<int16_t> in = Ramp(64);
  SoundRecordDeliver(in.data(), 64, 0, 100000, 0);
  EXPECT_EQ(4u, Joined().size());
}

}  // namespace
