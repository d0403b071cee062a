/*
 * Turns configuration text into hashed settings. WqtLoad stores the screen sizes, resets the
 * parser state in the store, then gathers characters into lines and passes them to WqtLine, which
 * tries the section, condition and setting handlers in turn. Section and condition lines leave
 * their result in the store as sectionHash and conditionTrue, and the settings after them are kept
 * or dropped by these two values. Stream, surface and device access goes through a replaceable
 * table of functions, so these must be registered before a load needs them.
 */
#include "config/wqt_parser.h"

#include "clib/format.h"
#include "clib/scan.h"
#include "clib/strings.h"
#include "config/config.h"
#include "error_state.h"
#include "host/host_device.h"

// Device property 13: the OS version, major in the upper 16 bits.
static uint32_t DeviceVersion() { return static_cast<uint32_t>(HostDeviceGetInt(kDevPropOsVersion)); }
// Device property 2 as text: the device id.
static const char* DeviceIdTextProperty() { return HostDeviceGetString(kDevPropId); }

namespace {
WqtServices defaults = {.fileEof = nullptr,
                        .fileGetChar = nullptr,
                        .surfaceWidth = nullptr,
                        .surfaceHeight = nullptr,
                        .quantiseDimension = nullptr,
                        .deviceVersion = DeviceVersion,
                        .deviceIdText = DeviceIdTextProperty};
// The table the parser calls through; it is a copy, so a change to defaults takes effect here only
// when it is copied again.
WqtServices services = defaults;
// While true, WqtRegisterDefaults updates defaults but leaves the replacement table in use
// untouched.
bool services_replaced;
}  // namespace

// The replacement is taken whole, so its null entries stay null and are not filled from defaults.
// Passing null brings back defaults together with whatever was registered in the meantime.
void WqtSetServices(const WqtServices* s) {
  services_replaced = s != nullptr;
  services = s ? *s : defaults;
}

// Merges entry by entry, so several owners can register their own functions in separate calls
// without erasing one another's.
void WqtRegisterDefaults(const WqtServices* e) {
  if (!e) return;
  if (e->fileEof) defaults.fileEof = e->fileEof;
  if (e->fileGetChar) defaults.fileGetChar = e->fileGetChar;
  if (e->surfaceWidth) defaults.surfaceWidth = e->surfaceWidth;
  if (e->surfaceHeight) defaults.surfaceHeight = e->surfaceHeight;
  if (e->quantiseDimension) defaults.quantiseDimension = e->quantiseDimension;
  if (e->deviceVersion) defaults.deviceVersion = e->deviceVersion;
  if (e->deviceIdText) defaults.deviceIdText = e->deviceIdText;
  if (!services_replaced) services = defaults;
}

// Blanks: space and 9-13.
static bool IsBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Shortens the text in place; text made up of blanks alone becomes empty.
static void TrimTrailingBlanks(char* text) {
  uint32_t len = StrLen(text);
  while (len > 0 && IsBlank(text[len - 1])) text[--len] = 0;
}

void WqtUpperCase(char* text) {
  for (; *text; ++text) *text = static_cast<char>(CharToUpper(*text));
}

// A result of 1 means either that the prefix is absent or that the handler refused the text.
// WqtLine treats both alike and goes on to the next handler.
int WqtIfPrefix(char* line, const char* prefix, int (*handler)(char* text)) {
  uint32_t len = StrLen(prefix);
  if (StrNCompare(line, prefix, len) != 0) return 1;
  return handler(line + len);
}

static ConfigStore* Parser() { return ConfigStoreGet(); }

static void SetCondition(bool value) {
  if (ConfigStore* store = Parser()) store->conditionTrue = value ? 1 : 0;
}

static bool SameText(const char* a, const char* b) { return a && b && StrICompare(a, b) == 0; }

