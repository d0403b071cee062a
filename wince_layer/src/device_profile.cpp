// The device profile: one record describing the whole stand-in device, its text form (read
// from a file, every line checked before anything is built), and the building of the device
// from it. The layer's reset builds the default, so a test sees the device a user gets.

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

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
// The networks that the profile's further connections map to: this one, the next, ...
constexpr GUID kOtherNetwork = {0x5EED0100, 0x0001, 0x0002, {0x4E, 0x45, 0x54, 0x57, 0x4F, 0x52, 0x4B, 0x00}};
// The file source filter for MP3 audio that the device's filter mapper knows.
constexpr CLSID kMp3SourceFilter = {0x5EED0200, 0x0001, 0x0002, {0x4D, 0x50, 0x33, 0x53, 0x52, 0x43, 0x00, 0x00}};
constexpr GUID kMp3Subtype = {0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr int kDefaultWidth = 240, kDefaultHeight = 320;

// ---- Reading ------------------------------------------------------------------------------

struct Reading {
  // The parser's working copy, not the caller's record, so a handler may leave it half changed
  // when it fails.
  WinceDeviceProfile* profile;
  std::string folder;  // of the profile file, for the feed files it names ("" for none)
  bool satellites_given = false;  // the first gps.satellite line replaces the default sky
  bool free_given = false;        // memory.free_mb was set
};

std::string Trim(const std::string& s) {
  // For "  a b " a is 2 and b is 4, so 3 characters are kept. The '\r' takes care of lines that
  // end in CR LF. A string of blanks has no first character to keep, which the npos test below
  // turns into an empty result.
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Drops the validity flag. Callers that must refuse bad UTF-8, such as ConnectionName and
// WinceDeviceStart, call FromUtf8 themselves.
std::u16string Wide(const std::string& s) {
  bool ok = true;
  return FromUtf8(s, &ok);
}

// A value as a message quotes it, cut short when long.
std::string Quoted(const std::string& text) { return WinceUserQuote(text); }

std::string Decimal(double v) {
  char text[32];
  snprintf(text, sizeof text, "%g", v);
  return text;
}

// Reads an integer with base 0, so "0x1F" is 31 and "010" is 8. The whole text must be used up:
// "12a" stops at the 'a' and is refused. On failure out is left alone and why holds the message.
bool Number(const std::string& text, int64_t lo, int64_t hi, int64_t* out, std::string* why) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a value left from an
  // earlier call would make a good number fail.
  errno = 0;
  long long v = strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != 0 || errno != 0 || v < lo || v > hi) {
    *why = "value " + Quoted(text) + " is not a number in " + std::to_string(lo) + ".." + std::to_string(hi);
    return false;
  }
  *out = v;
  return true;
}

// The cast does not check anything, so lo..hi must fit T; a uint8_t target needs a range within
// 0..255.
template <typename T>
bool NumberInto(const std::string& text, int64_t lo, int64_t hi, T* out, std::string* why) {
  int64_t v = 0;
  if (!Number(text, lo, hi, &v, why)) return false;
  *out = static_cast<T>(v);
  return true;
}

bool Flag(const std::string& text, bool* out, std::string* why) {
  if (text != "0" && text != "1") return *why = "value " + Quoted(text) + " is not 0 or 1", false;
  *out = text == "1";
  return true;
}

// "WxH", each side 1..max.
bool Size(const std::string& text, int max, int* w, int* h, std::string* why) {
  // "240x320" splits at index 3 into 240 and 320. The reasons for each side are thrown away, as
  // one message covers the whole value. A bad height leaves the width already written, which is
  // why this must work on the parser's copy.
  size_t x = text.find('x');
  std::string ignored;
  if (x == std::string::npos || !NumberInto(text.substr(0, x), 1, max, w, &ignored) ||
      !NumberInto(text.substr(x + 1), 1, max, h, &ignored)) {
    *why = "value " + Quoted(text) + " is not WIDTHxHEIGHT with sides 1.." + std::to_string(max);
    return false;
  }
  return true;
}

// One of the words, by its index.
bool Word(const std::string& text, std::initializer_list<const char*> words, int* out, std::string* why) {
  // i is the index of the word being compared and also tells whether a comma is needed, since it
  // is 0 only before the first word. The comparison is exact, so case matters.
  int i = 0;
  std::string all;
  for (const char* w : words) {
    if (text == w) return *out = i, true;
    all += (i++ ? ", " : "") + std::string(w);
  }
  *why = "value " + Quoted(text) + " is not one of " + all;
  return false;
}

// A Windows CE path: starts with '\', holds no empty, "." or ".." part, no characters the file
// system refuses and no trailing '\' (only "\" itself ends in one).
bool CePath(const std::string& text, std::u16string* out, std::string* why) {
  bool ok = !text.empty() && text[0] == '\\' && text.find_first_of("/:*?\"<>|") == std::string::npos &&
            (text.size() == 1 || text.back() != '\\');
  // Walks the parts between backslashes. In "\Program Files\Game" at goes 1, 15, 19 and the parts
  // are "Program Files" and "Game"; a doubled backslash gives an empty part and is refused. For
  // "\" alone the loop does not run. Refusing ".." matters because WinceDeviceStart appends this
  // path to a host folder.
  for (size_t at = 1; ok && at < text.size();) {
    size_t next = text.find('\\', at);
    std::string part = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (part.empty() || part == "." || part == "..") ok = false;
    at = next == std::string::npos ? text.size() : next + 1;
  }
  if (!ok) return *why = "value " + Quoted(text) + " is not a Windows CE path such as \\Program Files\\Game", false;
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
    // Checked before NumberInto because strtoll would also take blanks, a sign or a "0x" prefix,
    // none of which belongs in dotted decimal.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
        !NumberInto(part, 0, 255, &bytes[n], &ignored)) {
      break;
    }
  }
  // Fewer than four good parts leave n below 4. In "1.2.3.4.5" the fifth part is still in the
  // stream here, and reading it makes the address fail.
  if (n != 4 || std::getline(parts, part)) return *why = Quoted(text) + " is not an IPv4 address", false;
  // The bytes are copied in the order they were written, which is network order whatever the byte
  // order of the host.
  memcpy(ipv4, bytes, sizeof *ipv4);
  return true;
}

