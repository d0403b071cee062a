// The device profile: the default device a reset builds (the one the program starts on), a
// profile's every part as the system's calls see it, its errors, the timed feeds, and the
// program's start from the executable's folder.

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// Builds emulated devices from profile texts and checks what the system calls then report. The
// path is the same in most tests: write feed or media files into the sandbox folder, let Use parse
// a text over the default profile and start a fresh device from it, then ask through the static
// helpers or the calls themselves. Feed files are read while the profile is parsed, so they have
// to exist before that. Where time matters, the clock is held and moved by hand, which makes
// lengths and feed times exact. The derived fixture adds queries for status entries, filters and
// satellite fixes.
constexpr GUID kInternet = {0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};

// Keeps COM and WinSock started for the length of a test, because the helpers create COM objects
// and resolve names. A test that calls Use gets both started anew on the device that replaces the
// first one.
class DeviceProfileTest : public WinceTest {
 protected:
  void SetUp() override {
    WinceTest::SetUp();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // 0x0101 asks for WinSock 1.1, with the minor version in the high byte and the major in the
    // low one.
    WSADATA data{};
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
  }
  void TearDown() override {
    // Undoes SetUp in reverse order, while the base fixture's device is still there to take the
    // calls.
    WSACleanup();
    CoUninitialize();
    WinceTest::TearDown();
  }
  // Builds the device from the profile text (read over the default), keeping the sandbox.
  void Use(const std::string& text) {
    WinceDeviceProfile profile = WinceDeviceProfileDefault();
    std::string error;
    // The text comes from memory, so no device.txt has to exist. The path still matters: errors
    // begin with it, and a relative feed name such as tilt.txt is looked up in its folder. A
    // failed assertion leaves Use alone, and the calling test runs on.
    ASSERT_TRUE(WinceDeviceProfileParse(text, (root_ + "/device.txt").c_str(), &profile, &error)) << error;
    WinceDeviceUse(profile);  // a fresh device: this thread starts COM and WinSock again
    WinceSetRoot(root_.c_str());
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    WSADATA data{};
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
  }
  static bool ClassRegistered(REFCLSID clsid) {
    IUnknown* object = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
    if (object != nullptr) object->lpVtbl->Release(object);
    // One error code alone means an absent class. A class that is registered but fails for another
    // reason still counts as registered.
    return hr != REGDB_E_CLASSNOTREG;
  }
  static std::u16string Platform() {
    // Zeroed so that a failed call, which EXPECT_TRUE reports without stopping, still leaves a
    // terminated, empty string to return.
    WCHAR text[64] = {};
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, 64, text, 0));
    return text;
  }
  // The status of establishing a connection to the network; the connection stays open in
  // *connection when one is given (null when none came).
  static DWORD Establish(const GUID& network, HANDLE* connection = nullptr) {
    CONNMGR_CONNECTIONINFO info{};
    info.cbSize = sizeof info;
    // The flag marks guidDestNet as filled in; the connection manager goes by these flags to know
    // which fields of the structure count.
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.guidDestNet = network;
    HANDLE opened = nullptr;
    DWORD status = 0;
    // The outcome is read from status, not from the return value, as a refused connection is an
    // expected answer here. The call may wait up to 1000 ms.
    ConnMgrEstablishConnectionSync(&info, &opened, 1000, &status);
    // A caller that passes a pointer takes over the handle and must release it. Without one the
    // handle is released here, so a mere status query leaves no connection open.
    if (connection != nullptr) *connection = opened;
    else if (opened != nullptr) ConnMgrReleaseConnection(opened, 0);
    return status;
  }
  static DWORD Connect() {
    return Establish(kInternet);
  }
  // The address a name resolves to, in host order; 0 when it does not.
  static uint32_t Resolve(const char* name) {
    // The qualifier picks the layer's function even where the host's headers declare one of the
    // same name.
    hostent* h = wce::gethostbyname(name);
    if (h == nullptr || h->h_addr_list == nullptr || h->h_addr_list[0] == nullptr) return 0;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(h->h_addr_list[0]);
    // The bytes come in network order, highest first: 127, 0, 0, 1 gives 0x7F000001 on a host of
    // either byte order. Widening to uint32_t before the shift matters for a first byte of 128 or
    // more, which would not fit a signed int after moving up 24 bits.
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  }
  static UINT Leds() {
    NLED_COUNT_INFO count{};
    EXPECT_TRUE(NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count));
    return count.cLeds;
  }
  static std::vector<float> SmiVector() {
    // The driver's function is looked up by name, as a program would from the driver's library,
    // and cast to its signature. An empty vector stands for both a missing entry and a failed
    // read, so neither can be taken for a reading of zeros.
    auto read = reinterpret_cast<int (*)(float*)>(WinceSensorEntry(kWinceSensorSmi, "SmiAccelerometerGetVector"));
    if (read == nullptr) return {};
    // Starts at 9, a value the tests expect nowhere, so a driver that reports success without
    // writing the vector is caught.
    float v[3] = {9, 9, 9};
    if (read(v) != 0) return {};
    return {v[0], v[1], v[2]};
  }
  static SYSTEM_POWER_STATUS_EX2 Power() {
    SYSTEM_POWER_STATUS_EX2 s{};
    // The call returns the number of bytes it filled in, so the full size is the sign of success.
    EXPECT_EQ(GetSystemPowerStatusEx2(&s, sizeof s, FALSE), sizeof s);
    return s;
  }
  // RenderFile's answer for the file, and with success how long it plays until EC_COMPLETE
  // (0 when it never completes within 10 s).
  static HRESULT Play(LPCWSTR file, uint32_t* plays_ms) {
    IGraphBuilder* g = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&g)), S_OK);
    if (g == nullptr) return E_FAIL;
    HRESULT hr = g->lpVtbl->RenderFile(g, file, nullptr);
    *plays_ms = 0;
    // A refused file leaves plays_ms at 0 and skips the playing; the caller tells this from a file
    // that never completes by the returned HRESULT.
    if (SUCCEEDED(hr)) {
      IMediaControl* control = nullptr;
      IMediaEventEx* events = nullptr;
      g->lpVtbl->QueryInterface(g, IID_IMediaControl, reinterpret_cast<void**>(&control));
      g->lpVtbl->QueryInterface(g, IID_IMediaEventEx, reinterpret_cast<void**>(&events));
      // With the clock held, playing time passes through the loop's own steps alone, so the
      // measured length doesn't depend on how fast the host runs.
      WinceClockHold();
      control->lpVtbl->Run(control);
      // Steps 1 ms at a time and polls with a timeout of 0. A file of 1200 ms should report
      // EC_COMPLETE after the 1200th step, which makes plays_ms 1200 and ends the loop. At most
      // one event is taken per step, and events with another code are passed over.
      for (uint32_t ms = 1; ms <= 10000 && *plays_ms == 0; ++ms) {
        WinceClockAdvance(1);
        LONG code = 0;
        LONG_PTR p1, p2;
        if (events->lpVtbl->GetEvent(events, &code, &p1, &p2, 0) == S_OK && code == EC_COMPLETE) *plays_ms = ms;
      }
      control->lpVtbl->Stop(control);
      events->lpVtbl->Release(events);
      control->lpVtbl->Release(control);
    }
    g->lpVtbl->Release(g);
    return hr;
  }
};