int WqtSection(char* text) {
  ConfigStore* store = Parser();
  if (!store) return 1;
  char name[130];
  int n = StrScanf(text, "%129[^]]", name);
  uint32_t len = n == 1 ? StrLen(name) : 0;
  // An empty name fails the scan and counts as length 0. The buffer takes up to 129 characters, so
  // a name over the 127 limit is noticed here instead of being cut to fit.
  if (len < 1 || len > 127) {
    store->sectionHash = 0;  // settings are refused until the next valid section
    return 1;
  }
  store->sectionHash = NameHash(name);
  return 0;
}

int WqtConditionClass(const char* value) {
  ConfigStore* store = Parser();
  SetCondition(store && SameText(value, store->className));
  return 0;
}

// Majors first, minors only when the majors are equal.
static int CompareVersion(uint32_t device, int32_t major, int32_t minor) {
  // The halves are compared as integers, not as a decimal fraction: 0x0004000A is 4.10 and ranks
  // above 4.9.
  int32_t dmaj = static_cast<int32_t>(device >> 16), dmin = static_cast<int32_t>(device & 0xFFFF);
  if (dmaj != major) return dmaj < major ? -1 : 1;
  if (dmin != minor) return dmin < minor ? -1 : 1;
  return 0;
}

// Accepts a bare OS name or a name with a version comparison. With version 0x00040003, "NAME >=
// 4.1" compares 4.3 with 4.1, gets 1, and holds if NAME is also the store's OS name.
static void ConditionOs(const char* value) {
  ConfigStore* store = Parser();
  uint32_t version = services.deviceVersion ? services.deviceVersion() : 0;
  bool condition = true;
  char word[33];
  // Without an operator the whole value is taken as the name and the version plays no part.
  const char* name = value;
  int32_t major = 0, minor = 0;
  if (StrScanf(value, "%32s == %d.%d", word, &major, &minor) == 3) {
    condition = CompareVersion(version, major, minor) == 0;
    name = word;
  }
  static const struct {
    const char* format;
    bool (*holds)(int cmp);
  } kOperators[] = {
      {"%32s >= %d.%d", [](int c) { return c >= 0; }},
      {"%32s <= %d.%d", [](int c) { return c <= 0; }},
      {"%32s > %d.%d", [](int c) { return c > 0; }},
      {"%32s < %d.%d", [](int c) { return c < 0; }},
  };
  // A separate buffer is needed because name may already point at word, which must not be written
  // while it is being scanned.
  char compared[33];
  for (const auto& op : kOperators) {
    if (StrScanf(name, op.format, compared, &major, &minor) == 3) {
      condition = op.holds(CompareVersion(version, major, minor));
      StrLCopy(word, compared, sizeof(word));
      name = word;
      break;
    }
  }
  SetCondition(condition && SameText(name, store->osName));
}

// The result may point into the caller's buffer, so that buffer must outlive its use.
static const char* DeviceIdText(char* buffer, uint32_t size) {
  if (services.deviceIdText) {
    const char* text = services.deviceIdText();
    if (text) return text;
  }
  ConfigStore* store = Parser();
  StrNPrintf(buffer, size, "%d", store ? store->deviceId : 0);
  return buffer;
}