// Lays the number out as bytes, highest first, so 0x7F000001 is 127, 0, 0, 1 in memory on every
// host.
uint32_t NetworkOrder(uint32_t host) {
  uint8_t bytes[4] = {static_cast<uint8_t>(host >> 24), static_cast<uint8_t>(host >> 16),
                      static_cast<uint8_t>(host >> 8), static_cast<uint8_t>(host)};
  uint32_t v = 0;
  memcpy(&v, bytes, sizeof v);
  return v;
}

// "<first> <rest>": the value's first word and what follows it.
bool Split(const std::string& text, std::string* first, std::string* rest) {
  // The rest may hold blanks itself: "gprs connected My Net" gives "gprs" and "connected My Net",
  // and a second Split gives "connected" and "My Net". The text must come in trimmed, or the first
  // word is empty. A single word fails, since nothing follows it.
  size_t space = text.find_first_of(" \t");
  if (space == std::string::npos) return false;
  *first = text.substr(0, space);
  *rest = Trim(text.substr(space));
  return !rest->empty();
}

// Which feed a file holds: how many values its lines may carry (the accelerometer's x y z; a
// fix's latitude and longitude, then altitude, then speed and heading) and their ranges.
struct FeedKind {
  int counts[3];  // the value counts a line may have, 0 past the last
  // Limits by position, in the order of WinceFeedEntry's v; only as many are checked as the line
  // has values.
  double lo[kWinceFeedValues], hi[kWinceFeedValues];
  const char* form;
};
constexpr FeedKind kAccelerometerFeed = {{3, 0, 0}, {-1e6, -1e6, -1e6}, {1e6, 1e6, 1e6}, "<ms> <x> <y> <z>"};
// Two, three or five values: four are refused, because a speed is only taken together with a
// heading.
constexpr FeedKind kGpsFeed = {{2, 3, 5},
                               {-90, -180, -10000, 0, 0},
                               {90, 180, 100000, 10000, 360},
                               "<ms> <latitude -90..90> <longitude -180..180> [<altitude m> [<speed knots> <heading 0..360>]]"};

// "<rest> <last>": the value's last word and what comes before it (which may hold blanks).
bool SplitLast(const std::string& text, std::string* rest, std::string* last) {
  // Splits at the last blank so that a path may contain some: "\My Music\a b.mp3 5000" gives "\My
  // Music\a b.mp3" and "5000".
  size_t space = text.find_last_of(" \t");
  if (space == std::string::npos) return false;
  *rest = Trim(text.substr(0, space));
  *last = text.substr(space + 1);
  return !rest->empty();
}

// A connection kind of the connection manager: its type and subtype.
struct NetworkKind {
  const char* name;
  DWORD type, subtype;
};
constexpr NetworkKind kNetworkKinds[] = {
    {"gprs", CM_CONNTYPE_CELLULAR, 2}, {"edge", CM_CONNTYPE_CELLULAR, 6},  {"umts", CM_CONNTYPE_CELLULAR, 7},
    {"csd", CM_CONNTYPE_CELLULAR, 1},  {"1xrtt", CM_CONNTYPE_CELLULAR, 3}, {"evdo", CM_CONNTYPE_CELLULAR, 4},
    {"evdv", CM_CONNTYPE_CELLULAR, 5}, {"ethernet", CM_CONNTYPE_NIC, 1},   {"wifi", CM_CONNTYPE_NIC, 2},
    {"bluetooth", CM_CONNTYPE_BLUETOOTH, 0}, {"desktop", CM_CONNTYPE_PC, 1}, {"proxy", CM_CONNTYPE_PROXY, 1},
};

// Sets type and subtype together from one row, so they cannot come from different kinds. The list
// of names built along the way is only used for the message when no row matches.
bool NetworkKindOf(const std::string& text, DWORD* type, DWORD* subtype, std::string* why) {
  std::string all;
  for (const NetworkKind& k : kNetworkKinds) {
    if (text == k.name) return *type = k.type, *subtype = k.subtype, true;
    all += (all.empty() ? "" : ", ") + std::string(k.name);
  }
  return *why = "value " + Quoted(text) + " is not one of " + all, false;
}

// A connection's name: 1..63 characters of UTF-8 text (the details hold it as UTF-16).
bool ConnectionName(const std::string& text, std::string* out, std::string* why) {
  // The length is checked on the UTF-16 form, where a character beyond 0xFFFF counts as two. What
  // is stored is the UTF-8 text, which DeviceProfileApply converts again.
  bool ok = true;
  std::u16string wide = FromUtf8(text, &ok);
  if (!ok || wide.empty() || wide.size() > 63) {
    return *why = "value " + Quoted(text) + " is not a name of 1..63 characters", false;
  }
  *out = text;
  return true;
}