TEST_F(DeviceProfileTest, TheResetBuildsTheDefaultDevice) {
  EXPECT_EQ(Platform(), u"PocketPC");
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
  // Data1, printed in hexadecimal, tells which of the four classes is missing when the check
  // fails.
  for (const CLSID* c : {&CLSID_FilterGraph, &CLSID_FilterMapper, &CLSID_ImagingFactory, &CLSID_Application}) {
    EXPECT_TRUE(ClassRegistered(*c)) << std::hex << c->Data1;
  }
  EXPECT_EQ(Connect(), CONNMGR_STATUS_CONNECTED) << "the data connection comes up at once";
  EXPECT_EQ(Resolve("localhost"), 0x7F000001u);
  EXPECT_EQ(Resolve("elsewhere.test"), 0u);
  EXPECT_EQ(Leds(), 2u);
  EXPECT_EQ(VibrateGetDeviceCaps(1), 1);
  EXPECT_EQ(SmiVector(), (std::vector<float>{0, 0, 1})) << "at rest, gravity down";
  EXPECT_EQ(WinceContactCount(), 0);
  EXPECT_EQ(Power().BatteryLifePercent, 100);
  EXPECT_EQ(Power().ACLineStatus, AC_LINE_UNKNOWN);
  WriteHostFile("tune.mp3", "ID3");
  uint32_t plays = 0;
  EXPECT_EQ(Play(u"\\tune.mp3", &plays), S_OK);
  // The file holds three bytes and no sound, so the length can't come from its content; it has to
  // be the profile's default.
  EXPECT_EQ(plays, WinceDeviceProfileDefault().audio_length_ms);
}