static int ConditionId(const char* value) {
  ConfigStore* store = Parser();
  char word[128];
  // Stays -1 if the scan ends before reaching %n; the rest of the value is then taken as empty.
  int32_t at = -1;
  if (StrScanf(value, "%127s %n", word, &at) != 1) return 1;
  if (at < 0) at = static_cast<int32_t>(StrLen(value));
  bool os_matches = SameText(word, store->osName);
  const char* rest = value + at;
  uint32_t lo = 0, hi = 0;
  // The range form includes both ends. A single number fills just one item and falls through to
  // the list below.
  if (StrScanf(rest, "%u - %u", &lo, &hi) == 2) {
    uint32_t id = static_cast<uint32_t>(store->deviceId);
    SetCondition(os_matches && lo <= id && id <= hi);
    return 0;
  }
  // The list starts from false and a match sets true; later items that differ do not clear it.
  SetCondition(false);
  char id_buffer[16];
  const char* id_text = DeviceIdText(id_buffer, sizeof(id_buffer));
  // Walks a comma-separated list of numbers and quoted texts. For "7, 9" the first pass uses 1
  // character, the comma scan skips 2 more, and the second pass starts at "9".
  for (bool first = true;; first = false) {
    int32_t number = 0, used = -1;
    char text[128];
    bool match;
    if (StrScanf(rest, " %i%n", &number, &used) == 1) {
      match = os_matches && number == store->deviceId;
    } else if (StrScanf(rest, " \"%127[^\"]\"%n", text, &used) == 1) {
      match = os_matches && SameText(text, id_text);
    } else {
      // An unreadable first item rejects the line; after at least one good item it merely ends the
      // list.
      return first ? 1 : 0;
    }
    if (match) SetCondition(true);
    if (used < 0) return 0;  // an unterminated quoted text ends the list
    rest += used;
    int32_t comma = -1;
    StrScanf(rest, " , %n", &comma);
    if (comma < 0) return 0;
    rest += comma;
  }
}

// The table ascends, so the first limit that fits gives the class: 320 x 240 is 76800 pixels and
// is QVGA, while 240 x 400 is 96000 and is CIF. The name must match that class exactly; a smaller
// or larger one does not hold.
static int ConditionScreenSize(const char* value) {
  static const struct {
    int64_t maxPixels;
    const char* name;
  } kSizeClasses[] = {
      {38720, "QCIF"}, {76800, "QVGA"}, {146432, "CIF"}, {307200, "VGA"}, {786432, "SVGA"}, {1310720, "XGA"},
  };
  // Widened to 64 bits before the multiplication, so large dimensions cannot overflow the product.
  int64_t w = services.surfaceWidth ? services.surfaceWidth() : 0;
  int64_t h = services.surfaceHeight ? services.surfaceHeight() : 0;
  int64_t pixels = w * h;
  for (const auto& size : kSizeClasses) {
    if (pixels <= size.maxPixels) {
      SetCondition(StrCompare(value, size.name) == 0);
      return 0;
    }
  }
  SetCondition(false);
  return 1;
}

// The outcome stays in force for the following settings until another condition line changes it; a
// new section does not reset it.
int WqtCondition(char* text) {
  ConfigStore* store = Parser();
  if (!store) return 1;
  while (IsBlank(*text)) ++text;
  // Empty braces end a conditional stretch: the settings that follow apply again.
  if (*text == '}') {
    SetCondition(true);
    return 0;
  }
  char section[128], key[128], expected[130];
  // The quoted form is tried first so that the quotes are dropped and blanks inside them survive;
  // the plain form stops at a blank or the closing brace.
  if (StrScanf(text, " [%127[^]]] %127[^ \t=] == \"%129[^\"]", section, key, expected) == 3 ||
      StrScanf(text, " [%127[^]]] %127[^ \t=] == %129[^ \t}]", section, key, expected) == 3) {
    char actual[256];
    int found;
    {
      InternalCallScope internal;  // a missing setting is an answer here, not an error
      found = n7qConfigGetString(section, key, actual) == 0;
    }
    SetCondition(found && SameText(actual, expected));
    return 0;
  }
  char name[128], value[894];
  if (StrScanf(text, " %127[^= ] = %893[^}]", name, value) != 2) {
    SetCondition(false);
    return 1;
  }
  // The names and size classes below are compared with case, in capitals, so both sides must be
  // raised first.
  WqtUpperCase(name);
  WqtUpperCase(value);
  TrimTrailingBlanks(name);
  static const struct {
    const char* name;
    int (*test)(const char* value);
  } kTests[] = {
      {"CLASS", WqtConditionClass},
      {"OS", [](const char* v) { ConditionOs(v); return 0; }},
      {"ID", ConditionId},
      {"SCREENSIZE", ConditionScreenSize},
  };
  for (const auto& t : kTests) {
    if (StrCompare(name, t.name) != 0) continue;
    if (StrCompare(value, "ANY") == 0) {
      SetCondition(true);
      return 0;
    }
    return t.test(value);
  }
  SetCondition(false);
  return 1;
}

