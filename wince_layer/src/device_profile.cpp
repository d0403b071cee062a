// The device profile: one record describing the whole stand-in device, its text form (read
// from a file, every line checked before anything is built), and the building of the device
// from it. The layer's reset builds the default, so a test sees the device a user gets.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "ce_paths.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// The connection manager's Internet destination network.
constexpr GUID kInternetNetwork = {0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};
constexpr uint32_t kLoopback = 0x7F000001;
constexpr int kDefaultWidth = 240, kDefaultHeight = 320;

// ---- Reading ------------------------------------------------------------------------------

struct Reading {
  WinceDeviceProfile* profile;
  std::string folder;  // of the profile file, for the feed files it names ("" for none)
};

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::u16string Wide(const std::string& s) {
  bool ok = true;
  return FromUtf8(s, &ok);
}

bool Number(const std::string& text, int64_t lo, int64_t hi, int64_t* out, std::string* why) {
  char* end = nullptr;
  errno = 0;
  long long v = strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != 0 || errno != 0 || v < lo || v > hi) {
    *why = "value \"" + text + "\" is not a number in " + std::to_string(lo) + ".." + std::to_string(hi);
    return false;
  }
  *out = v;
  return true;
}

template <typename T>
bool NumberInto(const std::string& text, int64_t lo, int64_t hi, T* out, std::string* why) {
  int64_t v = 0;
  if (!Number(text, lo, hi, &v, why)) return false;
  *out = static_cast<T>(v);
  return true;
}

bool Flag(const std::string& text, bool* out, std::string* why) {
  if (text != "0" && text != "1") return *why = "value \"" + text + "\" is not 0 or 1", false;
  *out = text == "1";
  return true;
}

// "WxH", each side 1..max.
bool Size(const std::string& text, int max, int* w, int* h, std::string* why) {
  size_t x = text.find('x');
  std::string ignored;
  if (x == std::string::npos || !NumberInto(text.substr(0, x), 1, max, w, &ignored) ||
      !NumberInto(text.substr(x + 1), 1, max, h, &ignored)) {
    *why = "value \"" + text + "\" is not WIDTHxHEIGHT with sides 1.." + std::to_string(max);
    return false;
  }
  return true;
}

// One of the words, by its index.
bool Word(const std::string& text, std::initializer_list<const char*> words, int* out, std::string* why) {
  int i = 0;
  std::string all;
  for (const char* w : words) {
    if (text == w) return *out = i, true;
    all += (i++ ? ", " : "") + std::string(w);
  }
  *why = "value \"" + text + "\" is not one of " + all;
  return false;
}

// A Windows CE path: starts with '\', holds no empty, "." or ".." part, no characters the file
// system refuses and no trailing '\' (only "\" itself ends in one).
bool CePath(const std::string& text, std::u16string* out, std::string* why) {
  bool ok = !text.empty() && text[0] == '\\' && text.find_first_of("/:*?\"<>|") == std::string::npos &&
            (text.size() == 1 || text.back() != '\\');
  for (size_t at = 1; ok && at < text.size();) {
    size_t next = text.find('\\', at);
    std::string part = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (part.empty() || part == "." || part == "..") ok = false;
    at = next == std::string::npos ? text.size() : next + 1;
  }
  if (!ok) return *why = "value \"" + text + "\" is not a Windows CE path such as \\Program Files\\Game", false;
  *out = Wide(text);
  return true;
}

// Dotted decimal, four parts of 0..255; the address in network order.
bool Address(const std::string& text, uint32_t* ipv4, std::string* why) {
  uint8_t bytes[4];
  std::istringstream parts(text);
  std::string part, ignored;
  int n = 0;
  for (; n < 4 && std::getline(parts, part, '.'); ++n) {
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
        !NumberInto(part, 0, 255, &bytes[n], &ignored)) {
      break;
    }
  }
  if (n != 4 || std::getline(parts, part)) return *why = "\"" + text + "\" is not an IPv4 address", false;
  memcpy(ipv4, bytes, sizeof *ipv4);
  return true;
}