TEST_F(DeviceProfileTest, AProfileDescribesEveryPartOfTheDevice) {
  // None of these files is real media. Their lengths and failures come from the profile's media
  // keys, and the names decide which key applies.
  WriteHostFile("a.mp3", "ID3");
  WriteHostFile("b.mp3", "ID3");
  WriteHostFile("c.wav", "RIFF");
  Use("# a phone\n"
      "device.class = smartphone\n"
      "screen = 176x220\n"
      "processor.type = 2577\n"
      "processor.features = 0x5\n"
      "com.contacts = 0\n"
      "com.imaging = 0\n"
      "network = fails\n"
      "network.name = game.test 10.1.2.3\n"
      "network.name = GAME2.test 10.1.2.4\n"
      "network.host_name = phone\n"
      "leds = 0\n"
      "vibration.caps = 3\n"
      "accelerometer = none\n"
      "contact = 0: Ada ; 1:Lovelace\n"
      "contact = 0:Charles\n"
      "media.audio_ms = 300\n"
      "media.length = \\a.mp3 1200\n"
      "media.fail = \\b.mp3\n"
      "registry.dword = HKLM\\Software\\Game, Level, 7\n"
      "registry.string = HKCU\\Software\\Game, Player, Ada L\n"
      "power.battery = 40\n"
      "power.ac = online\n");
  // The text above also shows the reader's leniency: a comment line, blanks around contact fields,
  // several fields in one contact line, and keys such as contact and network.name that add an
  // entry with each line.
  EXPECT_EQ(Platform(), u"SmartPhone");
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 176);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 220);
  // Feature numbers start at 0x80000000 and each selects one bit of processor.features. 0x5 is
  // binary 101, so bits 0 and 2 are present and bit 1 is absent.
  EXPECT_TRUE(IsProcessorFeaturePresent(0x80000000u));
  EXPECT_FALSE(IsProcessorFeaturePresent(0x80000001u));
  EXPECT_TRUE(IsProcessorFeaturePresent(0x80000002u));
  EXPECT_TRUE(ClassRegistered(CLSID_FilterGraph));
  // com.contacts = 0 takes this class away and com.imaging = 0 the next one, while the filter
  // graph, which no line mentions, stays.
  EXPECT_FALSE(ClassRegistered(CLSID_Application));
  EXPECT_FALSE(ClassRegistered(CLSID_ImagingFactory));
  EXPECT_EQ(Connect(), CONNMGR_STATUS_CONNECTIONFAILED);
  EXPECT_EQ(Resolve("game.test"), 0x0A010203u);
  EXPECT_EQ(Resolve("GAME2.test"), 0x0A010204u);
  EXPECT_EQ(Resolve("localhost"), 0x7F000001u) << "always there";
  char name[32] = {};
  EXPECT_EQ(wce::gethostname(name, static_cast<int>(sizeof name)), 0);
  EXPECT_STREQ(name, "phone");
  EXPECT_EQ(Leds(), 0u);
  EXPECT_EQ(VibrateGetDeviceCaps(1), 3);
  // With accelerometer = none the lookup itself fails, as it would on a device without the driver,
  // instead of giving an entry that returns errors.
  EXPECT_EQ(WinceSensorEntry(kWinceSensorSmi, "SmiAccelerometerGetVector"), nullptr);
  // Two contact lines make two contacts, in the order of the lines. The first carries accessors 0
  // and 1, the second accessor 0 alone.
  ASSERT_EQ(WinceContactCount(), 2);
  std::u16string text;
  EXPECT_TRUE(WinceContactGet(WinceContactOidAt(0), 0, &text));
  EXPECT_EQ(text, u"Ada");
  EXPECT_TRUE(WinceContactGet(WinceContactOidAt(0), 1, &text));
  EXPECT_EQ(text, u"Lovelace");
  EXPECT_TRUE(WinceContactGet(WinceContactOidAt(1), 0, &text));
  EXPECT_EQ(text, u"Charles");
  uint32_t plays = 0;
  EXPECT_EQ(Play(u"\\a.mp3", &plays), S_OK);
  EXPECT_EQ(plays, 1200u) << "its own length";
  EXPECT_EQ(Play(u"a.mp3", &plays), S_OK);
  EXPECT_EQ(plays, 1200u) << "the same file named from the top without its backslash";
  EXPECT_EQ(Play(u"\\c.wav", &plays), S_OK);
  // No media.length line names c.wav, so media.audio_ms applies.
  EXPECT_EQ(plays, 300u) << "the audio default";
  // The file exists, so this answer comes from the media.fail line and not from a failed lookup.
  EXPECT_EQ(Play(u"\\b.mp3", &plays), VFW_E_UNSUPPORTED_STREAM);
  DWORD level = 0;
  EXPECT_TRUE(WinceRegistryGetDword(HKEY_LOCAL_MACHINE, u"Software\\Game", u"Level", &level));
  EXPECT_EQ(level, 7u);
  WCHAR player[32] = {};
  EXPECT_TRUE(WinceRegistryGetString(HKEY_CURRENT_USER, u"Software\\Game", u"Player", player, 32));
  EXPECT_EQ(std::u16string(player), u"Ada L");
  EXPECT_EQ(Power().BatteryLifePercent, 40);
  EXPECT_EQ(Power().ACLineStatus, AC_LINE_ONLINE);
}

