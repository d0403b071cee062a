// What sets loader_wince apart: no OS threads for the loader's own objects, no page
// protection, no sound capture, a larger loader heap, the device's older compression library,
// its own order of a step's polls (the media first, then sound, sockets, vibration, keys and
// the accelerometer), signatures checked by CryptoAPI, and no debug-break setting.
#include "host/host_traits.h"

namespace {

enum : uint32_t {
#define N7Q_MODULE(name, bit, ...) kPoll##name = bit,
#include "module_list.def"
#undef N7Q_MODULE
};

const uint32_t kWincePollOrder[] = {kPollVideo,    kPollAudio,    kPollSound,         kPollSocket, kPollVibra,
                                    kPollKeyboard, kPollAccelerometer, kPollExt, 0};

const HostTraits kWinceTraits = {
    .threads = 0,
    .guardedMemory = 0,
    .loaderHeapBytes = 30000,
    .extensions = 0,
    .libraryClosed = 0,
    .zlibVersion = "1.1.3",
    .directEntry = 1,
    .pollOrder = kWincePollOrder,
    .platformSignatures = 1,
    .debugBreakSetting = 0,
};

}  // namespace

const HostTraits* HostTraitsGet() { return &kWinceTraits; }