uint32_t NetworkOrder(uint32_t host) {
  uint8_t bytes[4] = {static_cast<uint8_t>(host >> 24), static_cast<uint8_t>(host >> 16),
                      static_cast<uint8_t>(host >> 8), static_cast<uint8_t>(host)};
  uint32_t v = 0;
  memcpy(&v, bytes, sizeof v);
  return v;
}

// "<first> <rest>": the value's first word and what follows it.
bool Split(const std::string& text, std::string* first, std::string* rest) {
  size_t space = text.find_first_of(" \t");
  if (space == std::string::npos) return false;
  *first = text.substr(0, space);
  *rest = Trim(text.substr(space));
  return !rest->empty();
}

// A feed file: "<ms> <a> <b> [<c>]" lines in time order; '#' starts a comment.
bool Feed(const Reading& r, const std::string& name, int least, std::vector<WinceFeedEntry>* out,
          std::string* why) {
  std::string path = !name.empty() && name[0] != '/' ? r.folder + (r.folder == "/" ? "" : "/") + name : name;
  std::ifstream in(path);
  if (!in) return *why = "feed file " + path + " cannot be read", false;
  std::vector<WinceFeedEntry> feed;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    std::istringstream fields(line);
    WinceFeedEntry e{};
    double at = -1;
    fields >> at;
    int got = 0;
    while (got < 3 && fields >> e.v[got]) ++got;
    std::string extra;
    if (at < 0 || at > UINT32_MAX || got < least || (fields.clear(), fields >> extra) ||
        (!feed.empty() && at < feed.back().at_ms)) {
      *why = "feed file " + path + " line " + std::to_string(number) + ": \"" + line + "\" is not <ms> and " +
             std::to_string(least) + (least < 3 ? " or 3" : "") + " values in time order";
      return false;
    }
    e.at_ms = static_cast<uint32_t>(at);
    feed.push_back(e);
  }
  *out = std::move(feed);
  return true;
}

typedef bool (*KeyParse)(const std::string& value, const Reading& r, std::string* why);
struct Key {
  const char* name;
  KeyParse parse;
};

#define PROFILE_KEY(key_name, ...)                                                    \
  {key_name, [](const std::string& v, const Reading& r, std::string* why) -> bool {   \
     WinceDeviceProfile& p = *r.profile;                                              \
     (void)p, (void)v, (void)why;                                                     \
     __VA_ARGS__                                                                      \
   }}