TEST_F(DeviceProfileTest, AWrongLineStopsTheReadingNamingFileLineAndKey) {
  // One fault for each feed file: a time that goes back from 100 to 50, three numbers where four
  // are needed, a latitude of 91 and a longitude of -181, both one degree out of range.
  WriteHostFile("late.txt", "100 0 0 1\n50 0 0 1\n");
  WriteHostFile("short.txt", "100 0 0\n");
  WriteHostFile("north.txt", "0 91 0\n");
  WriteHostFile("east.txt", "0 0 -181\n");
  MakeHostFolder("folder");
  // A message here may stop short of the full text, since it is compared as a beginning. That
  // keeps host-dependent parts, such as the feed file's full path, out of the table.
  struct Row {
    std::string line;
    std::string message;  // after "<file>:2: "
  } rows[] = {
      {"colour = red", "unknown key \"colour\""},
      {"Screen = 240x320", "unknown key \"Screen\""},
      {"screen 240x320", "\"screen 240x320\" is not <key> = <value>"},
      {"screen = 0x320", "screen: value \"0x320\" is not WIDTHxHEIGHT with sides 1..2048"},
      {"screen = 240x4000", "screen: value \"240x4000\" is not WIDTHxHEIGHT"},
      {"leds = 17", "leds: value \"17\" is not a number in 0..16"},
      {"leds = two", "leds: value \"two\" is not a number in 0..16"},
      {"power.battery = 101", "power.battery: value \"101\" is not a number in 0..100"},
      {"com.imaging = yes", "com.imaging: value \"yes\" is not 0 or 1"},
      {"device.class = tablet", "device.class: value \"tablet\" is not one of pocketpc, smartphone"},
      {"network = sometimes", "network: value \"sometimes\" is not one of connects, fails"},
      {"network.name = game.test", "network.name: value \"game.test\" is not <name> <IPv4 address>"},
      {"network.name = game.test 10.1.2.256", "network.name: \"10.1.2.256\" is not an IPv4 address"},
      {"network.name = game.test 10.1.2", "network.name: \"10.1.2\" is not an IPv4 address"},
      {"install.folder = Program Files\\Game", "install.folder: value \"Program Files\\Game\" is not a Windows CE path"},
      {"install.folder = \\Game\\..\\Windows", "install.folder: value \"\\Game\\..\\Windows\" is not a Windows CE path"},
      {"install.folder = \\Game\\", "install.folder: value \"\\Game\\\" is not a Windows CE path"},
      {"media.fail = song.mp3", "media.fail: value \"song.mp3\" is not a Windows CE path"},
      {"media.length = \\a.mp3 0", "media.length: value \"0\" is not a number in 1..86400000"},
      {"contact = 50:Ada", "contact: \"50:Ada\" is not <accessor 0..49>:<text>"},
      {"contact = Ada", "contact: \"Ada\" is not <accessor 0..49>:<text>"},
      {"registry.dword = HKXX\\Software, A, 1", "registry.dword: value \"HKXX\" is not one of HKCR, HKCU, HKLM"},
      {"registry.dword = HKLM\\Software, A, -1", "registry.dword: value \"-1\" is not a number in 0..4294967295"},
      {"registry.string = HKLM\\Software A", "registry.string: value \"HKLM\\Software A\" is not <ROOT>\\<key>, <name>, <text>"},
      {"gps.feed = missing.txt", "gps.feed: feed file "},
      {"gps.feed = north.txt", "gps.feed: feed file "},
      {"gps.feed = east.txt", "gps.feed: feed file "},
      {"gps.feed = folder", "gps.feed: feed file "},
      {"network.name = game.test 10.1.2.3 " + std::string(5000, 'x'), "the line is longer than 4096 bytes"},
      {"network.host_name = " + std::string(3000, 'h'), "network.host_name: value \"" + std::string(64, 'h') + "...\" is not"},
      {"memory.total_mb = 4", "memory.total_mb: value \"4\" is not a number in 8..1024"},
      {"memory.free_mb = 0", "memory.free_mb: value \"0\" is not a number in 1..1024"},
      {"gps.satellite = 3 40 91 44", "gps.satellite: value \"3 40 91 44\" is not <number 1..255> <azimuth 0..359>"},
      {"gps.used = 13", "gps.used: value \"13\" is not a number in 0..12"},
      {"gps.dilution = 1.2", "gps.dilution: value \"1.2\" is not <horizontal> <vertical>"},
      {"gps.dilution = 1.2 nan", "gps.dilution: value \"nan\" is not a number in 0.5..99"},
      {"network.type = lte", "network.type: value \"lte\" is not one of gprs, edge, umts"},
      {"network.entry = wifi sometimes Cafe", "network.entry: value \"sometimes\" is not one of connected, available, fails"},
      {"network.entry = wifi available", "network.entry: value \"wifi available\" is not <kind> <connected|available|fails> <name>"},
      {"network.connection = " + std::string(64, 'c'), "network.connection: value \""},
      {"media.mp3_source = 2", "media.mp3_source: value \"2\" is not 0 or 1"},
      {"accelerometer.feed = late.txt", "accelerometer.feed: feed file "},
      {"accelerometer.feed = short.txt", "accelerometer.feed: feed file "},
  };
  for (const Row& r : rows) {
    // Taken afresh for each row, so that a change made by one row can't hide in the next.
    WinceDeviceProfile profile = WinceDeviceProfileDefault();
    std::string error, file = root_ + "/device.txt";
    // The wrong line sits between two good ones. It is the second, hence the ":2:" in the message,
    // and leds must end as the default 2: neither the 3 read before the error nor the 5 after it
    // may reach the caller's profile.
    EXPECT_FALSE(WinceDeviceProfileParse("leds = 3\n" + r.line + "\nleds = 5\n", file.c_str(), &profile, &error))
        << r.line;
    // The row with 3000 letters shows the cut: the message quotes the first 64 and then three
    // dots.
    EXPECT_LT(error.size(), 400u) << "a long value is not echoed whole";
    // rfind with position 0 can match at the start alone, so this is a test for a prefix.
    EXPECT_EQ(error.rfind(file + ":2: " + r.message, 0), 0u) << error;
    EXPECT_EQ(profile.leds, 2) << "unchanged: " << r.line;
  }
  // The feed files' own lines are named.
  WinceDeviceProfile profile = WinceDeviceProfileDefault();
  std::string error;
  // Two places are named in one message: the profile's line that asked for the feed, and the line
  // in the feed that is wrong.
  EXPECT_FALSE(WinceDeviceProfileParse("accelerometer.feed = late.txt\n", (root_ + "/d.txt").c_str(), &profile, &error));
  EXPECT_NE(error.find("late.txt line 2: \"50 0 0 1\" is not <ms> <x> <y> <z> in time order"), std::string::npos)
      << error;
  for (const char* feed : {"north.txt", "east.txt"}) {
    EXPECT_FALSE(WinceDeviceProfileParse(std::string("gps.feed = ") + feed + "\n", (root_ + "/d.txt").c_str(), &profile, &error));
    EXPECT_NE(error.find(std::string(feed) + " line 1: "), std::string::npos) << error;
    EXPECT_NE(error.find("is not <ms> <latitude -90..90> <longitude -180..180>"), std::string::npos) << error;
  }
  EXPECT_FALSE(WinceDeviceProfileParse("gps.feed = folder\n", (root_ + "/d.txt").c_str(), &profile, &error));
  EXPECT_NE(error.find("feed file " + Host("folder") + ": is a folder, not a plain file"), std::string::npos) << error;
  // Facts two keys give together.
  EXPECT_FALSE(WinceDeviceProfileParse("memory.total_mb = 32\nmemory.free_mb = 48\n", "d.txt", &profile, &error));
  EXPECT_EQ(error, "d.txt: memory.free_mb 48 is more than memory.total_mb 32");
  // The single gps.satellite line replaces the default's eight satellites instead of adding to
  // them, so 1 is in view and 2 can't be used, though 2 is within the key's range of 0..12.
  EXPECT_FALSE(WinceDeviceProfileParse("gps.satellite = 5 10 20 30\ngps.used = 2\n", "d.txt", &profile, &error));
  EXPECT_EQ(error, "d.txt: gps.used 2 is more than the 1 satellites in view");
  // A repeatable key has a bound of its own: the 257th name is refused, not taken slowly.
  std::string names;
  for (int i = 0; i < 257; ++i) names += "network.name = host" + std::to_string(i) + ".test 10.0.0.1\n";
  EXPECT_FALSE(WinceDeviceProfileParse(names, "d.txt", &profile, &error));
  EXPECT_EQ(error, "d.txt:257: network.name: more than 256 lines");
  // A file that cannot be read.
  EXPECT_FALSE(WinceDeviceProfileRead((root_ + "/none.txt").c_str(), &profile, &error));
  EXPECT_EQ(error, root_ + "/none.txt: cannot be read (No such file or directory)");
}