// One decimal number within lo..hi.
bool Real(const std::string& text, double lo, double hi, double* out, std::string* why) {
  char* end = nullptr;
  double v = strtod(text.c_str(), &end);
  // Written as a negated range test so that NaN, which strtod reads from the text "nan", fails as
  // well; v < lo || v > hi would let it through.
  if (text.empty() || *end != 0 || !(v >= lo && v <= hi)) {
    *why = "value " + Quoted(text) + " is not a number in " + Decimal(lo) + ".." + Decimal(hi);
    return false;
  }
  *out = v;
  return true;
}

// A feed's text: lines of the kind's form in time order; '#' starts a comment.
bool FeedParse(const std::string& text, const std::string& path, const FeedKind& kind,
               std::vector<WinceFeedEntry>* out, std::string* why) {
  std::string error;
  std::vector<std::string> lines;
  if (!WinceUserLines(text, path, &lines, &error)) return *why = "feed file " + error, false;
  // Entries gather here and replace the caller's feed only after every line has passed, so a
  // second feed line in a profile replaces the first feed instead of adding to it.
  std::vector<WinceFeedEntry> feed;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Without a '#' find gives npos and the whole line is kept. A comment may also follow the
    // values on the same line.
    std::string line = Trim(lines[i].substr(0, lines[i].find('#')));
    if (line.empty()) continue;
    std::istringstream fields(line);
    WinceFeedEntry e{};
    double at = -1;
    fields >> at;
    int got = 0;
    while (got < kWinceFeedValues && fields >> e.v[got]) ++got;
    std::string extra;
    // The loop above normally ends on a failed read, after which the stream refuses to read on.
    // Clearing it lets the next read find leftover text: in "100 1 2 3 x" the x is found and the
    // line is refused.
    fields.clear();
    // The upper limit makes the later cast to uint32_t fit. The cast drops a fraction, so 10.7 is
    // stored as 10.
    bool ok = !(fields >> extra) && at >= 0 && at <= UINT32_MAX;
    bool counted = false;
    // Unused slots hold 0, so c != 0 keeps a line without any values from matching them.
    for (int c : kind.counts) counted |= c != 0 && c == got;
    // Equal times are allowed; only a step back in time is refused.
    ok = ok && counted && (feed.empty() || at >= feed.back().at_ms);
    for (int k = 0; ok && k < got; ++k) ok = e.v[k] >= kind.lo[k] && e.v[k] <= kind.hi[k];  // NaN fails too
    if (!ok) {
      *why = "feed file " + path + " line " + std::to_string(i + 1) + ": " + Quoted(line) + " is not " + kind.form +
             " in time order";
      return false;
    }
    e.at_ms = static_cast<uint32_t>(at);
    e.values = got;
    feed.push_back(e);
  }
  *out = std::move(feed);
  return true;
}

// A feed file named by the profile, relative to the profile's folder.
bool Feed(const Reading& r, const std::string& name, const FeedKind& kind, std::vector<WinceFeedEntry>* out,
          std::string* why) {
  // With the folder "/home/u" the name "run/a.txt" becomes "/home/u/run/a.txt". The folder "/"
  // already ends in a slash and gets no second one, and an absolute name is used as it is.
  std::string path = !name.empty() && name[0] != '/' ? r.folder + (r.folder == "/" ? "" : "/") + name : name;
  std::string text, error;
  if (!WinceUserFileRead(path, kWinceFeedLimit, &text, &error)) return *why = "feed file " + error, false;
  return FeedParse(text, path, kind, out, why);
}

// A plain function pointer, so a handler cannot capture anything; all it needs to keep between
// lines has to be in Reading.
typedef bool (*KeyParse)(const std::string& value, Reading& r, std::string* why);
struct Key {
  const char* name;
  KeyParse parse;
};

// The body is taken as variable arguments because the commas in it would otherwise split it into
// several macro arguments. The casts to void keep handlers that leave p, v or why unused free of
// warnings.
#define PROFILE_KEY(key_name, ...)                                                    \
  {key_name, [](const std::string& v, Reading& r, std::string* why) -> bool {         \
     WinceDeviceProfile& p = *r.profile;                                              \
     (void)p, (void)v, (void)why;                                                     \
     __VA_ARGS__                                                                      \
   }}