const Key kKeys[] = {
    PROFILE_KEY("device.class", {
      int c = 0;
      if (!Word(v, {"pocketpc", "smartphone"}, &c, why)) return false;
      p.smartphone = c == 1;
      return true;
    }),
    PROFILE_KEY("screen", { return Size(v, 2048, &p.screen_width, &p.screen_height, why); }),
    PROFILE_KEY("processor.type", { return NumberInto(v, 0, UINT32_MAX, &p.processor_type, why); }),
    PROFILE_KEY("processor.features", { return NumberInto(v, 0, UINT32_MAX, &p.processor_features, why); }),
    PROFILE_KEY("install.folder", { return CePath(v, &p.install_folder, why); }),
    PROFILE_KEY("com.filter_graph", { return Flag(v, &p.filter_graph, why); }),
    PROFILE_KEY("com.filter_mapper", { return Flag(v, &p.filter_mapper, why); }),
    PROFILE_KEY("com.imaging", { return Flag(v, &p.imaging, why); }),
    PROFILE_KEY("com.contacts", { return Flag(v, &p.contacts_app, why); }),
    PROFILE_KEY("network", {
      int c = 0;
      if (!Word(v, {"connects", "fails"}, &c, why)) return false;
      p.network_connects = c == 0;
      return true;
    }),
    PROFILE_KEY("network.delay_ms", { return NumberInto(v, 0, 600000, &p.network_delay_ms, why); }),
    PROFILE_KEY("network.name", {
      std::string name, address;
      uint32_t ipv4 = 0;
      if (!Split(v, &name, &address)) return *why = "value \"" + v + "\" is not <name> <IPv4 address>", false;
      if (!Address(address, &ipv4, why)) return false;
      for (WinceProfileName& n : p.names) {
        if (n.name == name) return n.ipv4 = ipv4, true;
      }
      p.names.push_back(WinceProfileName{name, ipv4});
      return true;
    }),
    PROFILE_KEY("network.host_name", {
      if (v.empty() || v.size() > 63) return *why = "value \"" + v + "\" is not a name of 1..63 characters", false;
      p.host_name = v;
      return true;
    }),
    PROFILE_KEY("leds", { return NumberInto(v, 0, 16, &p.leds, why); }),
    PROFILE_KEY("vibration.caps", { return NumberInto(v, 0, 255, &p.vibrate_caps, why); }),
    PROFILE_KEY("accelerometer", {
      int c = 0;
      if (!Word(v, {"none", "smi", "htc", "axcon", "serial"}, &c, why)) return false;
      p.accelerometer = c == 0 ? 0u : 1u << (c - 1);
      return true;
    }),
    PROFILE_KEY("accelerometer.feed", { return Feed(r, v, 3, &p.accelerometer_feed, why); }),
    PROFILE_KEY("gps.feed", { return Feed(r, v, 2, &p.gps_feed, why); }),
    PROFILE_KEY("contact", {
      // "<accessor>:<text>; <accessor>:<text> ..."
      WinceProfileContact c;
      std::istringstream parts(v);
      std::string part;
      while (std::getline(parts, part, ';')) {
        part = Trim(part);
        size_t colon = part.find(':');
        WinceProfileField f{};
        std::string ignored;
        if (colon == std::string::npos ||
            !NumberInto(Trim(part.substr(0, colon)), 0, kContactAccessors - 1, &f.accessor, &ignored)) {
          *why = "\"" + part + "\" is not <accessor 0.." + std::to_string(kContactAccessors - 1) + ">:<text>";
          return false;
        }
        f.text = Wide(Trim(part.substr(colon + 1)));
        c.fields.push_back(f);
      }
      if (c.fields.empty()) return *why = "no <accessor>:<text> fields", false;
      p.contacts.push_back(c);
      return true;
    }),
    PROFILE_KEY("media.audio_ms", { return NumberInto(v, 1, 86400000, &p.audio_length_ms, why); }),
    PROFILE_KEY("media.video_ms", { return NumberInto(v, 1, 86400000, &p.video_length_ms, why); }),
    PROFILE_KEY("media.video_size", { return Size(v, 2048, &p.video_width, &p.video_height, why); }),
    PROFILE_KEY("media.length", {
      std::string path, ms;
      WinceProfileMedia m{};
      if (!Split(v, &path, &ms)) return *why = "value \"" + v + "\" is not <path> <ms>", false;
      if (!CePath(path, &m.path, why) || !NumberInto(ms, 1, 86400000, &m.length_ms, why)) return false;
      p.media.push_back(m);
      return true;
    }),
    PROFILE_KEY("media.fail", {
      WinceProfileMedia m{};
      m.fails = true;
      if (!CePath(v, &m.path, why)) return false;
      p.media.push_back(m);
      return true;
    }),
    PROFILE_KEY("registry.dword", {
      // "<ROOT>\<subkey>, <name>, <value>"
      WinceProfileRegistryValue value{};
      size_t a = v.find(','), b = a == std::string::npos ? a : v.find(',', a + 1);
      int root = 0;
      if (b == std::string::npos) return *why = "value \"" + v + "\" is not <ROOT>\\<key>, <name>, <value>", false;
      std::string key = Trim(v.substr(0, a)), root_name = key.substr(0, key.find('\\'));
      if (!Word(root_name, {"HKCR", "HKCU", "HKLM"}, &root, why)) return false;
      value.root = reinterpret_cast<HKEY>(uintptr_t{0x80000000u} + static_cast<unsigned>(root));
      value.subkey = Wide(key.size() > root_name.size() ? key.substr(root_name.size() + 1) : "");
      value.name = Wide(Trim(v.substr(a + 1, b - a - 1)));
      value.is_dword = true;
      if (!NumberInto(Trim(v.substr(b + 1)), 0, UINT32_MAX, &value.dword, why)) return false;
      p.registry.push_back(value);
      return true;
    }),
    PROFILE_KEY("registry.string", {
      WinceProfileRegistryValue value{};
      size_t a = v.find(','), b = a == std::string::npos ? a : v.find(',', a + 1);
      int root = 0;
      if (b == std::string::npos) return *why = "value \"" + v + "\" is not <ROOT>\\<key>, <name>, <text>", false;
      std::string key = Trim(v.substr(0, a)), root_name = key.substr(0, key.find('\\'));
      if (!Word(root_name, {"HKCR", "HKCU", "HKLM"}, &root, why)) return false;
      value.root = reinterpret_cast<HKEY>(uintptr_t{0x80000000u} + static_cast<unsigned>(root));
      value.subkey = Wide(key.size() > root_name.size() ? key.substr(root_name.size() + 1) : "");
      value.name = Wide(Trim(v.substr(a + 1, b - a - 1)));
      value.text = Wide(Trim(v.substr(b + 1)));
      p.registry.push_back(value);
      return true;
    }),
    PROFILE_KEY("power.battery", { return NumberInto(v, 0, 100, &p.battery_percent, why); }),
    PROFILE_KEY("power.ac", {
      int c = 0;
      if (!Word(v, {"offline", "online", "unknown"}, &c, why)) return false;
      p.ac_line = c == 2 ? AC_LINE_UNKNOWN : c;
      return true;
    }),
};