TEST_F(DeviceProfileTest, AByteOrderMarkAndPathsWithBlanksAreTaken) {
  MakeHostFolder("Program Files");
  MakeHostFolder("Program Files/Game");
  WriteHostFile("Program Files/Game/tune.mp3", "ID3");
  // The mark's literal is closed before "device", because d and e are hexadecimal digits and would
  // be taken into the \xBF escape. The lines end in \r\n, and the carriage return must not become
  // part of a value. In media.length the number follows the last blank; a split at the first would
  // leave "\Program" as the path.
  Use("\xEF\xBB\xBF" "device.class = smartphone\r\nmedia.length = \\Program Files\\Game\\tune.mp3 1500\r\n");
  EXPECT_EQ(Platform(), u"SmartPhone") << "the first key after the mark";
  uint32_t plays = 0;
  EXPECT_EQ(Play(u"\\Program Files\\Game\\tune.mp3", &plays), S_OK);
  EXPECT_EQ(plays, 1500u) << "the length of the file whose path holds a blank";
}

// What the host's Parts read of the device beyond the plain facts: its memory, each fix's
// speed, heading, dilution and satellites, the data connection's name and status entries,
// and the MP3 source filter the filter lookup finds; the default first, then a profile's.
class DeviceWorldTest : public DeviceProfileTest {
 protected:
  // One status entry by value, so that it outlives the buffer the system filled. The comparison
  // lets a whole list be checked at once, its order included.
  struct Listed {
    DWORD type, subtype, status;
    std::u16string name;
    bool operator==(const Listed& o) const {
      return type == o.type && subtype == o.subtype && status == o.status && name == o.name;
    }
  };
  static std::vector<Listed> StatusList() {
    DWORD size = 0;
    std::vector<Listed> out;
    // The first call passes no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER (122,
    // or 0x7A, in an HRESULT) while it stores the size needed. Another answer gives an empty list.
    if (ConnMgrQueryDetailedStatus(nullptr, &size) != static_cast<HRESULT>(0x8007007A)) return out;
    // Units of 8 bytes give the alignment that a structure with pointers needs. The count rounds
    // up: a size of 20 gives 20 / 8 + 1 = 3 units, or 24 bytes.
    std::vector<uint64_t> buffer(size / 8 + 1);
    auto* list = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(buffer.data());
    EXPECT_EQ(ConnMgrQueryDetailedStatus(list, &size), S_OK);
    // The entries are chained inside the one buffer, so there is nothing to free one by one, but
    // the names have to be copied out before it goes.
    for (auto* e = list; e != nullptr; e = e->pNext) {
      EXPECT_EQ(e->guidDestNet, kInternet);
      out.push_back(Listed{e->dwType, e->dwSubtype, e->dwConnectionStatus, e->szDescription});
    }
    return out;
  }
  // The name the provider's details of an established connection begin with.
  static std::u16string ConnectionName() {
    HANDLE connection = nullptr;
    Establish(kInternet, &connection);
    constexpr GUID kProvider = {0xAF96B0BD, 0xA481, 0x482C, {0xA0, 0x94, 0xA8, 0x44, 0x87, 0x67, 0xA0, 0xC0}};
    alignas(8) BYTE block[1288] = {};
    std::u16string name;
    if (connection != nullptr &&
        SUCCEEDED(ConnMgrProviderMessage(connection, &kProvider, nullptr, 0, 0, block, sizeof block))) {
      // The text begins 8 bytes into the block, which is aligned to 8 so that it can be read as
      // 16-bit units. It is copied before the connection is released.
      name = reinterpret_cast<const char16_t*>(block + 8);
    }
    if (connection != nullptr) ConnMgrReleaseConnection(connection, 0);
    return name;
  }
  // Goes through the lookup a player would use: ask the mapper for matching filters, create each
  // one, and ask it for IFileSourceFilter. That last step matters because a match speaks for the
  // filter's output alone and doesn't show that it can open a file.
  static bool Mp3SourceFound() {
    IFilterMapper* mapper = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                reinterpret_cast<void**>(&mapper)))) {
      return false;
    }
    constexpr GUID kMp3 = {0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    IEnumRegFilters* list = nullptr;
    bool found = false;
    // Asks for filters that need no input pin but have an output pin giving MP3 audio; the two
    // GUID_NULL values leave the input type open.
    if (SUCCEEDED(mapper->lpVtbl->EnumMatchingFilters(mapper, &list, 0, FALSE, GUID_NULL, GUID_NULL, FALSE, TRUE,
                                                      MEDIATYPE_Audio, kMp3))) {
      REGFILTER* reg = nullptr;
      ULONG got = 0;
      while (list->lpVtbl->Next(list, 1, &reg, &got) == S_OK && got == 1) {
        IBaseFilter* filter = nullptr;
        if (SUCCEEDED(CoCreateInstance(reg->Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                       reinterpret_cast<void**>(&filter)))) {
          IFileSourceFilter* source = nullptr;
          if (SUCCEEDED(filter->lpVtbl->QueryInterface(filter, IID_IFileSourceFilter, reinterpret_cast<void**>(&source)))) {
            source->lpVtbl->Release(source);
            found = true;
          }
          filter->lpVtbl->Release(filter);
        }
        // The mapper allocates each entry and the caller frees it, after its Clsid has been used.
        // The loop runs on once a source is found, so the remaining entries are freed in the same
        // way.
        CoTaskMemFree(reg);
      }
      list->lpVtbl->Release(list);
    }
    mapper->lpVtbl->Release(mapper);
    return found;
  }
  // The fix the feed's first line gives (fed at once).
  GPS_POSITION Fix(const std::string& line) {
    WriteHostFile("fix.txt", line + "\n");
    // The feed has to be on disk by now, since parsing the profile opens it. Use replaces the
    // device, so results a test wants from the earlier one must be taken before it calls Fix.
    Use("gps.feed = fix.txt\n" + extra_);
    HANDLE fresh = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE device = GPSOpenDevice(fresh, nullptr, nullptr, 0);
    // Hands over the readings whose time has come. The callers' lines start at 0 ms and are due at
    // once on the new device's clock; a later time would leave no fix to read.
    WinceDeviceFeedsDue();
    GPS_POSITION fix{};
    // The version and size tell the driver which layout the caller expects, and must be set before
    // the call.
    fix.dwVersion = GPS_VERSION_1;
    fix.dwSize = sizeof fix;
    EXPECT_EQ(GPSGetPosition(device, &fix, 10000, 0), 0u);
    GPSCloseDevice(device);
    CloseHandle(fresh);
    return fix;
  }
  // Profile lines that Fix adds after the feed's. A test sets them before it calls Fix, as the
  // device is built there; left empty, the rest of the device is the default.
  std::string extra_;
};

