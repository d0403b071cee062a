// Built here because this layer sees every module; the module table itself names none.
#include "startup/module_rows.h"

#include "ext/extension_builtins.h"
#include "gl/gl_module.h"
#include "input/input_modules.h"
#include "module_list.h"
#include "module_state.h"
#include "sockets/socket_module.h"
#include "sound/media_modules.h"
#include "sound/sound_module.h"
#include "surface/surface_module.h"

namespace {

// The thread core is there only to run application threads.
constexpr uint8_t ThreadsOnly(uint32_t bit) { return bit == kModThreadCore ? 1 : 0; }

#define N7Q_MODULE(name, bit, block, device, init, stop, rule, stop_at, pause, resume, poll, poll_at) \
  {#name, "Disable" #name, kMod##name, init, stop, kStateBlock##name, kErr##name,                    \
   kModule##rule, stop_at, pause, resume, poll, poll_at, ThreadsOnly(bit)},
const ModuleEntry kRows[] = {
#include "module_list.def"
};
#undef N7Q_MODULE

constexpr int kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// The stop positions as the list gives them, to check at compile time.
constexpr int kStopPositions[] = {
#define N7Q_MODULE(name, bit, block, device, init, stop, rule, stop_at, ...) stop_at,
#include "module_list.def"
#undef N7Q_MODULE
};

// A poll entry is a function or 0.
constexpr bool HasPoll(int) { return false; }
constexpr bool HasPoll(void (*)(int64_t)) { return true; }

// Whether each row polls, and its place in the poll order.
struct PollPlace {
  bool polls;
  int place;
};
constexpr PollPlace kPollPlaces[] = {
#define N7Q_MODULE(name, bit, block, device, init, stop, rule, stop_at, pause, resume, poll, poll_at) \
  {HasPoll(poll), poll_at},
#include "module_list.def"
#undef N7Q_MODULE
};

constexpr uint32_t kBits[] = {
#define N7Q_MODULE(name, bit, ...) bit,
#include "module_list.def"
#undef N7Q_MODULE
};

constexpr bool StopPositionsArePermutation() {
  for (int position = 0; position < kRowCount; ++position) {
    int seen = 0;
    for (int p : kStopPositions) seen += p == position ? 1 : 0;
    if (seen != 1) return false;
  }
  return true;
}

// The rows that poll hold places 0 to n-1, each once; the others -1.
constexpr bool PollPlacesArePermutation() {
  int polling = 0;
  for (const PollPlace& p : kPollPlaces) {
    if (!p.polls && p.place != -1) return false;
    polling += p.polls ? 1 : 0;
  }
  for (int place = 0; place < polling; ++place) {
    int seen = 0;
    for (const PollPlace& p : kPollPlaces) seen += p.polls && p.place == place ? 1 : 0;
    if (seen != 1) return false;
  }
  return true;
}

constexpr bool BitsAreDistinct() {
  uint32_t seen = kModDeviceCore;
  for (uint32_t bit : kBits) {
    if (bit == 0 || (bit & (bit - 1)) != 0 || (seen & bit) != 0) return false;
    seen |= bit;
  }
  return true;
}

static_assert(kRowCount == 23, "module_list.def: the module table has 23 rows");
static_assert(StopPositionsArePermutation(), "module_list.def: stop positions must be 0-22, each once");
static_assert(PollPlacesArePermutation(), "module_list.def: poll places must be 0 to n-1 for the rows that poll, -1 for the others");
static_assert(BitsAreDistinct(), "module_list.def: each module needs a started bit of its own");

}  // namespace

const ModuleEntry* ModuleRows(int* count) {
  if (count) *count = kRowCount;
  return kRows;
}

void ModuleRowsRegister() { ModuleTableSetRows(kRows, kRowCount); }
