// The device's properties and texts from the system's facts, and the error prompt as a
// message box.

#include <gtest/gtest.h>

#include <string>

#include "config/config.h"
#include "host/host_device.h"
#include "host/host_error.h"
#include "host/host_upcalls.h"
#include "host_fixture.h"
#include "memory/memory.h"
#include "module_table.h"
#include "startup/module_rows.h"
#include "wince_api.h"
#include "wince_control.h"
#include "device_info/wince_device.h"

using namespace wce;

namespace {

// Checks what the device reports about itself and how the error prompt words and answers its
// message box. A property test changes a copy of the default facts, and Start gives them to the
// system layer and runs HostDeviceInit before the properties are asked as numbers or texts.
// Answers can be kept in the device state, so it is cleared around every test. The loader heap and
// modules run only where StartModules is called, which has to come before StartKeyboard. The
// prompt tests need no facts: they queue a button and read back the box that was shown.
class DeviceInfoTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    *WinceDeviceStateGet() = WinceDeviceState{};
  }
  void TearDown() override {
    // Undoes StartModules in reverse, modules before the heap, and only for a test that started
    // them.
    if (modules_) {
      ModuleStop(kAllModules);
      LoaderHeapTerminate();
    }
    *WinceDeviceStateGet() = WinceDeviceState{};
    WinceHostTest::TearDown();
  }
  // The device core and the modules the Keyboard module needs, as the start-up starts them.
  void StartModules() {
    ModuleRowsRegister();
    ASSERT_EQ(LoaderHeapInit(), 0);
    ASSERT_EQ(ModuleStart(kModTimer | kModCallbacks | kModConfig), 0);
    // Set last: a failed ASSERT above returns early from this helper, and TearDown then stops
    // nothing.
    modules_ = true;
  }
  // A start of the Keyboard module over a fresh configuration that binds the two abstract
  // soft keys to these key names.
  void StartKeyboard(const char* softA, const char* softB) {
    // The configuration is stopped along with the Keyboard module, so bindings from an earlier
    // call do not survive into this one.
    ModuleStop(kModKeyboard | kModConfig);
    ASSERT_EQ(ModuleStart(kModConfig), 0);
    ASSERT_EQ(ConfigSet("N7Q", "AbsASK", softA, 1), 0);
    ASSERT_EQ(ConfigSet("N7Q", "AbsBSK", softB, 1), 0);
    // Started only after both settings are in place, since it binds the soft keys from them as it
    // starts.
    ASSERT_EQ(ModuleStart(kModKeyboard), 0);
    ASSERT_TRUE(ModuleIsStarted(kModKeyboard));
  }
  bool modules_ = false;
  // A device with these facts, started.
  void Start(const WinceDeviceFacts& f) {
    // The facts go in before the device starts. A failed ASSERT here ends only this helper, not
    // the test that called it.
    WinceSetDeviceFacts(f);
    ASSERT_EQ(HostDeviceInit(), 0);
  }
  // Copies unit by unit up to and including the terminating zero. There is no bound, so the text
  // and its zero must fit the field.
  static void SetText(WCHAR* to, const char16_t* text) {
    size_t n = 0;
    for (; text[n]; ++n) to[n] = text[n];
    to[n] = 0;
  }
};

// Starts at 5381 and takes h * 33 plus the next byte, wrapping at 32 bits: "A" gives 177573 + 65 =
// 177638. Bytes count as signed, so 0xE9 subtracts 23; an unsigned reading would give another hash
// for any text beyond ASCII.
uint32_t Djb2(const char* s) {
  uint32_t h = 5381;
  for (; *s; ++s) h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*s)));
  return h;
}