// Cuts text at the first occurrence of mark.
static void CutAt(char* text, const char* mark) {
  if (char* found = StrFind(text, mark)) *found = 0;
}

// Only blanks from text + at on (at < 0: the position was never recorded).
static bool OnlyBlanksFrom(const char* text, int32_t at) {
  if (at < 0) return false;
  for (const char* p = text + at; *p; ++p)
    if (!IsBlank(*p)) return false;
  return true;
}

// Only \t and \n are replaced; other backslashes stay as written. The tail moves down one place
// with its terminator, and the regions overlap, hence MemMove.
static void ApplyEscapes(char* value) {
  for (char* p = value; *p; ++p) {
    if (p[0] != '\\' || (p[1] != 't' && p[1] != 'n')) continue;
    *p = p[1] == 't' ? '\t' : '\n';
    MemMove(p + 1, p + 2, StrLen(p + 2) + 1);
  }
}

// kNotComputed lets WqtSetting read the line as a plain value; kComputedRejected makes it drop the
// line.
enum ComputedResult { kNotComputed, kComputed, kComputedRejected };

// The computed forms KEY = [S] K + N, KEY = [S] K * M [+ N] and KEY = N + [S] K [* M].
static ComputedResult ParseComputed(const char* line, char* key, char* value, uint32_t value_size) {
  char section[128], ref[130];
  int32_t m = 1, n = 0, at1 = -1, at2 = -1;
  int32_t last;
  if (StrScanf(line, " %129[^= ] = [%127[^]]] %129[^+ \t] + %i%n", key, section, ref, &n, &at1) == 4) {
    last = at1;
  } else {
    int items = StrScanf(line, " %129[^= ] = [%127[^]]] %129[^* \t] * %i%n + %i%n", key, section, ref, &m,
                         &at1, &n, &at2);
    if (items == 4 || items == 5) {
      if (items == 4) n = 0;
      last = items == 5 ? at2 : at1;
    } else {
      // Clears what the failed attempts may have left behind before the third form is tried.
      m = 1;
      n = 0;
      at1 = at2 = -1;
      // For "Total = 10 + [Base] Count * 3" with Count at 4, n is 10 and m is 3, giving 22.
      // Without the factor four items are read and m goes back to 1.
      items = StrScanf(line, " %129[^= ] = %i + [%127[^]]] %129[^* \t]%n *%i%n", key, &n, section, ref, &at1,
                       &m, &at2);
      if (items != 4 && items != 5) return kNotComputed;
      if (items == 4) m = 1;
      last = items == 5 ? at2 : at1;
    }
  }
  // Text left after the last number refuses the line, so a half-understood formula is not stored
  // as a partial result.
  if (!OnlyBlanksFrom(line, last)) return kComputedRejected;
  if (StrLen(key) >= 128 || StrLen(ref) >= 128) return kComputedRejected;
  int32_t referenced = 0;
  // The reference is resolved while the line is read, and the result is stored as plain decimal
  // text; later changes to the referenced setting do not reach it.
  if (n7qConfigGetInt(section, ref, &referenced) != 0) return kComputedRejected;
  // 32-bit arithmetic that wraps.
  uint32_t result = static_cast<uint32_t>(referenced) * static_cast<uint32_t>(m) + static_cast<uint32_t>(n);
  StrNPrintf(value, value_size, "%d", static_cast<int32_t>(result));
  return kComputed;
}