#undef PROFILE_KEY

// ---- The feeds ----------------------------------------------------------------------------

struct FeedState {
  std::mutex lock;
  uint32_t accelerometer = 0;
  std::vector<WinceFeedEntry> accel, gps;
  size_t next_accel = 0, next_gps = 0;
  // The program's delivery thread.
  std::thread thread;
  std::condition_variable stop_changed;
  bool stop = false;
};
FeedState feeds;

// Delivers each reading when the running clock reaches its time; looks again at least every
// 100 ms, so a clock that jumps is followed.
void FeedsRun() {
  for (;;) {
    uint64_t next = WinceDeviceFeedsDue();
    if (next == kForever) return;
    LayerLock();
    uint64_t now = ClockNowUs();
    LayerUnlock();
    uint64_t wait_us = next > now ? next - now : 0;
    if (wait_us > 100000) wait_us = 100000;
    std::unique_lock<std::mutex> hold(feeds.lock);
    if (feeds.stop_changed.wait_for(hold, std::chrono::microseconds(wait_us), [] { return feeds.stop; })) return;
  }
}

void FeedsStop() {
  {
    std::lock_guard<std::mutex> hold(feeds.lock);
    feeds.stop = true;
  }
  feeds.stop_changed.notify_all();
  if (feeds.thread.joinable()) feeds.thread.join();
}

// The sensor's reading from now on: a reader sees the newest, as of a real sensor.
void FeedAccelerometer(uint32_t source, const WinceFeedEntry& e) {
  if (source == kWinceSensorSmi) {
    WinceSensorCurrentVector(static_cast<float>(e.v[0]), static_cast<float>(e.v[1]), static_cast<float>(e.v[2]));
  } else {
    WinceSensorCurrent(source, static_cast<int32_t>(e.v[0]), static_cast<int32_t>(e.v[1]), static_cast<int32_t>(e.v[2]));
  }
}

void FeedGps(const WinceFeedEntry& e) {
  GPS_POSITION fix{};
  fix.dwVersion = GPS_VERSION_1;
  fix.dwSize = sizeof fix;
  fix.dwValidFields = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE | GPS_VALID_ALTITUDE_WRT_SEA_LEVEL;
  GetSystemTime(&fix.stUTCTime);
  fix.dblLatitude = e.v[0];
  fix.dblLongitude = e.v[1];
  fix.flAltitudeWRTSeaLevel = static_cast<float>(e.v[2]);
  fix.FixQuality = GPS_FIX_QUALITY_GPS;
  fix.FixType = GPS_FIX_3D;
  fix.SelectionType = GPS_FIX_SELECTION_AUTO;
  WinceGpsFeed(fix);
}

}  // namespace

