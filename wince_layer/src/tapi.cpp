// Telephony lines: each has a name, a provider text and one address; applications are
// numbered from 1.

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Answers the telephony calls from a table of lines in memory. WinceTapiAddLine fills the table
// and a line's position is its device id; an application registers with lineInitializeEx, and its
// handle and device id then go through Check in the version and capability calls. Those copy the
// line under the layer lock and fill the caller's record after releasing it, with FillTexts
// packing the texts behind the fixed fields. The version here is 2.0: major in the high word,
// minor in the low one.
constexpr DWORD kApiVersion = 0x00020000;

struct Line {
  std::u16string name, provider_info, address;
  // Keeps a line given no address apart from one whose address is the empty text.
  bool has_address;
};
struct TapiState {
  std::vector<Line> lines;
  std::set<HLINEAPP> apps;
  // Handles are not used again after lineShutdown; only TapiReset starts over at 1, so 0 is never
  // a handle.
  HLINEAPP next_app = 1;
};
TapiState tapi;

// Counts the closing null: a text of 3 units takes (3 + 1) * 2 = 8 bytes.
DWORD TextBytes(const std::u16string& s) { return static_cast<DWORD>((s.size() + 1) * sizeof(WCHAR)); }

// The texts behind the fixed part: all of them when they fit, else none; needed counts them
// either way.
struct Text {
  const std::u16string* text;
  DWORD* size;
  DWORD* offset;
};
// Sizes are summed first, so a record is never left with only some texts. With a fixed part of 100
// and texts of 8 and 6 bytes, needed is 114: a total of 114 puts them at 100 and 108, while a
// total of 110 leaves used at 100 and both sizes and offsets 0.
void FillTexts(BYTE* record, DWORD total, DWORD fixed, std::initializer_list<Text> texts, DWORD* needed,
               DWORD* used) {
  DWORD all = fixed;
  for (const Text& t : texts) all += TextBytes(*t.text);
  *needed = all;
  *used = fixed;
  for (const Text& t : texts) {
    *t.size = 0, *t.offset = 0;
    if (all > total) continue;
    DWORD bytes = TextBytes(*t.text);
    // Offsets count from the start of the record, and the bytes copied include the closing null.
    memcpy(record + *used, t.text->c_str(), bytes);
    *t.size = bytes, *t.offset = *used;
    *used += bytes;
  }
}

// The line of an application's request; an error when either is unknown. Lock held.
LONG Check(HLINEAPP app, DWORD device) {
  if (tapi.apps.count(app) == 0) return LINEERR_INVALAPPHANDLE;
  // Ids run from 0 to size - 1, so with no lines every device is refused.
  if (device >= tapi.lines.size()) return LINEERR_BADDEVICEID;
  return 0;
}

}  // namespace

void TapiReset() {
  LayerLock();
  tapi = TapiState{};
  LayerUnlock();
}

DWORD WinceTapiAddLine(LPCWSTR name, LPCWSTR provider_info, LPCWSTR address) {
  LayerLock();
  // Null texts are stored as empty ones; only for the address is the difference kept.
  tapi.lines.push_back(Line{name ? name : u"", provider_info ? provider_info : u"", address ? address : u"",
                            address != nullptr});
  // Lines are only ever appended, so an id holds until TapiReset.
  DWORD id = static_cast<DWORD>(tapi.lines.size() - 1);
  LayerUnlock();
  return id;
}

int WinceTapiOpenApps() {
  LayerLock();
  int n = static_cast<int>(tapi.apps.size());
  LayerUnlock();
  return n;
}

LONG lineInitializeEx(HLINEAPP* app, HINSTANCE instance, LINECALLBACK callback, LPCWSTR friendly_name,
                      DWORD* devices, DWORD* api_version, LINEINITIALIZEEXPARAMS* params) {
  // The pointers are tested only further down, so they are guarded here.
  if (CallFails("lineInitializeEx", {Arg(instance), Arg(reinterpret_cast<void*>(callback)),
                                     api_version ? *api_version : 0, params ? params->dwOptions : 0})) {
    return LINEERR_OPERATIONFAILED;
  }
  if (app == nullptr || devices == nullptr || api_version == nullptr) return LINEERR_INVALPOINTER;
  // From 2.0 on the way events arrive must be named.
  if (*api_version >= kApiVersion &&
      (params == nullptr || params->dwTotalSize < sizeof(LINEINITIALIZEEXPARAMS) ||
       params->dwOptions < LINEINITIALIZEEXOPTION_USEHIDDENWINDOW ||
       params->dwOptions > LINEINITIALIZEEXOPTION_USECOMPLETIONPORT)) {
    return LINEERR_INVALPOINTER;
  }
  (void)friendly_name;
  LayerLock();
  *app = tapi.next_app++;
  tapi.apps.insert(*app);
  *devices = static_cast<DWORD>(tapi.lines.size());
  LayerUnlock();
  // A newer version is brought down, 0x00030000 to 0x00020000; an older one is left as the caller
  // gave it.
  if (*api_version > kApiVersion) *api_version = kApiVersion;
  if (params != nullptr) params->dwNeededSize = params->dwUsedSize = sizeof(LINEINITIALIZEEXPARAMS);
  return 0;
}

