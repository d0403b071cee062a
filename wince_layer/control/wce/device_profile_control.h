// The whole device in one record: the device class and screen, the COM classes it has, its
// network, LEDs and vibration motor, accelerometer and GPS receiver (with their timed feeds),
// contacts, media, registry values, power status and install folder. WinceReset builds the
// device of WinceDeviceProfileDefault(); the program's start reads a profile file over that
// default (docs/wince-device.md describes the format) and builds the device from it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace wce {

struct WinceProfileName {
  std::string name;
  uint32_t ipv4;  // network order
};
struct WinceProfileField {
  int accessor;  // the contact property's accessor number
  std::u16string text;
};
struct WinceProfileContact {
  std::vector<WinceProfileField> fields;
};
struct WinceProfileMedia {
  std::u16string path;  // a Windows CE path
  bool fails;           // renders with VFW_E_UNSUPPORTED_STREAM
  uint32_t length_ms;   // else plays this long
};
struct WinceProfileRegistryValue {
  HKEY root;
  std::u16string subkey, name;
  bool is_dword;
  DWORD dword;
  std::u16string text;
};
// One timed reading of a feed: the accelerometer's three values (g for the SMI driver, the
// driver's own integers for the others) or a GPS fix's latitude and longitude, then altitude
// (m), then speed (knots) and heading (degrees), as far as the line gives them.
constexpr int kWinceFeedValues = 5;
struct WinceFeedEntry {
  uint32_t at_ms;  // since the device started
  int values;      // how many of v the line gave
  double v[kWinceFeedValues];
};
// A satellite the GPS receiver sees.
struct WinceProfileSatellite {
  DWORD number, azimuth, elevation, snr;  // its PRN; degrees; degrees; dB
};
// A data connection of the connection manager's status list besides the device's own.
struct WinceProfileNetwork {
  DWORD type, subtype;  // CM_CONNTYPE_* and its subtype
  bool connected;       // listed as connected, else as disconnected
  bool connects;        // establishing it by its name succeeds
  std::string name;
};

struct WinceDeviceProfile {
  bool smartphone;  // else a Pocket PC
  int screen_width, screen_height;
  DWORD processor_type, processor_features;
  std::u16string install_folder;  // "\" or a folder below it, without a trailing '\'
  bool filter_graph, filter_mapper, imaging, contacts_app;  // COM classes registered
  bool network_connects;        // the data connection comes up, or every attempt fails
  uint32_t network_delay_ms;    // after this long
  std::vector<WinceProfileName> names;  // "localhost" first
  std::string host_name;
  std::string network_name;            // the data connection's name
  DWORD network_type, network_subtype;  // and its kind, as its status entry says
  std::vector<WinceProfileNetwork> networks;
  int leds;
  int vibrate_caps;  // the vibration motor's capability answer
  uint32_t accelerometer;  // kWinceSensor* source, 0 for none
  std::vector<WinceFeedEntry> accelerometer_feed;  // empty: at rest, gravity down
  std::vector<WinceFeedEntry> gps_feed;            // empty: no fix ever
  std::vector<WinceProfileSatellite> satellites;   // in view with each fix
  int satellites_used;
  double hdop, vdop;  // the fixes' horizontal and vertical dilution of precision
  std::vector<WinceProfileContact> contacts;
  uint32_t audio_length_ms, video_length_ms;
  int video_width, video_height;  // a movie's window when its file does not say its size
  std::vector<WinceProfileMedia> media;
  bool mp3_source;  // the filter mapper knows a file source filter for MP3 audio
  std::vector<WinceProfileRegistryValue> registry;
  int battery_percent;
  int ac_line;  // 0 offline, 1 online, 255 unknown
  uint32_t memory_total_mb, memory_free_mb;  // physical memory
};

// The device a user gets without a profile file.
WinceDeviceProfile WinceDeviceProfileDefault();
// Reads a profile file over *profile. False with *error naming the file, the line and the
// key (or the file alone when it cannot be read); *profile is then unchanged.
bool WinceDeviceProfileRead(const char* file, WinceDeviceProfile* profile, std::string* error);
// The same from text, with file as the name in messages (feed files it names are read).
bool WinceDeviceProfileParse(const std::string& text, const char* file, WinceDeviceProfile* profile,
                             std::string* error);
// A feed file's text as the profile's gps.feed (gps) or accelerometer.feed takes it; false
// with *error naming the file and line.
bool WinceDeviceFeedParse(const std::string& text, const std::string& file, bool gps, std::vector<WinceFeedEntry>* feed,
                          std::string* error);
// A fresh device (as WinceReset) built from profile instead of the default.
void WinceDeviceUse(const WinceDeviceProfile& profile);
// The feeds' readings whose time has come go to their drivers; the clock time (us) of the
// next one, UINT64_MAX when none is left.
uint64_t WinceDeviceFeedsDue();

// The program's start: the device of the profile file (the default without one), "" the
// folder of the executable (its host path), the executable at the profile's install folder
// under its own name with ".exe", and the feeds delivered on time by a thread of their own
// until the process ends. False with *error when the profile cannot be read or is wrong.
// A profile's install folder must exist below the executable's folder.
bool WinceDeviceStart(const char* executable, const char* profile_file, std::string* error);
// The host folder of the data folder ("\" or the install folder) after the start.
std::string WinceDeviceDataFolder();
// What to tell a user whose data folder holds neither n7q.wqt nor an image, naming its host
// folder; "" when it holds one.
std::string WinceDeviceDataFolderNote();

}  // namespace wce