WinceDeviceProfile WinceDeviceProfileDefault() {
  WinceDeviceProfile p{};
  WinceDeviceFacts facts = WinceDeviceDefaults();
  p.smartphone = false;
  p.screen_width = kDefaultWidth, p.screen_height = kDefaultHeight;
  p.processor_type = facts.processor_type;
  p.processor_features = facts.arm_features;
  p.install_folder.assign(1, u'\\');
  p.filter_graph = p.filter_mapper = p.imaging = p.contacts_app = true;
  p.network_connects = true;
  p.names.push_back(WinceProfileName{"localhost", NetworkOrder(kLoopback)});
  p.host_name = "device";
  p.leds = 2;  // a notification LED and the vibration motor, the last LED
  p.vibrate_caps = 1;
  p.accelerometer = kWinceSensorSmi;
  p.audio_length_ms = 2000;
  p.video_length_ms = 2000;
  p.video_width = 176, p.video_height = 144;
  p.battery_percent = 100;
  p.ac_line = AC_LINE_UNKNOWN;
  return p;
}

bool WinceDeviceProfileParse(const std::string& text, const char* file, WinceDeviceProfile* profile,
                             std::string* error) {
  WinceDeviceProfile p = *profile;
  std::string name = file ? file : "";
  size_t slash = name.rfind('/');
  Reading r{&p, slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : name.substr(0, slash)};
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string where = name + ":" + std::to_string(number) + ": ";
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) return *error = where + "\"" + line + "\" is not <key> = <value>", false;
    std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
    const Key* found = nullptr;
    for (const Key& k : kKeys) {
      if (key == k.name) found = &k;
    }
    if (found == nullptr) return *error = where + "unknown key \"" + key + "\"", false;
    std::string why;
    if (!found->parse(value, r, &why)) return *error = where + key + ": " + why, false;
  }
  *profile = std::move(p);
  return true;
}

bool WinceDeviceProfileRead(const char* file, WinceDeviceProfile* profile, std::string* error) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) return *error = std::string(file) + ": cannot be read", false;
  return WinceDeviceProfileParse(text.str(), file, profile, error);
}

void DeviceProfileApply(const WinceDeviceProfile& p) {
  if (p.screen_width != kDefaultWidth || p.screen_height != kDefaultHeight) {
    WinceSetScreen(p.screen_width, p.screen_height);
  }
  WinceDeviceFacts facts = WinceDeviceDefaults();
  const char16_t* platform = p.smartphone ? u"SmartPhone" : u"PocketPC";
  size_t i = 0;
  for (; platform[i] != 0; ++i) facts.platform_type[i] = platform[i];
  facts.platform_type[i] = 0;
  facts.processor_type = p.processor_type;
  facts.arm_features = p.processor_features;
  WinceSetDeviceFacts(facts);

  if (!p.filter_graph) WinceComUnregisterClass(CLSID_FilterGraph);
  if (!p.filter_mapper) WinceComUnregisterClass(CLSID_FilterMapper);
  if (!p.imaging) WinceComUnregisterClass(CLSID_ImagingFactory);
  if (!p.contacts_app) WinceComUnregisterClass(CLSID_Application);

  if (p.network_connects) {
    WinceNetworkEstablish(kInternetNetwork, S_OK, CONNMGR_STATUS_CONNECTED, p.network_delay_ms);
  }
  for (const WinceProfileName& n : p.names) {
    WinceResolverAdd(n.name.c_str(), n.ipv4);
    WinceResolverAddReverse(n.ipv4, n.name.c_str());
  }
  WinceSetHostName(p.host_name.c_str());

  WinceSetLedCount(p.leds);
  WinceSetVibrateCaps(p.vibrate_caps);

  WinceSensorsInstall(p.accelerometer, nullptr);
  if (p.accelerometer == kWinceSensorSmi && p.accelerometer_feed.empty()) {
    WinceSensorCurrentVector(0.0f, 0.0f, 1.0f);  // at rest on its back: gravity along the screen's normal
  }

  for (const WinceProfileContact& c : p.contacts) {
    LONG oid = WinceContactAdd();
    for (const WinceProfileField& f : c.fields) WinceContactSet(oid, f.accessor, f.text.c_str());
  }

  WinceMediaDefaults media{};
  media.audio_ms = p.audio_length_ms;
  media.video_ms = p.video_length_ms;
  media.video_width = p.video_width;
  media.video_height = p.video_height;
  WinceMediaSetDefaults(media);
  for (const WinceProfileMedia& m : p.media) {
    WinceMediaScript script = WinceMediaDefaultScript(m.path.c_str());
    if (m.fails) script.render = script.pin_render = VFW_E_UNSUPPORTED_STREAM;
    else script.duration_ms = m.length_ms;
    WinceMediaScriptFile(m.path.c_str(), script);
  }

  for (const WinceProfileRegistryValue& r : p.registry) {
    if (r.is_dword) WinceRegistrySetDword(r.root, r.subkey.c_str(), r.name.c_str(), r.dword);
    else WinceRegistrySetString(r.root, r.subkey.c_str(), r.name.c_str(), r.text.c_str());
  }

  SYSTEM_POWER_STATUS_EX2 power{};
  power.ACLineStatus = static_cast<BYTE>(p.ac_line);
  power.BatteryFlag = p.battery_percent > 66 ? 1 : p.battery_percent > 33 ? 0 : p.battery_percent > 5 ? 2 : 4;
  power.BatteryLifePercent = static_cast<BYTE>(p.battery_percent);
  power.BackupBatteryLifePercent = 255;
  WinceSetPowerStatus(power);

  std::lock_guard<std::mutex> hold(feeds.lock);
  feeds.accelerometer = p.accelerometer;
  feeds.accel = p.accelerometer == 0 ? std::vector<WinceFeedEntry>{} : p.accelerometer_feed;
  feeds.gps = p.gps_feed;
  feeds.next_accel = feeds.next_gps = 0;
}