TEST_F(DeviceWorldTest, TheDefaultDeviceHasWhatADeviceHas) {
  MEMORYSTATUS memory{};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatus(&memory);
  // A shift by 20 turns megabytes into bytes: 64 << 20 is 67108864.
  EXPECT_EQ(memory.dwTotalPhys, 64u << 20);
  EXPECT_EQ(memory.dwAvailPhys, 32u << 20);
  EXPECT_EQ(StatusList(), (std::vector<Listed>{{CM_CONNTYPE_CELLULAR, 2, CONNMGR_STATUS_CONNECTED, u"Internet"}}));
  EXPECT_EQ(ConnectionName(), u"Internet");
  EXPECT_TRUE(Mp3SourceFound());
  // The checks above ran on the device of the reset. From here on it is a new default device with
  // a one-line feed, whose line gives time, latitude and longitude and nothing more.
  GPS_POSITION fix = Fix("0 52.5 13.25");
  EXPECT_EQ(fix.dwValidFields & (GPS_VALID_SPEED | GPS_VALID_HEADING | GPS_VALID_ALTITUDE_WRT_SEA_LEVEL), 0u)
      << "a line without them";
  const DWORD sky = GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION | GPS_VALID_VERTICAL_DILUTION_OF_PRECISION |
                    GPS_VALID_SATELLITE_COUNT | GPS_VALID_SATELLITES_IN_VIEW_PRNS | GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH |
                    GPS_VALID_SATELLITES_IN_VIEW_ELEVATION | GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO;
  // Compared with the whole mask, because a plain nonzero test would pass with just one of the
  // seven bits set.
  EXPECT_EQ(fix.dwValidFields & sky, sky);
  EXPECT_EQ(fix.dwSatellitesInView, 8u);
  // Six of the eight satellites in view are used for the fix; the two counts are separate facts.
  EXPECT_EQ(fix.dwSatelliteCount, 6u);
  EXPECT_FLOAT_EQ(fix.flHorizontalDilutionOfPrecision, 1.2f);
  EXPECT_FLOAT_EQ(fix.flVerticalDilutionOfPrecision, 1.8f);
  for (DWORD i = 0; i < fix.dwSatellitesInView; ++i) {
    EXPECT_NE(fix.rgdwSatellitesInViewPRNs[i], 0u) << i;
    EXPECT_GT(fix.rgdwSatellitesInViewSignalToNoiseRatio[i], 0u) << i;
  }
}