// Each handler checks one value and writes it to the working copy. Keys with a single value
// overwrite it, so the last line counts, while contact, media, registry and network.entry lines
// add to what the record already holds. A new key needs only a row here, plus one in kRepeatable
// if its lines add up.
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
      if (!Split(v, &name, &address)) return *why = "value " + Quoted(v) + " is not <name> <IPv4 address>", false;
      if (!Address(address, &ipv4, why)) return false;
      for (WinceProfileName& n : p.names) {
        // A name given again keeps one row with the later address. The default "localhost" can be
        // redirected this way.
        if (n.name == name) return n.ipv4 = ipv4, true;
      }
      p.names.push_back(WinceProfileName{name, ipv4});
      return true;
    }),
    PROFILE_KEY("network.host_name", {
      if (v.empty() || v.size() > 63) return *why = "value " + Quoted(v) + " is not a name of 1..63 characters", false;
      p.host_name = v;
      return true;
    }),
    PROFILE_KEY("network.connection", { return ConnectionName(v, &p.network_name, why); }),
    PROFILE_KEY("network.type", { return NetworkKindOf(v, &p.network_type, &p.network_subtype, why); }),
    PROFILE_KEY("network.entry", {
      // "<kind> <connected|available|fails> <name>"
      WinceProfileNetwork n{};
      std::string kind, rest, state, name;
      if (!Split(v, &kind, &rest) || !Split(rest, &state, &name)) {
        return *why = "value " + Quoted(v) + " is not <kind> <connected|available|fails> <name>", false;
      }
      int c = 0;
      if (!NetworkKindOf(kind, &n.type, &n.subtype, why) || !Word(state, {"connected", "available", "fails"}, &c, why) ||
          !ConnectionName(name, &n.name, why)) {
        return false;
      }
      n.connected = c == 0;
      n.connects = c != 2;
      p.networks.push_back(n);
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
    PROFILE_KEY("accelerometer.feed", { return Feed(r, v, kAccelerometerFeed, &p.accelerometer_feed, why); }),
    PROFILE_KEY("gps.feed", { return Feed(r, v, kGpsFeed, &p.gps_feed, why); }),
    PROFILE_KEY("gps.satellite", {
      // "<number> <azimuth> <elevation> <signal-to-noise ratio>"
      WinceProfileSatellite sat{};
      std::istringstream fields(v);
      std::string n, a, e, snr, extra, ignored;
      fields >> n >> a >> e >> snr >> extra;
      if (!extra.empty() || !NumberInto(n, 1, 255, &sat.number, &ignored) || !NumberInto(a, 0, 359, &sat.azimuth, &ignored) ||
          !NumberInto(e, 0, 90, &sat.elevation, &ignored) || !NumberInto(snr, 0, 99, &sat.snr, &ignored)) {
        // One message gives all four ranges, which is why the reasons for the single fields went
        // to ignored.
        return *why = "value " + Quoted(v) + " is not <number 1..255> <azimuth 0..359> <elevation 0..90> <snr 0..99>",
               false;
      }
      if (!r.satellites_given) p.satellites.clear();
      r.satellites_given = true;
      p.satellites.push_back(sat);
      return true;
    }),
    PROFILE_KEY("gps.used", { return NumberInto(v, 0, GPS_MAX_SATELLITES, &p.satellites_used, why); }),
    PROFILE_KEY("gps.dilution", {
      std::string h, vertical;
      if (!Split(v, &h, &vertical)) return *why = "value " + Quoted(v) + " is not <horizontal> <vertical>", false;
      return Real(h, 0.5, 99, &p.hdop, why) && Real(vertical, 0.5, 99, &p.vdop, why);
    }),
    PROFILE_KEY("contact", {
      // "<accessor>:<text>; <accessor>:<text> ..."
      WinceProfileContact c;
      std::istringstream parts(v);
      std::string part;
      while (std::getline(parts, part, ';')) {
        part = Trim(part);
        // Only the first colon splits, so "1:10:30" gives accessor 1 the text "10:30". A semicolon
        // cannot be part of a text, because the fields were already cut there.
        size_t colon = part.find(':');
        WinceProfileField f{};
        std::string ignored;
        if (colon == std::string::npos ||
            !NumberInto(Trim(part.substr(0, colon)), 0, kContactAccessors - 1, &f.accessor, &ignored)) {
          *why = Quoted(part) + " is not <accessor 0.." + std::to_string(kContactAccessors - 1) + ">:<text>";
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
      if (!SplitLast(v, &path, &ms)) return *why = "value " + Quoted(v) + " is not <path> <ms>", false;
      if (!CePath(path, &m.path, why) || !NumberInto(ms, 1, 86400000, &m.length_ms, why)) return false;
      p.media.push_back(m);
      return true;
    }),
    PROFILE_KEY("media.mp3_source", { return Flag(v, &p.mp3_source, why); }),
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
      if (b == std::string::npos) return *why = "value " + Quoted(v) + " is not <ROOT>\\<key>, <name>, <value>", false;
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
      if (b == std::string::npos) return *why = "value " + Quoted(v) + " is not <ROOT>\\<key>, <name>, <text>", false;
      std::string key = Trim(v.substr(0, a)), root_name = key.substr(0, key.find('\\'));
      if (!Word(root_name, {"HKCR", "HKCU", "HKLM"}, &root, why)) return false;
      value.root = reinterpret_cast<HKEY>(uintptr_t{0x80000000u} + static_cast<unsigned>(root));
      value.subkey = Wide(key.size() > root_name.size() ? key.substr(root_name.size() + 1) : "");
      value.name = Wide(Trim(v.substr(a + 1, b - a - 1)));
      value.text = Wide(Trim(v.substr(b + 1)));
      p.registry.push_back(value);
      return true;
    }),
    PROFILE_KEY("memory.total_mb", { return NumberInto(v, 8, 1024, &p.memory_total_mb, why); }),
    PROFILE_KEY("memory.free_mb", {
      r.free_given = true;
      return NumberInto(v, 1, 1024, &p.memory_free_mb, why);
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

// How many lines each repeatable key may have (the others take the last line's value).
struct Repeatable {
  const char* name;
  int most;
};
constexpr Repeatable kRepeatable[] = {
    {"network.name", 256},  {"network.entry", 16},   {"contact", 1000},         {"media.length", 1000},
    {"media.fail", 1000},   {"registry.dword", 1000}, {"registry.string", 1000}, {"gps.satellite", GPS_MAX_SATELLITES},
};

// ---- The feeds ----------------------------------------------------------------------------

// What every fix reports besides its own line.
struct FeedSky {
  std::vector<WinceProfileSatellite> satellites;
  // The first this many satellites in the list count as used; the parser refuses a number above
  // the size of the list.
  int used = 0;
  double hdop = 0, vdop = 0;
};

// Shared by the delivery thread, DeviceProfileApply and whoever calls WinceDeviceFeedsDue. The
// lock guards everything here except the thread object, which is started and joined without it:
// FeedsRun needs the lock to see stop, so a join that held it would not end.
struct FeedState {
  std::mutex lock;
  uint32_t accelerometer = 0;
  FeedSky sky;
  std::vector<WinceFeedEntry> accel, gps;
  // The first entry not yet delivered in each feed; equal to the feed's size once it is used up.
  size_t next_accel = 0, next_gps = 0;
  // The program's delivery thread.
  std::thread thread;
  std::condition_variable stop_changed;
  bool stop = false;
};
FeedState feeds;

// The host folder of the data folder, set by the program's start.
std::string data_folder;

// Delivers each reading when the running clock reaches its time; looks again at least every
// 100 ms, so a clock that jumps is followed.
void FeedsRun() {
  for (;;) {
    uint64_t next = WinceDeviceFeedsDue();
    // Both feeds are used up, so the thread ends by itself. It stays joinable until FeedsStop
    // joins it.
    if (next == kForever) return;
    LayerLock();
    // The clock is read again because the deliveries in WinceDeviceFeedsDue took time.
    uint64_t now = ClockNowUs();
    LayerUnlock();
    // Both are unsigned, so subtracting after the clock has passed next would give a huge wait
    // instead of none.
    uint64_t wait_us = next > now ? next - now : 0;
    if (wait_us > 100000) wait_us = 100000;
    std::unique_lock<std::mutex> hold(feeds.lock);
    // wait_for returns the value of stop: true ends the thread, false after the timeout goes round
    // again. Since the predicate is tested before sleeping, a stop set before the wait is seen at
    // once.
    if (feeds.stop_changed.wait_for(hold, std::chrono::microseconds(wait_us), [] { return feeds.stop; })) return;
  }
}

void FeedsStop() {
  {
    // Setting stop under the lock closes the gap between the thread testing it and going to sleep,
    // where a notify would be lost. The block ends before the join, so the thread can take the
    // lock again and leave.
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
    // These sources take whole numbers, so the cast drops the fraction: 0.9 becomes 0 and -1.5
    // becomes -1.
    WinceSensorCurrent(source, static_cast<int32_t>(e.v[0]), static_cast<int32_t>(e.v[1]), static_cast<int32_t>(e.v[2]));
  }
}

// A fix as the receiver reports it: what the feed's line gives, with the profile's sky.
void FeedGps(const WinceFeedEntry& e, const FeedSky& sky) {
  GPS_POSITION fix{};
  fix.dwVersion = GPS_VERSION_1;
  fix.dwSize = sizeof fix;
  fix.dwValidFields = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE |
                      GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION | GPS_VALID_VERTICAL_DILUTION_OF_PRECISION |
                      GPS_VALID_SATELLITE_COUNT | GPS_VALID_SATELLITES_IN_VIEW | GPS_VALID_SATELLITES_IN_VIEW_PRNS |
                      GPS_VALID_SATELLITES_IN_VIEW_ELEVATION | GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH |
                      GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO;
  // The time of delivery, not one worked out from the entry's at_ms.
  GetSystemTime(&fix.stUTCTime);
  fix.dblLatitude = e.v[0];
  fix.dblLongitude = e.v[1];
  // A parsed entry has 2, 3 or 5 values. The valid-fields mask grows with them, so a reader can
  // tell a missing altitude or speed from one that is zero.
  if (e.values >= 3) {
    fix.dwValidFields |= GPS_VALID_ALTITUDE_WRT_SEA_LEVEL;
    fix.flAltitudeWRTSeaLevel = static_cast<float>(e.v[2]);
  }
  if (e.values >= 5) {
    fix.dwValidFields |= GPS_VALID_SPEED | GPS_VALID_HEADING;
    fix.flSpeed = static_cast<float>(e.v[3]);
    fix.flHeading = static_cast<float>(e.v[4]);
  }
  fix.flHorizontalDilutionOfPrecision = static_cast<float>(sky.hdop);
  fix.flVerticalDilutionOfPrecision = static_cast<float>(sky.vdop);
  fix.dwSatelliteCount = static_cast<DWORD>(sky.used);
  fix.dwSatellitesInView = static_cast<DWORD>(sky.satellites.size());
  // The second limit is the size of the arrays in GPS_POSITION, for a profile that was built in
  // code and did not pass the parser's limit on satellite lines.
  for (size_t i = 0; i < sky.satellites.size() && i < GPS_MAX_SATELLITES; ++i) {
    const WinceProfileSatellite& s = sky.satellites[i];
    fix.rgdwSatellitesInViewPRNs[i] = s.number;
    fix.rgdwSatellitesInViewAzimuth[i] = s.azimuth;
    fix.rgdwSatellitesInViewElevation[i] = s.elevation;
    fix.rgdwSatellitesInViewSignalToNoiseRatio[i] = s.snr;
    // With the default sky and six used, satellites 3, 6, 11, 14, 17 and 19 are marked as used,
    // while 22 and 28 are only in view.
    if (static_cast<int>(i) < sky.used) fix.rgdwSatellitesUsedPRNs[i] = s.number;
  }
  fix.FixQuality = GPS_FIX_QUALITY_GPS;
  fix.FixType = GPS_FIX_3D;
  fix.SelectionType = GPS_FIX_SELECTION_AUTO;
  WinceGpsFeed(fix);
}

}  // namespace

WinceDeviceProfile WinceDeviceProfileDefault() {
  WinceDeviceProfile p{};
  // Processor and memory come from the same defaults as device.cpp, so a default profile does not
  // contradict the facts set without one.
  WinceDeviceFacts facts = WinceDeviceDefaults();
  p.smartphone = false;
  p.screen_width = kDefaultWidth, p.screen_height = kDefaultHeight;
  p.processor_type = facts.processor_type;
  p.processor_features = facts.arm_features;
  // A single backslash is the root, which WinceDeviceStart takes to mean the executable's own
  // folder.
  p.install_folder.assign(1, u'\\');
  p.filter_graph = p.filter_mapper = p.imaging = p.contacts_app = true;
  p.network_connects = true;
  p.names.push_back(WinceProfileName{"localhost", NetworkOrder(kLoopback)});
  p.host_name = "device";
  p.network_name = "Internet";
  p.network_type = CM_CONNTYPE_CELLULAR, p.network_subtype = 2;  // GPRS
  p.leds = 2;  // a notification LED and the vibration motor, the last LED
  p.vibrate_caps = 1;
  p.accelerometer = kWinceSensorSmi;
  // A receiver with a clear sky: eight satellites in view, six of them used.
  const WinceProfileSatellite sky[] = {{3, 40, 62, 44},  {6, 95, 35, 40},  {11, 150, 18, 33}, {14, 210, 55, 42},
                                       {17, 260, 28, 38}, {19, 300, 10, 29}, {22, 330, 45, 41}, {28, 15, 22, 35}};
  p.satellites.assign(sky, sky + sizeof sky / sizeof sky[0]);
  p.satellites_used = 6;
  p.hdop = 1.2, p.vdop = 1.8;
  p.audio_length_ms = 2000;
  p.video_length_ms = 2000;
  p.video_width = 176, p.video_height = 144;
  p.mp3_source = true;
  p.battery_percent = 100;
  p.ac_line = AC_LINE_UNKNOWN;
  // Bytes to megabytes: 64 << 20 becomes 64 again, and DeviceProfileApply shifts it back.
  p.memory_total_mb = facts.total_phys >> 20, p.memory_free_mb = facts.avail_phys >> 20;
  return p;
}

// Reads "<key> = <value>" lines on top of what *profile already holds, so keys that are not
// mentioned keep their values. All work is done on a copy that is moved back only after the last
// check; on failure *profile is unchanged and error names the file and, for a bad line, its
// number.
bool WinceDeviceProfileParse(const std::string& text, const char* file, WinceDeviceProfile* profile,
                             std::string* error) {
  WinceDeviceProfile p = *profile;
  std::string name = file ? file : "";
  size_t slash = name.rfind('/');
  // The folder that relative feed names start from: "a.cfg" gives ".", "/a.cfg" gives "/", and
  // "/x/y/a.cfg" gives "/x/y".
  Reading r{&p, slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : name.substr(0, slash)};
  std::vector<std::string> lines;
  if (!WinceUserLines(text, name, &lines, error)) return false;
  // Counts only lines of this text; entries that were in the record before do not use up the
  // limit.
  int counts[sizeof kRepeatable / sizeof kRepeatable[0]] = {};
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string where = name + ":" + std::to_string(i + 1) + ": ";
    std::string line = Trim(lines[i]);
    // A '#' marks a comment only at the start of a line. Further on it belongs to the value,
    // unlike in a feed file.
    if (line.empty() || line[0] == '#') continue;
    // The first '=' splits the line, so a value may contain more of them.
    size_t equals = line.find('=');
    if (equals == std::string::npos) return *error = where + Quoted(line) + " is not <key> = <value>", false;
    std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
    const Key* found = nullptr;
    for (const Key& k : kKeys) {
      if (key == k.name) found = &k;
    }
    if (found == nullptr) return *error = where + "unknown key " + Quoted(key), false;
    for (size_t k = 0; k < sizeof kRepeatable / sizeof kRepeatable[0]; ++k) {
      // The count goes up only when the name matches, because && skips its right side otherwise.
      if (key == kRepeatable[k].name && ++counts[k] > kRepeatable[k].most) {
        return *error = where + key + ": more than " + std::to_string(kRepeatable[k].most) + " lines", false;
      }
    }
    std::string why;
    if (!found->parse(value, r, &why)) return *error = where + key + ": " + why, false;
  }
  // Facts that two keys give together.
  if (!r.free_given) p.memory_free_mb = p.memory_total_mb / 2;
  if (p.memory_free_mb > p.memory_total_mb) {
    return *error = name + ": memory.free_mb " + std::to_string(p.memory_free_mb) + " is more than memory.total_mb " +
                    std::to_string(p.memory_total_mb), false;
  }
  // Also catches a sky that was replaced without gps.used: four gps.satellite lines leave the
  // default of 6 used, which is more than 4, so the profile is refused.
  if (p.satellites_used > static_cast<int>(p.satellites.size())) {
    return *error = name + ": gps.used " + std::to_string(p.satellites_used) + " is more than the " +
                    std::to_string(p.satellites.size()) + " satellites in view", false;
  }
  *profile = std::move(p);
  return true;
}

bool WinceDeviceProfileRead(const char* file, WinceDeviceProfile* profile, std::string* error) {
  std::string text;
  if (!WinceUserFileRead(file, kWinceProfileLimit, &text, error)) return false;
  return WinceDeviceProfileParse(text, file, profile, error);
}

// Expects a layer that was just reset. It adds names, connections, contacts and registry values,
// and takes classes away, but undoes nothing from an earlier profile; WinceDeviceUse therefore
// resets first.
void DeviceProfileApply(const WinceDeviceProfile& p) {
  // The default size is not set here, so it relies on the reset having left it in place.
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
  // The parser allows at most 1024 MB, and 1024 << 20 is 2^30, which still fits 32 bits.
  facts.total_phys = p.memory_total_mb << 20, facts.avail_phys = p.memory_free_mb << 20;
  WinceSetDeviceFacts(facts);

  // The flags only take classes away. One that is true counts on the class being registered
  // already.
  if (!p.filter_graph) WinceComUnregisterClass(CLSID_FilterGraph);
  if (!p.filter_mapper) WinceComUnregisterClass(CLSID_FilterMapper);
  if (!p.imaging) WinceComUnregisterClass(CLSID_ImagingFactory);
  if (!p.contacts_app) WinceComUnregisterClass(CLSID_Application);

  // Without this the device's own connection is still listed below, but as disconnected.
  if (p.network_connects) {
    WinceNetworkEstablish(kInternetNetwork, S_OK, CONNMGR_STATUS_CONNECTED, p.network_delay_ms);
  }
  // The status list: the device's own connection, then the others, each known by its name.
  DWORD listed = CONNMGRDETAILEDSTATUS_PARAM_TYPE | CONNMGRDETAILEDSTATUS_PARAM_SUBTYPE |
                 CONNMGRDETAILEDSTATUS_PARAM_DESTNET | CONNMGRDETAILEDSTATUS_PARAM_DESCRIPTION |
                 CONNMGRDETAILEDSTATUS_PARAM_CONNSTATUS;
  std::u16string own = Wide(p.network_name);
  WinceNetworkAddEntry(WinceNetworkEntry{listed, p.network_type, p.network_subtype, kInternetNetwork, own.c_str(),
                                         p.network_connects ? DWORD{CONNMGR_STATUS_CONNECTED} : DWORD{CONNMGR_STATUS_DISCONNECTED}});
  WinceNetworkMapName(0, own.c_str(), kInternetNetwork);
  for (size_t i = 0; i < p.networks.size(); ++i) {
    const WinceProfileNetwork& n = p.networks[i];
    GUID network = kOtherNetwork;
    // Gives each further connection its own network: the third one gets 0x5EED0100 + 2 =
    // 0x5EED0102.
    network.Data1 += static_cast<DWORD>(i);
    std::u16string wide = Wide(n.name);
    WinceNetworkAddEntry(WinceNetworkEntry{listed, n.type, n.subtype, kInternetNetwork, wide.c_str(),
                                           n.connected ? DWORD{CONNMGR_STATUS_CONNECTED} : DWORD{CONNMGR_STATUS_DISCONNECTED}});
    WinceNetworkMapName(0, wide.c_str(), network);
    // Separate from the listed status: an "available" entry is listed as disconnected and can
    // still be established, while a "fails" entry is listed the same way and gets no such call.
    if (n.connects) WinceNetworkEstablish(network, S_OK, CONNMGR_STATUS_CONNECTED, p.network_delay_ms);
    // The size is in bytes and includes the terminator: a name of 4 units gives (4 + 1) * 2 = 10.
    WinceNetworkDetailsOf(network, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  }
  // A connection's details begin with its name.
  WinceNetworkDetails(own.c_str(), (own.size() + 1) * sizeof(char16_t));
  for (const WinceProfileName& n : p.names) {
    WinceResolverAdd(n.name.c_str(), n.ipv4);
    WinceResolverAddReverse(n.ipv4, n.name.c_str());
  }
  WinceSetHostName(p.host_name.c_str());

  WinceSetLedCount(p.leds);
  WinceSetVibrateCaps(p.vibrate_caps);

  WinceSensorsInstall(p.accelerometer, nullptr);
  // With a feed, the first reading is left to the feed's entries.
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
  if (p.mp3_source) WinceMediaRegisterFilter(kMp3SourceFilter, MEDIATYPE_Audio, kMp3Subtype, true);
  for (const WinceProfileMedia& m : p.media) {
    // Starts from the default script, so a media line changes only the outcome or the length.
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
  // The steps are above 66, above 33, above 5 and the rest: 100 gives 1, 50 gives 0, 20 gives 2
  // and 5 gives 4.
  power.BatteryFlag = p.battery_percent > 66 ? 1 : p.battery_percent > 33 ? 0 : p.battery_percent > 5 ? 2 : 4;
  power.BatteryLifePercent = static_cast<BYTE>(p.battery_percent);
  power.BackupBatteryLifePercent = 255;
  WinceSetPowerStatus(power);

  // Taken only now, so none of the calls above run under it, and held to the end. The feeds, the
  // sky and the positions change as one step, and the delivery thread cannot use an old position
  // in a new feed.
  std::lock_guard<std::mutex> hold(feeds.lock);
  feeds.accelerometer = p.accelerometer;
  // Without an accelerometer its feed is dropped, so no readings go to a sensor that is not there.
  feeds.accel = p.accelerometer == 0 ? std::vector<WinceFeedEntry>{} : p.accelerometer_feed;
  feeds.gps = p.gps_feed;
  feeds.sky = FeedSky{p.satellites, p.satellites_used, p.hdop, p.vdop};
  feeds.next_accel = feeds.next_gps = 0;
}

void WinceDeviceUse(const WinceDeviceProfile& profile) {
  LayerResetModules();
  DeviceProfileApply(profile);
}

std::string WinceDeviceDataFolder() { return data_folder; }

std::string WinceDeviceDataFolderNote() {
  DIR* d = opendir(data_folder.c_str());
  // A folder that cannot be opened gives no note, the same as one that holds what is looked for.
  if (d == nullptr) return "";
  bool any = false;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // The size test means a file named just ".n7q" does not count as an image.
    any |= name == "n7q.wqt" || (name.size() > 4 && name.compare(name.size() - 4, 4, ".n7q") == 0);
  }
  closedir(d);
  if (any) return "";
  return "the data folder is the host folder " + data_folder + ", which holds no n7q.wqt and no .n7q image";
}

bool WinceDeviceFeedParse(const std::string& text, const std::string& file, bool gps, std::vector<WinceFeedEntry>* feed,
                          std::string* error) {
  return FeedParse(text, file, gps ? kGpsFeed : kAccelerometerFeed, feed, error);
}

// Delivers every entry that is due and returns the time of the next one in microseconds, or
// kForever when none is left. With entries at 0, 500 and 1500 ms and the clock at 600 ms, the
// first two are delivered and 1500000 is returned.
uint64_t WinceDeviceFeedsDue() {
  LayerLock();
  uint64_t now_ms = ClockNowUs() / 1000;
  LayerUnlock();
  std::vector<WinceFeedEntry> accel, gps;
  uint32_t source = 0;
  uint64_t next = kForever;
  FeedSky sky;
  {
    // Entries are copied out here and delivered after the lock is released. Moving the positions
    // under the lock means two callers at once do not deliver the same entry.
    std::lock_guard<std::mutex> hold(feeds.lock);
    source = feeds.accelerometer;
    sky = feeds.sky;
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
  // Entries that became due together are delivered in time order within each feed, so after a
  // clock jump the sensor ends up with the newest reading. All accelerometer entries go before the
  // fixes, whatever their times.
  for (const WinceFeedEntry& e : accel) FeedAccelerometer(source, e);
  for (const WinceFeedEntry& e : gps) FeedGps(e, sky);
  return next;
}

// Reads the profile, checks the executable's name and the install folder, and only then changes
// the device; a false return leaves the layer as it was. A null or empty profile_file means the
// default device.
bool WinceDeviceStart(const char* executable, const char* profile_file, std::string* error) {
  WinceDeviceProfile profile = WinceDeviceProfileDefault();
  if (profile_file != nullptr && profile_file[0] != 0 && !WinceDeviceProfileRead(profile_file, &profile, error)) {
    return false;
  }
  std::string path = executable;
  size_t slash = path.rfind('/');
  // "/opt/g/game" gives the folder "/opt/g" and the name "game", which becomes "game.exe" below. A
  // path without a slash means the current folder.
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.find('.') == std::string::npos) name += ".exe";
  bool ok = true;
  std::u16string wide = FromUtf8(name, &ok);
  if (!ok || name.empty()) return *error = path + ": the executable's name is no valid text", false;

  // The install folder is a host folder below the executable's, which must be there.
  std::string data = folder;
  if (profile.install_folder != u"\\") {
    // With the folder "/opt/g", "\Program Files\Game" becomes "/opt/g/Program Files/Game".
    std::string below = ToUtf8(profile.install_folder);
    for (char& c : below) c = c == '\\' ? '/' : c;
    data += below;
    struct stat st{};
    if (stat(data.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      // profile_file is not null here: the default install folder is the root, so another one can
      // only have come from a profile that was read.
      return *error = std::string(profile_file) + ": install.folder " + ToUtf8(profile.install_folder) +
                      " is the host folder " + data + ", which does not exist", false;
    }
  }
  // The first step that changes the layer, so whatever can still fail belongs above it.
  WinceDeviceUse(profile);
  WinceSetRoot(folder.c_str());
  WinceDeviceShare(folder.c_str());  // without it, the program has the device to itself
  data_folder = data;
  // The root is replaced by nothing, because the next line adds a backslash: "\game.exe" for the
  // root, "\Program Files\Game\game.exe" otherwise.
  std::u16string module = profile.install_folder == u"\\" ? u"" : profile.install_folder;
  module += u"\\" + wide;
  WinceSetModulePath(module.c_str());
  WinceExceptionsCatch();

  bool any_feed = !profile.accelerometer_feed.empty() || !profile.gps_feed.empty();
  // Assigning to a std::thread that is still joinable ends the process, so a second start keeps
  // the existing one.
  if (any_feed && !feeds.thread.joinable()) {
    feeds.thread = std::thread(FeedsRun);
    // Destroying a joinable std::thread ends the process too. The handler is registered after
    // feeds was constructed, so at exit it runs before the destructor of feeds and joins the
    // thread in time.
    atexit(FeedsStop);
  }
  return true;
}

}  // namespace wce
