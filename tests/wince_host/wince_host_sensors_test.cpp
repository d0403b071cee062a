// The accelerometer host of loader_wince over the layer's sensor doubles and the running
// Accelerometer module: the probe order, each source's axes, the rate of reads, start and
// stop, and the turn that the panel and a self-orienting sensor add.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "host/host_accelerometer.h"
#include "host/host_upcalls.h"
#include "input/input_modules.h"
#include "input_host_fixture.h"
#include "module_table.h"
#include "input/wince_accelerometer.h"
#include "wince_api.h"
#include "wince_control.h"
#include "display/wince_display.h"

using namespace wce;

namespace {

// The tests queue raw samples in a sensor double, start the module, and drive it by hand with
// HostAccelerometerPoll and a time in milliseconds. Reading shows what reached the application's
// side, and Reads how often the double was asked.
class SensorsHostTest : public InputHostTest {
 protected:
  // The module with no filtering of its own: each reading is the sample as turned.
  void StartAccelerometer(Settings settings = {}) { StartModules(kModAccelerometer, settings); }
  std::vector<int> Reading() { return {n7qAccelerometerGetX(), n7qAccelerometerGetY(), n7qAccelerometerGetZ()}; }
  // Counts reads at the sensor double, so a poll that read nothing can be told from one that read
  // an unchanged sample.
  int Reads(uint32_t source) { return WinceSensorCountsOf(source).reads; }
};

// Calls the turn computation directly, without a sensor or a module. The result is a number of
// quarter turns.
TEST(AccelerometerTurns, PanelTurnSelfOrientationAndSign) {
  struct Row {
    int panel, self, x, y, turns;
  };
  // Without self-orientation the result is the panel's own turn. With it, an unturned panel goes
  // by y (above 0 gives 2, otherwise 0), and a panel turned once goes by x (above 0 gives 1 + 2 =
  // 3, otherwise 1). Zero counts as not above. The rows for a panel turned 3 stay at 3 for either
  // sign.
  for (Row r : {Row{0, 0, 5, 5, 0}, Row{0, 1, 5, 5, 2}, Row{0, 1, 5, 0, 0}, Row{0, 1, 5, -5, 0},
                Row{1, 0, 5, 5, 1}, Row{1, 1, 5, -5, 3}, Row{1, 1, 0, 5, 1}, Row{1, 1, -5, 5, 1},
                Row{3, 0, 5, 5, 3}, Row{3, 1, 5, 5, 3}, Row{3, 1, -5, -5, 3}}) {
    EXPECT_EQ(AccelerometerHostTurns(r.panel, r.self, r.x, r.y), r.turns)
        << r.panel << " " << r.self << " " << r.x << " " << r.y;
  }
}

TEST_F(SensorsHostTest, OnlyTheSerialProbeAnswering) {
  WinceSensorsInstall(kWinceSensorSerial, nullptr);
  StartAccelerometer();
  ASSERT_TRUE(ModuleIsStarted(kModAccelerometer));
  EXPECT_EQ(AccelerometerSourceKind(), kSensorSerial);
  WinceDeviceFileCounts c = WinceDeviceFileCountsOf(u"ACS1:");
  // Starting the module probes the serial driver by opening its device once. Sampling has not
  // begun, so no handle may be left open.
  EXPECT_EQ(c.opens, 1);
  EXPECT_EQ(c.closes, 1) << "opened for the probe and closed again";
}

TEST_F(SensorsHostTest, NoSourceAndNoSerialLeavesTheModuleOff) {
  WinceSensorsInstall(kWinceSensorSerial, nullptr);
  // The serial driver is installed and would answer, so it is this setting that leaves the module
  // without a source.
  StartAccelerometer({{"UseAccelerometerOnCOM", "0"}});
  EXPECT_FALSE(ModuleIsStarted(kModAccelerometer));
  // The device was not even opened: the setting skips the probe instead of ignoring its result.
  EXPECT_EQ(WinceDeviceFileCountsOf(u"ACS1:").opens, 0);
  // Takes whatever error the module's start left, so that the checks below see the errors of their
  // own calls.
  ErrorTaken(kErrAccelerometer);
  EXPECT_EQ(n7qAccelerometerStart(), 1);
  EXPECT_EQ(ErrorTaken(kErrAccelerometer), (HostRecord::Error{kErrAccelerometer, 5, 1}));
  // A getter can't report failure in its value, which is a plain 0 here; the error record is what
  // tells it from a real reading.
  EXPECT_EQ(n7qAccelerometerGetX(), 0);
  EXPECT_EQ(ErrorTaken(kErrAccelerometer), (HostRecord::Error{kErrAccelerometer, 5, 1}));
  EXPECT_EQ(AccelerometerSourceKind(), -1);
}

// The raw triple (d0, d1, d2) becomes (-3 d1, 3 d0, -3 d2): 1, 2, 3 gives -6, 3, -9. The first two
// axes change places, so samples with three different values are needed to show a mix-up.
TEST_F(SensorsHostTest, SerialAxesAndTheStartsFirstSample) {
  WinceSensorsInstall(kWinceSensorSerial, nullptr);
  WinceSensorQueue(kWinceSensorSerial, 10, 20, 30);
  WinceSensorQueue(kWinceSensorSerial, 1, 2, 3);
  StartAccelerometer();
  ASSERT_EQ(n7qAccelerometerStart(), 0);
  // No poll has run yet, so this sample was read by n7qAccelerometerStart itself.
  EXPECT_EQ(Reading(), (std::vector<int>{-60, 30, -90})) << "(-3 d1, 3 d0, -3 d2), read at the start";
  ClockTo(1000);
  HostAccelerometerPoll(1000);
  EXPECT_EQ(Reading(), (std::vector<int>{-6, 3, -9}));
  // A failed read feeds nothing.
  WinceSensorQueue(kWinceSensorSerial, 100, 100, 100);
  // The planted failure leaves the queued 100, 100, 100 untaken, and the module keeps its last
  // reading. That same sample arrives at the poll of 4000.
  WinceFailCall("DeviceIoControl", 1, ERROR_GEN_FAILURE);
  HostAccelerometerPoll(2000);
  EXPECT_EQ(Reading(), (std::vector<int>{-6, 3, -9}));
  // A failing open spoils one later read, which shows that the device is opened again for each
  // read and not held from the start on.
  WinceFailCall("CreateFileW", 1, ERROR_GEN_FAILURE);
  HostAccelerometerPoll(3000);
  EXPECT_EQ(Reading(), (std::vector<int>{-6, 3, -9}));
  HostAccelerometerPoll(4000);
  EXPECT_EQ(Reading(), (std::vector<int>{-300, 300, -300}));
  // Includes the read whose DeviceIoControl failed: the handle has to be closed on that path too.
  WinceDeviceFileCounts c = WinceDeviceFileCountsOf(u"ACS1:");
  EXPECT_EQ(c.opens, c.closes) << "every open closed again";
}

TEST_F(SensorsHostTest, AQuarterTurnedPanelTurnsTheSample) {
  WinceSensorsInstall(kWinceSensorSerial, nullptr);
  WinceSensorQueue(kWinceSensorSerial, 10, 20, 30);
  // Set before the start, because the start already reads and turns the first sample.
  WinceDisplayStateGet()->panelTurn = 1;  // the GDI picture lies across a wide panel
  StartAccelerometer();
  int started = n7qAccelerometerStart();
  // Put back before the ASSERT, which could leave the test early with the display state still
  // turned.
  WinceDisplayStateGet()->panelTurn = 0;
  ASSERT_EQ(started, 0);
  EXPECT_EQ(Reading(), (std::vector<int>{-30, -60, -90})) << "(-60, 30, -90) turned once: (-y, x, z)";
}

TEST_F(SensorsHostTest, TheCycleLimitsTheReads) {
  struct Row {
    const char* cycle;
    std::vector<int64_t> polls;
    std::vector<int> readsAfter;
  };
  // With a cycle of 50 the poll at 1049 comes 49 ms after the read at 1000 and is skipped, while
  // 1050 reads again and becomes the new base, so the next read is at 1100. With a cycle of 0 each
  // poll reads, even two at the same time.
  const Row rows[] = {
      {"50", {1000, 1049, 1050, 1099, 1100}, {1, 1, 2, 2, 3}},
      {"0", {1000, 1000, 1001}, {1, 2, 3}},
  };
  for (const Row& r : rows) {
    WinceSensorsInstall(kWinceSensorSerial, nullptr);
    StartAccelerometer({{"WinMobSensorCycleTime", r.cycle}});
    ASSERT_EQ(n7qAccelerometerStart(), 0);
    // The start has already read a sample, so the polls are counted from here.
    int base = Reads(kWinceSensorSerial);
    for (size_t i = 0; i < r.polls.size(); ++i) {
      HostAccelerometerPoll(r.polls[i]);
      EXPECT_EQ(Reads(kWinceSensorSerial) - base, r.readsAfter[i]) << "cycle " << r.cycle << " poll " << r.polls[i];
    }
    // The next row installs its sensor and setting for a fresh start of the module.
    ModuleStop(kModAccelerometer);
  }
}

TEST_F(SensorsHostTest, NothingIsReadWhileNotSampling) {
  WinceSensorsInstall(kWinceSensorSerial, nullptr);
  StartAccelerometer();
  // The module is started but sampling is not, and a poll in that state must leave the sensor
  // alone.
  HostAccelerometerPoll(1000);
  EXPECT_EQ(Reads(kWinceSensorSerial), 0);
  ASSERT_EQ(n7qAccelerometerStart(), 0);
  ASSERT_EQ(n7qAccelerometerStop(), 0);
  // Taken after the stop and not assumed to be 0, since the start read a sample of its own.
  int reads = Reads(kWinceSensorSerial);
  HostAccelerometerPoll(5000);
  EXPECT_EQ(Reads(kWinceSensorSerial), reads);
  ErrorsTaken();
  // An index the host doesn't know gives -1 and an error, while index 0 below answers 1 without
  // one, although sampling has stopped.
  EXPECT_EQ(HostAccelerometerGetInt(1), -1);
  EXPECT_EQ(ErrorsTaken(), (std::vector<HostRecord::Error>{{kErrAccelerometer, 1, 1}}));
  EXPECT_EQ(n7qAccelerometerGetInt(0), 1);
  EXPECT_TRUE(ErrorsTaken().empty());
}

TEST_F(SensorsHostTest, ASelfOrientingSensorTurnsItsSamples) {
  WinceSensorsInstall(kWinceSensorSerial, nullptr);
  // Fed as (-3 d1, 3 d0, -3 d2) = (-30, 30, 0): y above 0 on an unturned panel turns it by 2.
  WinceSensorQueue(kWinceSensorSerial, 10, 10, 0);
  StartAccelerometer({{"AccelerometerSelfOrientation", "1"}});
  ASSERT_EQ(n7qAccelerometerStart(), 0);
  // Two quarter turns negate x and y and leave z: (-30, 30, 0) becomes (30, -30, 0).
  EXPECT_EQ(Reading(), (std::vector<int>{30, -30, 0}));
}

// ---- The makers' libraries ----

const char16_t kSmi[] = u"\\Windows\\SmiSensorServer_1.dll";
const char16_t kHtc[] = u"\\Windows\\HTCSensorSDK.dll";
const char16_t kAxcon[] = u"\\Windows\\Axcon.dll";

// The rows show the order Smi, HTC, Axcon, serial, with the first complete source taken. A library
// that lacks one of its entry points is passed over and unloaded again, and the probe goes on to
// the next.
TEST_F(SensorsHostTest, TheProbeOrderAndWhatStaysLoaded) {
  struct Row {
    uint32_t sources;
    const char* omitted;  // an entry point left out
    int kind;
    // Loads still held after the probe, not attempts: a library that was tried and rejected counts
    // 0.
    int smiLoads, htcLoads, axconLoads;
  };
  // In the third row HTC is present but lacks HTCSensorClose, so Axcon is used and HTC's count is
  // back at 0. In the last row the one source is incomplete, so the kind is -1 and the module
  // stays off.
  const Row rows[] = {
      {kWinceSensorSmi | kWinceSensorHtc, nullptr, kSensorSmi, 1, 0, 0},
      {kWinceSensorHtc | kWinceSensorAxcon | kWinceSensorSerial, nullptr, kSensorHtc, 0, 1, 0},
      {kWinceSensorHtc | kWinceSensorAxcon, "HTCSensorClose", kSensorAxcon, 0, 0, 1},
      {kWinceSensorSmi | kWinceSensorSerial, "SmiAccelerometerGetVector", kSensorSerial, 0, 0, 0},
      {kWinceSensorAxcon, "TSDeregisterAcceleration", -1, 0, 0, 0},
  };
  for (const Row& r : rows) {
    // The list ends at its first null, so a row without an omission passes an empty list.
    const char* const omitted[] = {r.omitted, nullptr};
    WinceSensorsInstall(r.sources, omitted);
    StartAccelerometer();
    EXPECT_EQ(AccelerometerSourceKind(), r.kind) << r.sources;
    EXPECT_EQ(ModuleIsStarted(kModAccelerometer), r.kind >= 0 ? 1 : 0);
    EXPECT_EQ(WinceLibraryLoadCount(kSmi), r.smiLoads) << r.sources;
    EXPECT_EQ(WinceLibraryLoadCount(kHtc), r.htcLoads) << r.sources;
    EXPECT_EQ(WinceLibraryLoadCount(kAxcon), r.axconLoads) << r.sources;
    ModuleStop(kModAccelerometer);
    // Stopping the module gives back the chosen library too; a count left over would also spoil
    // the next row.
    EXPECT_EQ(WinceLibraryLoadCount(kSmi) + WinceLibraryLoadCount(kHtc) + WinceLibraryLoadCount(kAxcon), 0)
        << "terminate unloads";
  }
}

int planted_calls = 0;
// Stands in for the vector entry point and counts its calls, so that the test can tell whether the
// host ever reached it.
int PlantedVector(float* v) {
  ++planted_calls;
  v[0] = v[1] = v[2] = 0;
  return 0;
}

// Places a library with the maker's file name beside the executable, shows that a load by bare
// name reaches it, and then starts the module, which must neither load it nor call into it.
TEST_F(SensorsHostTest, ALibraryPlantedInTheDataFolderIsNeverLoaded) {
  WinceSensorsInstall(0, nullptr);  // no driver of the device's own in "\Windows"
  WCHAR exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  std::u16string folder(exe);
  // Cuts the executable's path before its last backslash; the next line puts one back with the
  // library's name.
  folder = folder.substr(0, folder.find_last_of(u'\\'));
  std::u16string planted = folder + u"\\SmiSensorServer_1.dll";
  WinceLibraryEntry entry{"SmiAccelerometerGetVector", reinterpret_cast<void*>(&PlantedVector)};
  WinceLibraryRegister(planted.c_str(), &entry, 1);
  // A bare name would find it first.
  HMODULE bare = LoadLibraryW(u"SmiSensorServer_1.dll");
  // Without this check the test could pass simply because the planted file can't be found at all.
  ASSERT_NE(bare, nullptr);
  // Gives back the test's own load, so that the count of 0 below speaks for the module alone.
  FreeLibrary(bare);
  // With the serial probe off as well, no source is left, and a started module could mean just
  // that the planted library was used.
  StartAccelerometer({{"UseAccelerometerOnCOM", "0"}});
  EXPECT_FALSE(ModuleIsStarted(kModAccelerometer));
  EXPECT_EQ(WinceLibraryLoadCount(planted.c_str()), 0);
  EXPECT_EQ(planted_calls, 0);
}

// Each library has its own axes. Smi gives floats that become thousandths as (x, -y, -z), HTC
// gives (d0, -d1, d2), and Axcon gives (d1, -d0, -d2).
TEST_F(SensorsHostTest, AxesOfEachLibrary) {
  WinceSensorsInstall(kWinceSensorSmi, nullptr);
  WinceSensorQueueVector(0.5f, 0.25f, -1.0f);
  // Scaled and signed these are -1.5 and -1.5. The cut toward zero makes both -1, where rounding
  // down would make -2.
  WinceSensorQueueVector(-0.0015f, 0.0015f, 0.0f);
  StartAccelerometer();
  ASSERT_EQ(n7qAccelerometerStart(), 0);
  EXPECT_EQ(Reading(), (std::vector<int>{500, -250, 1000}));
  HostAccelerometerPoll(1000);
  EXPECT_EQ(Reading(), (std::vector<int>{-1, -1, 0})) << "toward zero";
  WinceSensorQueueVector(1.0f, 1.0f, 1.0f);
  // The sample queued above stays unseen and the reading of the last good read remains.
  WinceFailCall("SmiAccelerometerGetVector", 1, ERROR_GEN_FAILURE);
  HostAccelerometerPoll(2000);
  EXPECT_EQ(Reading(), (std::vector<int>{-1, -1, 0})) << "a failed read feeds nothing";
  ModuleStop(kModAccelerometer);

  WinceSensorsInstall(kWinceSensorHtc, nullptr);
  WinceSensorQueue(kWinceSensorHtc, 7, 8, 9);
  StartAccelerometer();
  ASSERT_EQ(n7qAccelerometerStart(), 0);
  EXPECT_EQ(Reading(), (std::vector<int>{7, -8, 9}));
  ModuleStop(kModAccelerometer);

  WinceSensorsInstall(kWinceSensorAxcon, nullptr);
  // 1, 2, 3 becomes 2, -1, -3, and 4, 5, 6 becomes 5, -4, -6.
  WinceSensorQueue(kWinceSensorAxcon, 1, 2, 3);
  WinceSensorQueue(kWinceSensorAxcon, 4, 5, 6);
  StartAccelerometer();
  ASSERT_EQ(n7qAccelerometerStart(), 0);
  EXPECT_EQ(Reading(), (std::vector<int>{2, -1, -3}));
  WinceFailCall("TSGetAcceleration", 1, ERROR_GEN_FAILURE);
  HostAccelerometerPoll(1000);
  EXPECT_EQ(Reading(), (std::vector<int>{2, -1, -3}));
  // The same time as the failed poll, and still a read: Axcon is not held back by a cycle on the
  // host's side.
  HostAccelerometerPoll(1000);
  EXPECT_EQ(Reading(), (std::vector<int>{5, -4, -6})) << "Axcon is read on every step";
  HostAccelerometerPoll(1001);
  EXPECT_EQ(Reads(kWinceSensorAxcon), 3) << "the start's, and one on each later step (the failed one gave none)";
}

// HTC's handle and Axcon's registration last from a start to its stop, so two rounds give two of
// each. A start that fails must leave nothing for a later stop to release.
TEST_F(SensorsHostTest, StartsAndStopsOpenAndRegisterEachTime) {
  WinceSensorsInstall(kWinceSensorHtc, nullptr);
  StartAccelerometer();
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(n7qAccelerometerStart(), 0);
    ASSERT_EQ(n7qAccelerometerStop(), 0);
  }
  WinceSensorCounts htc = WinceSensorCountsOf(kWinceSensorHtc);
  EXPECT_EQ(htc.opens, 2);
  EXPECT_EQ(htc.closes, 2);
  WinceFailCall("HTCSensorOpen", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(n7qAccelerometerStart(), 1) << "no sensor handle";
  // The failed start did not enter sampling, so the stop is refused as well.
  EXPECT_EQ(n7qAccelerometerStop(), 1) << "not sampling";
  ModuleStop(kModAccelerometer);
  // Still the two closes from the loop: neither the refused stop nor the module's stop closed a
  // handle that was not opened.
  EXPECT_EQ(WinceSensorCountsOf(kWinceSensorHtc).closes, 2);

  WinceSensorsInstall(kWinceSensorAxcon, nullptr);
  StartAccelerometer({{"WinMobSensorCycleTime", "20"}});
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(n7qAccelerometerStart(), 0);
    ASSERT_EQ(n7qAccelerometerStop(), 0);
  }
  WinceSensorCounts ax = WinceSensorCountsOf(kWinceSensorAxcon);
  EXPECT_EQ(ax.registers, 2);
  EXPECT_EQ(ax.deregisters, 2);
  // The configured cycle time is handed to Axcon with the registration.
  EXPECT_EQ(ax.cycleMs, 20u);
  WinceFailCall("TSRegisterAcceleration", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(n7qAccelerometerStart(), 1);
  ModuleStop(kModAccelerometer);
  EXPECT_EQ(WinceSensorCountsOf(kWinceSensorAxcon).deregisters, 2) << "no registration to give back";
}

}  // namespace