TEST_F(DeviceWorldTest, AProfileDescribesThem) {
  extra_ = "memory.total_mb = 128\n"
           "network = fails\n"
           "network.connection = Work GPRS\n"
           "network.type = edge\n"
           "network.entry = wifi available Caf\xC3\xA9 Wi-Fi\n"
           "network.entry = desktop fails Desk\n"
           "media.mp3_source = 0\n"
           "gps.satellite = 5 10 20 30\n"
           "gps.satellite = 7 90 45 41\n"
           "gps.used = 1\n"
           "gps.dilution = 2.5 3.5\n";
  // Comes first because it builds the device that the checks below ask about. The feed's numbers
  // are time, latitude, longitude, altitude, speed and heading.
  GPS_POSITION fix = Fix("0 -33.9 151.2 12 10 270");
  MEMORYSTATUS memory{};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatus(&memory);
  EXPECT_EQ(memory.dwTotalPhys, 128u << 20);
  EXPECT_EQ(memory.dwAvailPhys, 64u << 20) << "half free unless the profile says";
  // The data connection leads the list and the network.entry lines follow in their order.
  // "available" and "fails" both show as disconnected; they differ when a connection is tried,
  // which the loop below does. The UTF-8 bytes C3 A9 of the profile arrive as the single unit
  // U+00E9.
  EXPECT_EQ(StatusList(), (std::vector<Listed>{{CM_CONNTYPE_CELLULAR, 6, CONNMGR_STATUS_DISCONNECTED, u"Work GPRS"},
                                               {CM_CONNTYPE_NIC, 2, CONNMGR_STATUS_DISCONNECTED, u"Caf\u00E9 Wi-Fi"},
                                               {CM_CONNTYPE_PC, 1, CONNMGR_STATUS_DISCONNECTED, u"Desk"}}));
  EXPECT_EQ(Connect(), CONNMGR_STATUS_CONNECTIONFAILED) << "the Internet itself cannot be reached";
  // The network search finds the others by their names: one connects, one does not.
  for (auto [name, status] : {std::pair<const char16_t*, DWORD>{u"Caf\u00E9 Wi-Fi", CONNMGR_STATUS_CONNECTED},
                              {u"Desk", CONNMGR_STATUS_CONNECTIONFAILED}}) {
    GUID network{};
    // The name is turned into a network GUID first, since a connection is asked for by GUID.
    ASSERT_EQ(ConnMgrMapConRef(ConRefType_NAP, name, &network), S_OK);
    EXPECT_EQ(Establish(network), status);
  }
  EXPECT_FALSE(Mp3SourceFound());
  EXPECT_EQ(fix.dblLatitude, -33.9);
  EXPECT_FLOAT_EQ(fix.flAltitudeWRTSeaLevel, 12);
  EXPECT_EQ(fix.dwValidFields & (GPS_VALID_SPEED | GPS_VALID_HEADING), GPS_VALID_SPEED | GPS_VALID_HEADING);
  EXPECT_FLOAT_EQ(fix.flSpeed, 10) << "knots";
  EXPECT_FLOAT_EQ(fix.flHeading, 270);
  EXPECT_EQ(fix.dwSatellitesInView, 2u);
  EXPECT_EQ(fix.dwSatelliteCount, 1u);
  // Index 1 is the second gps.satellite line, "7 90 45 41": number, azimuth, elevation and signal
  // strength.
  EXPECT_EQ(fix.rgdwSatellitesInViewPRNs[1], 7u);
  EXPECT_EQ(fix.rgdwSatellitesInViewAzimuth[1], 90u);
  EXPECT_EQ(fix.rgdwSatellitesInViewElevation[1], 45u);
  EXPECT_EQ(fix.rgdwSatellitesInViewSignalToNoiseRatio[1], 41u);
  EXPECT_FLOAT_EQ(fix.flHorizontalDilutionOfPrecision, 2.5f);
  EXPECT_FLOAT_EQ(fix.flVerticalDilutionOfPrecision, 3.5f);
}