void WinceDeviceUse(const WinceDeviceProfile& profile) {
  LayerResetModules();
  DeviceProfileApply(profile);
}

uint64_t WinceDeviceFeedsDue() {
  LayerLock();
  uint64_t now_ms = ClockNowUs() / 1000;
  LayerUnlock();
  std::vector<WinceFeedEntry> accel, gps;
  uint32_t source = 0;
  uint64_t next = kForever;
  {
    std::lock_guard<std::mutex> hold(feeds.lock);
    source = feeds.accelerometer;
    for (; feeds.next_accel < feeds.accel.size() && feeds.accel[feeds.next_accel].at_ms <= now_ms; ++feeds.next_accel) {
      accel.push_back(feeds.accel[feeds.next_accel]);
    }
    for (; feeds.next_gps < feeds.gps.size() && feeds.gps[feeds.next_gps].at_ms <= now_ms; ++feeds.next_gps) {
      gps.push_back(feeds.gps[feeds.next_gps]);
    }
    if (feeds.next_accel < feeds.accel.size()) next = uint64_t{feeds.accel[feeds.next_accel].at_ms} * 1000;
    if (feeds.next_gps < feeds.gps.size() && uint64_t{feeds.gps[feeds.next_gps].at_ms} * 1000 < next) {
      next = uint64_t{feeds.gps[feeds.next_gps].at_ms} * 1000;
    }
  }
  for (const WinceFeedEntry& e : accel) FeedAccelerometer(source, e);
  for (const WinceFeedEntry& e : gps) FeedGps(e);
  return next;
}

bool WinceDeviceStart(const char* executable, const char* profile_file, std::string* error) {
  WinceDeviceProfile profile = WinceDeviceProfileDefault();
  if (profile_file != nullptr && profile_file[0] != 0 && !WinceDeviceProfileRead(profile_file, &profile, error)) {
    return false;
  }
  std::string path = executable;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.find('.') == std::string::npos) name += ".exe";
  bool ok = true;
  std::u16string wide = FromUtf8(name, &ok);
  if (!ok || name.empty()) return *error = path + ": the executable's name is no valid text", false;

  WinceDeviceUse(profile);
  WinceSetRoot(folder.c_str());
  WinceDeviceShare(folder.c_str());  // without it, the program has the device to itself
  std::u16string module = profile.install_folder == u"\\" ? u"" : profile.install_folder;
  module += u"\\" + wide;
  WinceSetModulePath(module.c_str());
  WinceExceptionsCatch();

  bool any_feed = !profile.accelerometer_feed.empty() || !profile.gps_feed.empty();
  if (any_feed && !feeds.thread.joinable()) {
    feeds.thread = std::thread(FeedsRun);
    atexit(FeedsStop);
  }
  return true;
}

}  // namespace wce
