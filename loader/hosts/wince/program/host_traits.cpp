// What sets loader_wince apart: no OS threads for the loader's own objects, no page
// protection (but reserved address space for application stacks), no sound capture, a larger loader heap, the device's older compression library,
// the display's own rotating copy in place of the pair converters and its rebuilds, GL on the
// display driver, its own order of a step's polls (the media first, then sound, sockets,
// vibration, keys and the accelerometer), signatures checked by CryptoAPI, the display given back
// at each stop of the device core, and no debug-break setting.
#include "host/host_traits.h"

#include "host/poll_order.h"

#include "display/rotate_blit.h"
#include "device_info/wince_device.h"
#include "display/wince_display.h"
#include "program/wince_traits.h"

namespace {

enum : uint32_t {
#define N7Q_MODULE(name, bit, ...) kPoll##name = bit,
#include "module_list.def"
#undef N7Q_MODULE
};

constexpr uint32_t kWincePollOrder[] = {kPollVideo,    kPollAudio,         kPollSound, kPollSocket, kPollVibra,
                                        kPollKeyboard, kPollAccelerometer, kPollExt,   0};
static_assert(poll_order::PollOrderComplete(kWincePollOrder),
              "the poll order must name every polled module of module_list.def once, then 0");

}  // namespace

HostTraits wince_traits = {
    .threads = nullptr,
    .guardedMemory = 0,
    .loaderHeapBytes = 30000,
    .soundRecord = nullptr,
    .libraryClosed = 0,
    .zlibVersion = "1.1.3",
    .directEntry = 1,
    .rotateBlit = RotateBlit,
    .displayRebuild = DisplayRebuild,
    .releaseDisplay = HostReleaseDisplay,
    .glLibrariesKept = 1,
    .glVersionEarly = 1,
    .eglErrorOptional = 1,
    .pollOrder = kWincePollOrder,
    .rsaVerify = CryptoRsaVerify,
    .debugBreakSetting = 0,
    .reserve = &kWinceReserveOps,
};

const HostTraits* HostTraitsGet() { return &wince_traits; }