TEST_F(DeviceInfoTest, TheClassFollowsThePlatformType) {
  struct Row {
    const char16_t* platform;
    int id;
    const char* text;
  };
  // The platform text is compared with its case: "pocketpc" falls to 4000 like an unknown name.
  const Row rows[] = {{u"SmartPhone", 4001, "WINMOBILE_SP"},
                      {u"PocketPC", 4002, "WINMOBILE_PPC"},
                      {u"Jupiter", 4000, "WINCE"},
                      {u"pocketpc", 4000, "WINCE"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    WinceDeviceFacts f = WinceDeviceDefaults();
    SetText(f.platform_type, row.platform);
    Start(f);
    EXPECT_EQ(HostDeviceGetInt(kDevPropClass), row.id);
    EXPECT_STREQ(HostDeviceGetString(kDevPropClass), row.text);
  }
  WinceFailCall("SystemParametersInfoW", 1, ERROR_GEN_FAILURE);
  ASSERT_EQ(HostDeviceInit(), 0);
  EXPECT_EQ(HostDeviceGetInt(kDevPropClass), 4000) << "no platform text: another Windows CE device";
  EXPECT_EQ(HostDeviceGetInt(kDevPropOs), 4);
  EXPECT_STREQ(HostDeviceGetString(kDevPropOs), "WINMOBILE");
}

TEST_F(DeviceInfoTest, TheModelIsReadOnceAndTheCt810ByItsScreen) {
  struct Row {
    const char16_t* maker;
    int width, height;
    const char* model;
  };
  // Both conditions are needed, the maker LGE and a 240 by 400 screen in either orientation; the
  // last two rows each miss one.
  const Row rows[] = {{u"LGE", 240, 400, "LGE CT810"}, {u"LGE", 400, 240, "LGE CT810"},
                      {u"LGE", 240, 320, "LGE"},       {u"HTC", 240, 400, "HTC"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.model);
    WinceSetScreen(row.width, row.height);
    WinceDeviceFacts f = WinceDeviceDefaults();
    SetText(f.oem_info, row.maker);
    Start(f);
    EXPECT_STREQ(HostDeviceGetString(kDevPropId), row.model);
    // The property is returned as an int, so a hash above 0x7FFFFFFF comes back negative and is
    // compared as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(HostDeviceGetInt(kDevPropId)), Djb2(row.model)) << "its hash";
  }
  // The loop has already asked for the model both ways, so neither form may reach the system
  // again.
  int reads = WinceCallsOf("SystemParametersInfoW");
  HostDeviceGetString(kDevPropId);
  HostDeviceGetInt(kDevPropId);
  EXPECT_EQ(WinceCallsOf("SystemParametersInfoW"), reads) << "read once and kept";
}

TEST_F(DeviceInfoTest, ProcessorNamesArchitecturesAndTheFloatingPointUnit) {
  struct Named {
    DWORD type;
    const char* name;
  };
  // Types match exactly, not by range: 2578 is one past STRONGARM and is unknown.
  const Named names[] = {{1824, "ARM720"}, {2080, "ARM820"},       {2336, "ARM920"},
                         {2577, "STRONGARM"}, {70001, "ARM_7TDMI"}, {2578, "UNKNOWN"}};
  for (const Named& n : names) {
    WinceDeviceFacts f = WinceDeviceDefaults();
    f.processor_type = n.type;
    Start(f);
    EXPECT_STREQ(HostDeviceGetString(kDevPropOsMachine), n.name);
  }
  // The codes do not rise with the architecture: 1 is v4, 0 is v4 with Thumb, 3 is v5, 4 is v5
  // with Jazelle and 5 is v6. 0 is also the answer when no known architecture bit is set.
  struct Arch {
    DWORD features;
    int architecture, fpu;
  };
  // Bits are feature numbers: 1 v4, 2 v5, 3 v6, 5 Thumb, 6 Jazelle, 7 DSP, 9 VFP10, 15/16 VFP.
  const Arch arches[] = {
      {(1u << 1) | (1u << 2) | (1u << 5), 3, 0},             // 0x26
      {1u << 1, 1, 0},                                       // 0x02
      {(1u << 1) | (1u << 2) | (1u << 3) | (1u << 5), 5, 0}, // 0x2E
      {(1u << 1) | (1u << 5), 0, 0},                         // 0x22: ARM4T
      {0x66, 4, 0},
      {0xA6 | (1u << 9), 3, 1},
      {0xE6 | (1u << 15), 4, 1},
      {(1u << 3) | (1u << 16), 5, 1},                        // bit 3 outside the table
      {1u << 7, 0, 0},                                       // no v5
      {(1u << 2) | (1u << 7), 3, 0},                         // v5 without Jazelle
      {(1u << 2) | (1u << 6) | (1u << 7) | (1u << 23), 4, 0},
      {1u << 0, 0, 0},                                       // bit 0 is no feature
  };
  // For example 0x66 sets bits 1, 2, 5 and 6, v5 with Jazelle, and gives 4; 0xA6 has bit 7 in
  // place of bit 6 and gives 3. The FPU is decided apart from this, by bit 9, 15 or 16.
  for (const Arch& a : arches) {
    SCOPED_TRACE(testing::Message() << std::hex << a.features);
    WinceDeviceFacts f = WinceDeviceDefaults();
    f.arm_features = a.features;
    Start(f);
    EXPECT_EQ(HostDeviceGetInt(kDevPropArchitecture), a.architecture);
    EXPECT_EQ(HostDeviceGetInt(kDevPropVfp), a.fpu);
  }
}

// A processor named to the layer (as a device profile names it) reaches the image checks as
// the architecture and FPU the device reports: ARMv7 shows as ARM6, the most this table has.
TEST_F(DeviceInfoTest, NamedProcessorsGiveTheirArchitectureAndFpu) {
  struct Row {
    const char* name;
    int architecture, fpu;
  };
  // Names are taken in any case, and "+VFP" changes only the FPU column: ARMv4T stays 0 with it.
  const Row rows[] = {{"ARMv4", 1, 0},     {"ARMv4T", 0, 0},     {"ARMv5TE", 3, 0},  {"armv5tej", 4, 0},
                      {"ARMv6", 5, 0},     {"ARMv7", 5, 0},      {"ARMv5TE+VFP", 3, 1}, {"ARMv6+vfp", 5, 1},
                      {"ARMv7+VFP", 5, 1}, {"ARMv4T+VFP", 0, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Back to the defaults for each row, so that no row builds on the processor named before it.
    WinceSetDeviceFacts(WinceDeviceDefaults());
    ASSERT_TRUE(WinceSetProcessor(row.name));
    ASSERT_EQ(HostDeviceInit(), 0);
    EXPECT_EQ(HostDeviceGetInt(kDevPropArchitecture), row.architecture);
    EXPECT_EQ(HostDeviceGetInt(kDevPropVfp), row.fpu);
  }
}

TEST_F(DeviceInfoTest, LanguagesByTheirMap) {
  struct Row {
    LANGID id;
    int number;
  };
  // The low ten bits of a LANGID are the language and the rest the regional variant, and both can
  // matter: 0x0404 and 0x0804 share language 4 but give 25 and 24, while 0x041A and 0x101A both
  // give 9. An id outside the map gives 0.
  const Row rows[] = {{0x0404, 25}, {0x0804, 24}, {0x0813, 28}, {0x0413, 7},  {0x081A, 17}, {0x1C1A, 17},
                      {0x041A, 9},  {0x101A, 9},  {0x0409, 1},  {0x0407, 3},  {0x042D, 4},  {0x0456, 6},
                      {0x0417, 0},  {0x0000, 0}};
  for (const Row& row : rows) {
    WinceDeviceFacts f = WinceDeviceDefaults();
    f.ui_language = row.id;
    Start(f);
    EXPECT_EQ(HostDeviceGetInt(kDevPropLanguage), row.number) << std::hex << row.id;
  }
}

TEST_F(DeviceInfoTest, PowerMemoryVersionAndTheOthers) {
  StartModules();
  ApplicationThreadEnter();
  // What one refused query leaves behind. ErrorsTaken also empties the record, so each comparison
  // below sees only the errors since the last one.
  const std::vector<HostRecord::Error> kRefused{{kErrDevice, 1, 1}};
  WinceDeviceFacts f = WinceDeviceDefaults();
  SYSTEM_POWER_STATUS_EX2 power{};
  power.ACLineStatus = AC_LINE_ONLINE;
  power.BatteryLifePercent = 55;
  WinceSetPowerStatus(power);
  f.total_phys = 64u << 20, f.avail_phys = 12345678;
  f.major = 5, f.minor = 2;
  Start(f);
  // External power outranks the charge: the 55 percent set above is not reported.
  EXPECT_EQ(HostDeviceGetInt(kDevPropBatteryLevel), -1) << "on external power";
  EXPECT_EQ(HostDeviceGetInt(kDevPropMainsPower), 1);
  power.ACLineStatus = AC_LINE_OFFLINE;
  WinceSetPowerStatus(power);
  EXPECT_EQ(HostDeviceGetInt(kDevPropBatteryLevel), 55);
  EXPECT_EQ(HostDeviceGetInt(kDevPropMainsPower), 0);
  EXPECT_TRUE(ErrorsTaken().empty());
  // Armed twice because the battery and mains queries each ask the system themselves. A failure
  // gives 0 and an error, unlike the -1 without an error on external power.
  WinceFailCall("GetSystemPowerStatusEx2", 1, ERROR_GEN_FAILURE);
  WinceFailCall("GetSystemPowerStatusEx2", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(HostDeviceGetInt(kDevPropBatteryLevel), 0);
  EXPECT_EQ(ErrorsTaken(), kRefused);
  EXPECT_EQ(HostDeviceGetInt(kDevPropMainsPower), 0);
  EXPECT_EQ(ErrorsTaken(), kRefused);
  // The first argument is the address of the structure to fill, which no test can predict, so the
  // comparison starts at the second.
  std::vector<uint32_t> args = CallsNamed({"GetSystemPowerStatusEx2"}).back().args;
  EXPECT_EQ(std::vector<uint32_t>(args.begin() + 1, args.end()), (std::vector<uint32_t>{56, 0}))
      << "56 bytes, no fresh query";

  EXPECT_EQ(HostDeviceGetInt(kDevPropTotalMemoryKb), 65536);
  // Whole kilobytes, rounded down: 12345678 bytes give 12056.
  EXPECT_EQ(HostDeviceGetInt(kDevPropFreeMemoryKb), 12345678 / 1024);
  // The major version sits above the low 16 bits: 5.2 is 327680 + 2 = 327682.
  EXPECT_EQ(HostDeviceGetInt(kDevPropOsVersion), (5 << 16) + 2);
  EXPECT_STREQ(HostDeviceGetString(kDevPropOsVersion), "WINMOBILE (WINCE) 5.2");
  // The device core's run state, as its pause and unpause leave it.
  EXPECT_EQ(HostDeviceGetInt(kDevPropRunState), kRunRunning);
  DeviceNotify(kNotifyPause, 0);
  EXPECT_EQ(HostDeviceGetInt(kDevPropRunState), kRunPaused);
  DeviceNotify(kNotifyUnpause, 0);
  EXPECT_EQ(HostDeviceGetInt(kDevPropRunState), kRunRunning);
  // Soft key B as the Keyboard module bound it from the settings (soft key A the other way
  // round, so that asking the wrong abstract key shows).
  struct SoftKeys {
    const char *softA, *softB;
    int bLeft;
  };
  // Only "LSK" on soft key B counts as left; an unknown name counts as not left. Reading soft key
  // A by mistake would give 0, 1, 1 instead of 1, 0, 0.
  for (const SoftKeys& keys : {SoftKeys{"RSK", "LSK", 1}, SoftKeys{"LSK", "RSK", 0}, SoftKeys{"LSK", "NoSuchKey", 0}}) {
    SCOPED_TRACE(keys.softB);
    StartKeyboard(keys.softA, keys.softB);
    EXPECT_EQ(HostDeviceGetInt(kDevPropSoftKeyBLeft), keys.bLeft);
  }
  EXPECT_STREQ(HostDeviceGetString(kDevPropLocale), "");

  // Drops whatever the queries above recorded, so the first comparison in the loop starts from
  // nothing.
  ErrorsTaken();
  for (int p : {3, 6, 7, 9, 14, 15, 17, 21, 28, 31, -1}) {
    EXPECT_EQ(HostDeviceGetInt(p), -1) << p;
    EXPECT_EQ(ErrorsTaken(), kRefused) << p;
  }
  // An empty text alone does not show a refusal, since the locale is empty too; the recorded error
  // does.
  for (int p : {4, 5, 8, 27, 99}) {
    EXPECT_STREQ(HostDeviceGetString(p), "") << p;
    EXPECT_EQ(ErrorsTaken(), kRefused) << p;
  }
}

TEST_F(DeviceInfoTest, TheErrorPromptIsAMessageBox) {
  // The answer is 0 to continue, 1 to stop and 2 to ignore all, whichever button carries that
  // meaning: Cancel and Abort both give 1.
  struct Row {
    int choiceSet;
    int button;  // 0: none is shown
    int answer;
    UINT style;
    const char16_t* line;
  };
  // The style is 0x30 plus the choice set. A set outside 0 to 2 shows no box and answers 1, so the
  // program stops instead of going on unasked.
  const Row rows[] = {
      {0, IDOK, 0, 0x30, u"\nOK-Continue"},
      {1, IDOK, 0, 0x31, u"\nOK-Continue   Cancel-Stop"},
      {1, IDCANCEL, 1, 0x31, u"\nOK-Continue   Cancel-Stop"},
      {2, IDABORT, 1, 0x32, u"\nAbort-Stop   Retry-Continue    Ignore-Ignore all"},
      {2, IDRETRY, 0, 0x32, u"\nAbort-Stop   Retry-Continue    Ignore-Ignore all"},
      {2, IDIGNORE, 2, 0x32, u"\nAbort-Stop   Retry-Continue    Ignore-Ignore all"},
      {3, 0, 1, 0, nullptr},
      {-1, 0, 1, 0, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.choiceSet << " " << row.button);
    // Clears the boxes of the row before, so the count and index 0 below belong to this row.
    WinceReset();
    if (row.button) WinceMessageBoxAnswer(row.button);
    EXPECT_EQ(HostErrorPrompt(row.choiceSet, "Out of memory"), row.answer);
    if (!row.line) {
      EXPECT_EQ(WinceMessageBoxCount(), 0);
      continue;
    }
    ASSERT_EQ(WinceMessageBoxCount(), 1);
    WinceMessageBoxShown box = WinceMessageBoxAt(0);
    EXPECT_EQ(box.type, row.style);
    EXPECT_EQ(std::u16string(box.caption), u"Velmora v4.4.3 [269633]");
    EXPECT_EQ(std::u16string(box.text), u"Out of memory" + std::u16string(row.line));
  }
}

TEST_F(DeviceInfoTest, ALongPromptIsCutTo1023BytesAndItsTextStaysUtf8) {
  // The qualified calls rerun only the base fixture; this class's own SetUp and TearDown steps are
  // skipped.
  WinceHostTest::TearDown();
  WinceHostTest::SetUp();
  ASSERT_EQ(CreateMainWindow(), 0);
  std::string text(1000, 'x');
  EXPECT_EQ(HostErrorPrompt(2, text.c_str()), 1) << "a box nobody answered: its first button, Abort";
  WinceMessageBoxShown box = WinceMessageBoxAt(0);
  EXPECT_EQ(box.owner, WinceEntryStateGet()->mainWindow);
  // 1000 bytes of message leave 23 for the button line, which therefore ends at "Retry-Con".
  EXPECT_EQ(box.text_units, 1023u);
  std::u16string shown(box.text);
  EXPECT_EQ(shown.substr(1000), std::u16string(u"\nAbort-Stop   Retry-Con")) << "the line as far as it fits";
  EXPECT_EQ(HostErrorPrompt(0, std::string(2000, 'y').c_str()), 0);
  EXPECT_EQ(WinceMessageBoxAt(1).text_units, 1023u) << "no room is left for the line";
  EXPECT_EQ(HostErrorPrompt(0, "\xC3\xA9\xE2\x82\xAC"), 0);
  // The limit counts UTF-8 bytes but the box holds UTF-16: these five bytes become two units ahead
  // of the button line.
  EXPECT_EQ(std::u16string(WinceMessageBoxAt(2).text), u"\u00E9\u20AC\nOK-Continue");
  // A character whose bytes would pass the limit is left out whole.
  std::string cut = std::string(1021, 'z') + "\xE2\x82\xAC";
  // 1021 + 3 bytes would make 1024, one too many, so the whole character goes and the two bytes
  // left over take the start of the button line.
  HostErrorPrompt(0, cut.c_str());
  EXPECT_EQ(std::u16string(WinceMessageBoxAt(3).text), std::u16string(1021, u'z') + u"\nO");
  DestroyMainWindow();
}

}  // namespace