LONG lineShutdown(HLINEAPP app) {
  if (CallFails("lineShutdown", {app})) return LINEERR_OPERATIONFAILED;
  LayerLock();
  // erase answers how many it removed, so a second shutdown of the same handle is an error.
  LONG result = tapi.apps.erase(app) ? 0 : LINEERR_INVALAPPHANDLE;
  LayerUnlock();
  return result;
}

LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD low, DWORD high, DWORD* api_version,
                             LINEEXTENSIONID* extension) {
  if (CallFails("lineNegotiateAPIVersion", {app, device, low, high})) return LINEERR_OPERATIONFAILED;
  if (api_version == nullptr || extension == nullptr) return LINEERR_INVALPOINTER;
  LayerLock();
  LONG result = Check(app, device);
  LayerUnlock();
  if (result != 0) return result;
  // The caller's range must be in order and meet 1.4 to 2.0. The answer is the highest version
  // both know: 1.4 to 3.0 gives 2.0, and 1.4 to 1.4 gives 1.4.
  if (low > kApiVersion || high < 0x00010004 || low > high) return LINEERR_INCOMPATIBLEAPIVERSION;
  *api_version = high < kApiVersion ? high : kApiVersion;
  *extension = LINEEXTENSIONID{};
  return 0;
}

LONG lineGetDevCaps(HLINEAPP app, DWORD device, DWORD api_version, DWORD ext_version, LINEDEVCAPS* caps) {
  if (CallFails("lineGetDevCaps", {app, device, api_version, caps ? caps->dwTotalSize : 0})) {
    return LINEERR_OPERATIONFAILED;
  }
  if (caps == nullptr) return LINEERR_INVALPOINTER;
  LayerLock();
  LONG result = Check(app, device);
  // A copy, because the table may grow or be reset once the lock is released.
  Line line = result == 0 ? tapi.lines[device] : Line{};
  LayerUnlock();
  if (result != 0) return result;
  if (api_version != kApiVersion || ext_version != 0) return LINEERR_INCOMPATIBLEAPIVERSION;
  if (caps->dwTotalSize < sizeof(LINEDEVCAPS)) return LINEERR_STRUCTURETOOSMALL;
  DWORD total = caps->dwTotalSize;
  // Clears what the caller left in the fixed part, so fields not set below read as 0. The first
  // DWORD is skipped and the total put back after.
  memset(reinterpret_cast<BYTE*>(caps) + sizeof(DWORD), 0, sizeof(LINEDEVCAPS) - sizeof(DWORD));
  caps->dwTotalSize = total;
  // Too little room for the texts is still a success: the caller sees dwNeededSize above
  // dwTotalSize and can ask again with a larger record.
  FillTexts(reinterpret_cast<BYTE*>(caps), total, sizeof(LINEDEVCAPS),
            {{&line.provider_info, &caps->dwProviderInfoSize, &caps->dwProviderInfoOffset},
             {&line.name, &caps->dwLineNameSize, &caps->dwLineNameOffset}},
            &caps->dwNeededSize, &caps->dwUsedSize);
  caps->dwPermanentLineID = device;
  caps->dwStringFormat = STRINGFORMAT_UNICODE;
  caps->dwNumAddresses = 1;
  caps->dwMaxNumActiveCalls = 1;
  return 0;
}

LONG lineGetAddressCaps(HLINEAPP app, DWORD device, DWORD address, DWORD api_version, DWORD ext_version,
                        LINEADDRESSCAPS* caps) {
  if (CallFails("lineGetAddressCaps", {app, device, address, caps ? caps->dwTotalSize : 0})) {
    return LINEERR_OPERATIONFAILED;
  }
  if (caps == nullptr) return LINEERR_INVALPOINTER;
  LayerLock();
  LONG result = Check(app, device);
  // Copied for the same reason as in lineGetDevCaps.
  Line line = result == 0 ? tapi.lines[device] : Line{};
  LayerUnlock();
  if (result != 0) return result;
  // Each line has its one address, number 0.
  if (address != 0) return LINEERR_INVALADDRESSID;
  if (api_version != kApiVersion || ext_version != 0) return LINEERR_INCOMPATIBLEAPIVERSION;
  if (caps->dwTotalSize < sizeof(LINEADDRESSCAPS)) return LINEERR_STRUCTURETOOSMALL;
  DWORD total = caps->dwTotalSize;
  memset(reinterpret_cast<BYTE*>(caps) + sizeof(DWORD), 0, sizeof(LINEADDRESSCAPS) - sizeof(DWORD));
  caps->dwTotalSize = total;
  // An empty address still gives a text of 2 bytes, its null; without an address, size and offset
  // stay 0 from the clearing.
  if (line.has_address) {
    FillTexts(reinterpret_cast<BYTE*>(caps), total, sizeof(LINEADDRESSCAPS),
              {{&line.address, &caps->dwAddressSize, &caps->dwAddressOffset}}, &caps->dwNeededSize,
              &caps->dwUsedSize);
  } else {
    caps->dwNeededSize = caps->dwUsedSize = sizeof(LINEADDRESSCAPS);
  }
  caps->dwLineDeviceID = device;
  caps->dwMaxNumActiveCalls = 1;
  return 0;
}

}  // namespace wce