int WqtSetting(char* line) {
  ConfigStore* store = Parser();
  if (!store) return 1;
  char key[130], value[131];
  int32_t end = -1;
  // Tried before comments are cut, so that # and // inside quotes remain part of the value.
  bool quoted = StrScanf(line, " %129[^= ] = \"%129[^\"]%n", key, value, &end) == 2 && StrLen(key) < 128 &&
                StrLen(value) < 128;
  if (!quoted) {
    CutAt(line, "#");
    CutAt(line, "//");
    ComputedResult computed = ParseComputed(line, key, value, sizeof(value));
    if (computed == kComputedRejected) return 1;
    if (computed == kNotComputed) {
      MemZero(value, sizeof(value));  // %c does not terminate what it reads
      if (StrScanf(line, " %129[^= ] = %129c", key, value) != 2) return 1;
      if (StrLen(key) >= 128 || StrLen(value) >= 128) return 1;
    }
  }
  TrimTrailingBlanks(key);
  TrimTrailingBlanks(value);
  ApplyEscapes(value);
  // A well-formed setting under a false condition counts as accepted but is not stored.
  if (!store->conditionTrue) return 0;
  if (store->sectionHash == 0) return 1;
  // Continuing the section's hash with the key makes one hash for the pair, so equal keys in
  // different sections stay apart.
  ConfigSetHash(NameHashContinue(store->sectionHash, key), value);
  return 0;
}

void WqtLine(char* line) {
  while (IsBlank(*line)) ++line;
  if (!*line) return;
  if (line[0] == '#' || (line[0] == '/' && line[1] == '/')) return;
  if (WqtIfPrefix(line, "[", WqtSection) == 0) return;
  if (WqtIfPrefix(line, "{", WqtCondition) == 0) return;
  WqtSetting(line);
}

static void StoreScreenSize(const char* key, int64_t pixels) {
  char text[24];
  StrNPrintf(text, sizeof(text), "%d", static_cast<int32_t>(pixels));
  ConfigSetHash(ConfigHash("N7Q", key), text);
}

int WqtLoad(uint32_t stream, const char* os_name, const char* class_name, int32_t device_id,
            const char* source_label) {
  (void)source_label;
  if (stream == 0) {
    SetError(kErrConfig, kConfigErrBadArgument, kErrorLevelFailed);
    return 1;
  }
  ConfigStore* store = Parser();
  if (!store) return 1;
  int32_t w = services.surfaceWidth ? services.surfaceWidth() : 0;
  int32_t h = services.surfaceHeight ? services.surfaceHeight() : 0;
  int32_t qw = services.quantiseDimension ? services.quantiseDimension(w) : w;
  int32_t qh = services.quantiseDimension ? services.quantiseDimension(h) : h;
  // Stored before any line is read, so conditions and computed settings in the stream can refer to
  // both sizes.
  StoreScreenSize("SCREENSIZE", static_cast<int64_t>(qw) * qh);
  StoreScreenSize("SCREENSIZE_NQ", static_cast<int64_t>(w) * h);
  // Starts the stream with no section and a true condition, so nothing carries over from an
  // earlier load.
  store->sectionHash = 0;
  store->conditionTrue = 1;
  store->osName = os_name;
  store->className = class_name;
  store->deviceId = device_id;
  if (!services.fileGetChar) return 0;
  char line[kWqtLineSize];
  bool ended = false;
  while (!ended && !(services.fileEof && services.fileEof(stream))) {
    uint32_t len = 0;
    for (;;) {
      int32_t c = services.fileGetChar(stream);
      // The characters gathered so far are still handled below, so a last line needs no line feed.
      if (c == -1) {
        ended = true;  // also ends a stream whose end flag never comes
        break;
      }
      if (c == '\n') break;
      if (c == '\r') continue;
      line[len++] = static_cast<char>(c);
      // Leaves room for the terminator. After 1023 characters the line is handled as it stands and
      // the remainder is read as a new line.
      if (len == kWqtLineSize - 1) break;
    }
    line[len] = 0;
    WqtLine(line);
  }
  return 0;
}