TEST_F(DeviceProfileTest, FeedsReachTheirDriversWhenTheirTimeComes) {
  // Two readings share the time 200, which still counts as time order; when both fall due together
  // the later line wins.
  WriteHostFile("tilt.txt", "# ms x y z\n0 0 0 1\n200 0.5 0 0.5\n200 1 0 0\n");
  WriteHostFile("route.txt", "100 52.5 13.25 34\n300 52.75 13.5\n");
  Use("accelerometer.feed = tilt.txt\ngps.feed = route.txt\n");
  WinceClockHold();  // the new device's clock has just started
  // An auto-reset event: a wait that succeeds also clears it, so one signal is seen once.
  HANDLE fresh = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE device = GPSOpenDevice(fresh, nullptr, nullptr, 0);
  ASSERT_NE(device, nullptr);
  GPS_POSITION fix{};
  fix.dwVersion = GPS_VERSION_1;
  fix.dwSize = sizeof fix;

  // The result is the time of the next reading over both feeds, in microseconds. The tilt line of
  // 0 ms is handed over now, which leaves 200 ms there and 100 ms in the route, and the smaller is
  // returned.
  EXPECT_EQ(WinceDeviceFeedsDue(), 100000u) << "the fix at 100 ms is next";
  EXPECT_EQ(SmiVector(), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT) << "no fix yet";
  WinceClockAdvance(100);
  // The route's next fix is at 300 ms, but the tilt feed still has its 200 ms lines, so they
  // decide the answer.
  EXPECT_EQ(WinceDeviceFeedsDue(), 200000u);
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0) << "the fix arrives as an event";
  ASSERT_EQ(GPSGetPosition(device, &fix, 10000, 0), 0u);
  EXPECT_EQ(fix.dblLatitude, 52.5);
  EXPECT_EQ(fix.dblLongitude, 13.25);
  EXPECT_EQ(fix.flAltitudeWRTSeaLevel, 34.0f);
  EXPECT_EQ(fix.dwValidFields & (GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE), GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE);
  WinceClockAdvance(100);
  EXPECT_EQ(WinceDeviceFeedsDue(), 300000u);
  EXPECT_EQ(SmiVector(), (std::vector<float>{1, 0, 0})) << "the newer of the two readings of 200 ms";
  EXPECT_EQ(SmiVector(), (std::vector<float>{1, 0, 0})) << "and it stays";
  WinceClockAdvance(100);
  EXPECT_EQ(WinceDeviceFeedsDue(), UINT64_MAX) << "nothing left";
  // The structure is used again, with its version and size still set from above.
  ASSERT_EQ(GPSGetPosition(device, &fix, 10000, 0), 0u);
  EXPECT_EQ(fix.dblLatitude, 52.75);
  EXPECT_EQ(fix.dwValidFields & GPS_VALID_LATITUDE, GPS_VALID_LATITUDE);
  GPSCloseDevice(device);
  CloseHandle(fresh);
}

TEST_F(DeviceProfileTest, AnIntegerDriversFeedGivesItsOwnNumbers) {
  // These are whole numbers in the driver's own units, and the checks expect them back unscaled.
  WriteHostFile("tilt.txt", "0 100 -200 300\n");
  Use("accelerometer = htc\naccelerometer.feed = tilt.txt\n");
  // Choosing htc takes away the other driver's entries, so a program that probes for drivers in
  // turn finds the chosen one.
  EXPECT_EQ(WinceSensorEntry(kWinceSensorSmi, "SmiAccelerometerGetVector"), nullptr) << "only the one driver";
  auto open = reinterpret_cast<HANDLE (*)(DWORD)>(WinceSensorEntry(kWinceSensorHtc, "HTCSensorOpen"));
  auto data = reinterpret_cast<DWORD (*)(HANDLE, void*)>(WinceSensorEntry(kWinceSensorHtc, "HTCSensorGetDataOutput"));
  ASSERT_NE(open, nullptr);
  ASSERT_NE(data, nullptr);
  // The line's time is 0, so the reading is due now and is in place before the sensor is opened.
  WinceDeviceFeedsDue();
  HANDLE sensor = open(1);
  ASSERT_NE(sensor, nullptr);
  int16_t v[32] = {};  // the 64 bytes a caller hands the driver
  data(sensor, v);
  EXPECT_EQ(v[0], 100);
  EXPECT_EQ(v[1], -200);
  EXPECT_EQ(v[2], 300);
}

TEST_F(DeviceProfileTest, TheStartTakesTheExecutablesFolderAndTheInstallFolder) {
  struct Row {
    const char* profile;  // "" for none
    const char16_t* module;
  } rows[] = {
      {"", u"\\game.exe"},
      {"install.folder = \\\n", u"\\game.exe"},
      {"install.folder = \\Program Files\\Game\n", u"\\Program Files\\Game\\game.exe"},
  };
  // The install folder has to exist on the host before the start, as the last case of this test
  // shows.
  ASSERT_EQ(mkdir(Host("Program Files").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Host("Program Files/Game").c_str(), 0755), 0);
  for (const Row& r : rows) {
    std::string file;
    if (r.profile[0] != 0) {
      WriteHostFile("device.txt", r.profile);
      file = Host("device.txt");
    }
    std::string error;
    // The program file itself is not created here. The path gives the folder that becomes "\" and
    // the name "game", which the system reports as game.exe. An install.folder changes the
    // reported module path but doesn't move "\".
    ASSERT_TRUE(WinceDeviceStart(Host("game").c_str(), file.empty() ? nullptr : file.c_str(), &error)) << error;
    WCHAR module[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, module, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(module), r.module);
    // "\" is the executable's folder.
    HANDLE f = CreateFileW(u"\\probe.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    EXPECT_EQ(ReadHostFile("probe.txt"), "");
    // The successful remove proves that the file was there, and clears it for the next row.
    EXPECT_EQ(::remove(Host("probe.txt").c_str()), 0) << "the file is in the executable's folder";
  }
  // A wrong profile stops the start and says where.
  WriteHostFile("device.txt", "leds = 3\nled = 1\n");
  std::string error;
  EXPECT_FALSE(WinceDeviceStart(Host("game").c_str(), Host("device.txt").c_str(), &error));
  EXPECT_EQ(error, Host("device.txt") + ":2: unknown key \"led\"");
  // An install folder that is not there says which host folder it looked for.
  WriteHostFile("device.txt", "install.folder = \\Program Files\\Other\n");
  // The folder is looked for beneath the executable's folder, so the message gives both the device
  // path and the host path it stands for.
  EXPECT_FALSE(WinceDeviceStart(Host("game").c_str(), Host("device.txt").c_str(), &error));
  EXPECT_EQ(error, Host("device.txt") + ": install.folder \\Program Files\\Other is the host folder " +
                       Host("Program Files/Other") + ", which does not exist");
}

}  // namespace
