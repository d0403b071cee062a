/*
 * Answers application queries about the device, turns host notifications into queued events and
 * runs the Yield that drives the loader. A full yield pass drains the callback queue, polls
 * modules and host, fires due timers and drains again, then waits in slices of at most 5 ms until
 * its time is up or the thread's yieldInterrupt is set. Quit requests, UnYield and event wakes can
 * end a wait early through that flag. Device-wide state sits in DeviceState, per-thread state in
 * ThreadRuntimeState, and the installed hooks lead to rotation, launch and volumes.
 */
#include "device/device_module.h"

#include <limits.h>

#include "bridge/app_lock.h"
#include "callback/callback_registry.h"
#include "clib/strings.h"
#include "config/config.h"
#include "device/device_state.h"
#include "error_state.h"
#include "host/host.h"
#include "host/host_traits.h"
#include "module_table.h"
#include "os/os_thread.h"
#include "thread/thread_core.h"
#include "timer/timer.h"

namespace {

// The position is the architecture id, so rows must keep their order: id 4 is ARM5TEJ.
const char* const kArchitectureNames[] = {"ARM4T", "ARM4",  "ARM5T", "ARM5TE", "ARM5TEJ", "ARM6", "ARM6K",
                                          "ARM6T2", "ARM6Z", "X86",  "PPC",    "AMD64",   "ARM7", "MIPS"};

struct LanguageCode {
  char code[3];
  uint8_t number;
};

// Codes are lower case because LanguageFromLocale lowers its input before comparing. It settles
// "zh" before the search, so that code has no row here.
const LanguageCode kLanguageCodeTable[] = {
    {"en", 1},  {"fr", 2},  {"de", 3},  {"es", 4},  {"it", 5},  {"pt", 6},  {"nl", 7},  {"tr", 8},  {"hr", 9},
    {"cs", 10}, {"da", 11}, {"fi", 12}, {"hu", 13}, {"no", 14}, {"pl", 15}, {"ru", 16}, {"sr", 17}, {"sk", 18},
    {"sl", 19}, {"sv", 20}, {"uk", 21}, {"el", 22}, {"ja", 23}, {"zn", 25}, {"ko", 26}, {"is", 27}, {"th", 29},
    {"af", 30}, {"sq", 31}, {"am", 32}, {"ar", 33}, {"hy", 34}, {"az", 35}, {"tl", 36}, {"be", 37}, {"bn", 38},
    {"bg", 39}, {"my", 40}, {"ca", 41}, {"et", 42}, {"gd", 44}, {"ka", 45}, {"gu", 46}, {"iw", 47}, {"hi", 48},
    {"in", 49}, {"ga", 50}, {"kn", 51}, {"kk", 52}, {"lo", 54}, {"lv", 55}, {"lt", 56}, {"mk", 57}, {"ms", 58},
    {"ml", 59}, {"mr", 60}, {"mo", 61}, {"mn", 62}, {"pa", 63}, {"ro", 64}, {"so", 66}, {"sw", 67}, {"tg", 68},
    {"ta", 69}, {"bo", 71}, {"tk", 73}, {"ur", 74}, {"uz", 75}, {"vi", 76}, {"cy", 77}, {"zu", 78},
};

// One byte per part: 0x04, 0x1D = 29 and 0x01 match the text 4.29.1 in n7qDeviceGetString, so
// change both together.
constexpr int kAbiVersion = 0x041D01;
constexpr int kRuntimeVersion = 0x040403;
constexpr int kDefaultVolumeSteps = 8;
constexpr int kVolumeUnity = 256;
constexpr int kDeviceEventVolumeUp = 17;
constexpr int kDeviceEventVolumeDown = 18;
constexpr int kQuickYieldMs = 9;
constexpr int kMaxSliceMs = 5;

DeviceState* DS() { return DeviceStateGet(); }

DeviceHooks hooks;

// Kilobytes to bytes without overflowing 32 bits: the host may have far more memory.
int KbToBytesSaturated(int kb) {
  // A negative host result passes through unscaled. 2097151 KB still fits as 2147482624 bytes; one
  // more KB would be 2147483648 and gives INT_MAX.
  if (kb < 0) return kb;
  int64_t bytes = static_cast<int64_t>(kb) * 1024;
  return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

void SetInterrupt(ThreadRuntimeState* trs) {
  if (trs) trs->yieldInterrupt = 1;
}

void PostDeviceEvent(int event, int value) {
  // The value itself travels in the data pointer with length 0, so a handler must read it as a
  // number and not follow it.
  CallbackPost(kDeviceErrorDevice, event, reinterpret_cast<void*>(static_cast<uintptr_t>(value)), 0, 0, 0, nullptr, 0);
}

// Timers fire after the step's events, as the last work before the queue is drained.
void FullYieldWork(int64_t t) {
  // The first drain delivers what was queued before this step; the second delivers what the polls
  // and timers have just raised, so it need not wait for the next pass.
  CallbackDrainQueue();
  DeviceHostStep(t);
  TimerFireDue(t);
  CallbackDrainQueue();
}

}  // namespace

// The struct is copied, so the caller's may be temporary.
void DeviceSetHooks(const DeviceHooks* h) { hooks = h ? *h : DeviceHooks{}; }

void DeviceHostStep(int64_t now) {
  ModulePollAll(now);
  HostPollEvents(now);
}

void DeviceReadOverrides() {
  DeviceState* ds = DS();
  int arch = ConfigGetIntDefault("OverrideArch", -1);
  // -1 stands for "not set" and keeps the earlier value, which n7qDeviceGetInt in turn reads as
  // "ask the host" when it is -1.
  if (arch != -1) ds->overrideArch = arch;
  int vfp = ConfigGetIntDefault("OverrideVFP", -1);
  if (vfp != -1) ds->overrideVFP = vfp;
  ds->handleCPUExceptions = static_cast<uint8_t>(ConfigGetBoolDefault("HandleCPUExceptions", ds->handleCPUExceptions));
  HostApplyConfig();
}

const char* ArchitectureName(int id) {
  if (id < 0 || id >= static_cast<int>(sizeof(kArchitectureNames) / sizeof(kArchitectureNames[0]))) return "";
  return kArchitectureNames[id];
}

int AppAbiAtLeast(int major, int minor) {
  DeviceState* ds = DS();
  // The minor number counts only when the majors are equal: 5.0 satisfies a request for 4.8, while
  // 4.7 does not.
  return ds->abiMajor > major || (ds->abiMajor == major && ds->abiMinor >= minor) ? 1 : 0;
}

int DisplayRotation() { return hooks.displayRotation ? hooks.displayRotation() & 3 : 0; }

int LanguageFromLocale(const char* locale) {
  if (!locale || !locale[0] || !locale[1]) return 0;
  char two[3] = {static_cast<char>(CharToLower(locale[0])), static_cast<char>(CharToLower(locale[1])), 0};
  if (two[0] == 'z' && two[1] == 'h') {
    // The script or region starts after a two-letter code and one separator, so at least 5
    // characters are needed: "zh_TW" leaves "TW" and gives 25, while plain "zh" gives 24.
    if (StrLen(locale) >= 5) {
      const char* rest = locale + 3;
      if (StrNICompare(rest, "tw", 2) == 0 || StrNICompare(rest, "cht", 3) == 0 || StrNICompare(rest, "hant", 4) == 0)
        return 25;
    }
    return 24;
  }
  for (const LanguageCode& row : kLanguageCodeTable)
    if (row.code[0] == two[0] && row.code[1] == two[1]) return row.number;
  return 0;
}

N7Q_APPCALL int n7qDeviceGetInt(int property) {
  DeviceState* ds = DS();
  switch (property) {
    case kDevPropFreeMemoryBytes: return KbToBytesSaturated(HostDeviceGetInt(kDevPropFreeMemoryKb));
    case kDevPropTotalMemoryBytes: return KbToBytesSaturated(HostDeviceGetInt(kDevPropTotalMemoryKb));
    case kDevPropArchitecture: return ds->overrideArch != -1 ? ds->overrideArch : HostDeviceGetInt(property);
    case kDevPropAbiVersion: return kAbiVersion;
    case kDevPropLastExitCode: return ds->prevExitCode;
    case kDevPropVfp: return ds->overrideVFP != -1 ? ds->overrideVFP : HostDeviceGetInt(property);
    case kDevPropSoftKeyA:
    case kDevPropSoftKeyB: {
      // An override of -1 defers to the host, and a negative host position is returned unrotated.
      // Otherwise the key moves with the display: position 3 at rotation 2 gives 5 % 4 = 1.
      int8_t over = property == kDevPropSoftKeyA ? ds->softKeyAOverride : ds->softKeyBOverride;
      int position = over != -1 ? over : HostDeviceGetInt(property);
      if (position < 0) return position;
      return (position + DisplayRotation()) % 4;
    }
    case kDevPropRuntimeVersion: return kRuntimeVersion;
    case 22: case 28: return 1;
    case kDevPropLastCrashCode: return ds->prevCrashCode;
    case 27: return 0;
    default: return HostDeviceGetInt(property);
  }
}

N7Q_APPCALL const char* n7qDeviceGetString(int property) {
  switch (property) {
    case kDevPropAbiVersion: return "4.29.1";
    case kDevPropRuntimeVersion: return "4.4.3 [269633]";
    case kDevPropArchitecture: return ArchitectureName(n7qDeviceGetInt(kDevPropArchitecture));
    default: return HostDeviceGetString(property);
  }
}

N7Q_APPCALL int n7qDeviceSetInt(int property, int value) {
  if (property == kDevPropLastExitCode) {
    // Only the low 8 bits are kept. The value goes to appExitCode, while n7qDeviceGetInt reads
    // prevExitCode, so that getter does not return it straight back.
    DS()->appExitCode = static_cast<uint8_t>(value);
    return 0;
  }
  SetError(kDeviceErrorDevice, 1, kErrorLevelRejected);
  return 1;
}

N7Q_APPCALL void n7qDeviceExit(int exitCode) {
  DS()->appExitCode = static_cast<uint8_t>(exitCode);
  ThreadEndApplication(static_cast<uint32_t>(exitCode));
}

N7Q_APPCALL int n7qDeviceLaunch(const char* name, const char* appendText, const char* prependText) {
  // Applications below interface 4.8 have both texts dropped, whatever they passed.
  if (!AppAbiAtLeast(4, 8)) {
    appendText = nullptr;
    prependText = nullptr;
  }
  return hooks.launch ? hooks.launch(name, appendText, prependText) : 1;
}

N7Q_APPCALL int n7qDeviceQuitRequested() {
  if (!ModuleIsStarted(kModDeviceCore)) return 0;
  return DS()->quitFlag;
}

N7Q_APPCALL int n7qDeviceWasPaused() {
  // Reading clears the flag, so one pause is reported once, until DeviceNotify sets it again.
  int paused = DS()->pausedFlag;
  DS()->pausedFlag = 0;
  return paused;
}

N7Q_APPCALL void n7qDeviceKeepAwake(int value0, int value1) { HostDeviceKeepAwake(value0, value1); }

N7Q_APPCALL void n7qDeviceRequestQuit() {
  DeviceState* ds = DS();
  // A paused host is told to unpause before the run state leaves kRunPaused, and only then gets
  // the exit notice. The interrupt and the wakes below let a Yield without end return, so the
  // application can see quitFlag.
  if (ds->deviceRunState == kRunPaused) HostDeviceNotify(kNotifyUnpause, 0);
  ds->deviceRunState = kRunQuitting;
  ds->quitFlag = 1;
  HostDeviceNotify(kNotifyExit, 0);
  SetInterrupt(ThreadRuntimeStateGet());
  if (ThreadHasOthers()) ThreadWakeAll();
  HostYieldWake();
}

N7Q_APPCALL void n7qDeviceUnYield() {
  SetInterrupt(ThreadRuntimeStateGet());
  if (ThreadHasOthers()) ThreadWakeAll();
  HostYieldWake();
}

void DeviceNotify(int kind, int value) {
  DeviceState* ds = DS();
  switch (kind) {
    case kNotifyPause:
      ds->deviceRunState = kRunPaused;
      ds->pausedFlag = 1;
      PostDeviceEvent(kNotifyPause, value);
      ModulePauseAll();
      break;
    case kNotifyUnpause:
      // Keys held across the pause are released and the surface is marked for a full redraw
      // while the device still counts as paused; then it runs again, and the other modules'
      // resume work (GL's event) comes before the Device event.
      ModuleResume(kModKeyboard);
      ModuleResume(kModSurface);
      ds->deviceRunState = kRunRunning;
      ModuleResume(~(kModKeyboard | kModSurface));
      PostDeviceEvent(kNotifyUnpause, value);
      break;
    case kNotifyExit:
      ds->quitFlag = 1;
      PostDeviceEvent(kNotifyExit, value);
      break;
    default:
      break;
  }
}

int DeviceRunStateGet() { return DS()->deviceRunState; }

int DeviceYieldBreakIsSet() {
  ThreadRuntimeState* trs = ThreadRuntimeStateGet();
  return trs && trs->yieldInterrupt ? 1 : 0;
}

void DeviceEventPost(int event, int value) { PostDeviceEvent(event, value); }

void DeviceEventWake() {
  if (!DS()->appRunningFlag) return;
  ThreadRuntimeState* trs = ThreadRuntimeStateGet();
  // Only a thread inside n7qDeviceYieldUntilEvent has its wait cut short by an event; a plain
  // timed Yield runs on.
  if (trs && trs->yieldUntilEventNesting) trs->yieldInterrupt = 1;
  ThreadWakeAll();
}

void DeviceWaitSlice(int ms, int64_t now) {
  ThreadRuntimeState* trs = ThreadRuntimeStateGet();
  // Without threads there is no thread bookkeeping: the slice is the host's alone.
  bool threads = HostTraitsGet()->threads != 0;
  if (threads && !ThreadHasBookkeeping()) return;
  // A pending cancel sets the interrupt instead of sleeping, so the loop in DeviceYield stops at
  // its next test.
  if (threads && ThreadCancelPending()) {
    SetInterrupt(trs);
    return;
  }
  int slice = ms < kMaxSliceMs ? ms : kMaxSliceMs;
  if (slice < 0) slice = 0;
  int64_t before = TimerElapsedMs();
  HostSleepSlice(slice, now);
  if (ms != 0 && trs && trs->waitSemaphore) {
    // The semaphore gets only what the host sleep left over: of a 5 ms slice with 2 ms used, 3
    // remain. The application lock is released for that wait so other threads can run, and is held
    // again on return.
    int64_t rest = slice - (TimerElapsedMs() - before);
    if (rest > 0) {
      AppLockRelease();
      ThreadClearWakePosted();
      OsSemaphoreWait(trs->waitSemaphore, static_cast<int>(rest));
      AppLockAcquire();
    }
  }
}

namespace {

void DeviceYield(int ms) {
  DeviceState* ds = DS();
  int64_t now = TimerElapsedMs();
  if (ms < 10) {
    int64_t since = now - ds->lastFullYieldEndMs;
    int64_t counted = ms < 0 ? 0 : ms;
    // Short yields soon after a full one stay cheap: ms 3 with 4 ms passed makes 7 and returns
    // here, while 3 with 7 passed makes 10 and does the full work. Timers still fire on this path,
    // at most once per clock millisecond.
    if (counted + since <= kQuickYieldMs) {
      if (ms >= 0 && now > ds->lastQuickTimerMs) {
        ds->lastQuickTimerMs = now;
        TimerFireDue(now);
      }
      return;
    }
    if (ms < 0) {
      DeviceWaitSlice(0, now);
      return;
    }
  }

  ThreadRuntimeState* trs = ThreadRuntimeStateGet();
  if (!trs) {
    DeviceWaitSlice(0, now);
    return;
  }
  // Cleared before the work, so an interrupt raised by a handler in FullYieldWork survives to the
  // loop test and prevents the first wait, while one left from earlier is dropped.
  trs->yieldInterrupt = 0;
  // Saved and put back on both exits below, so a Yield called from within a handler leaves the
  // outer one's value in place.
  uint8_t savedDispatch = trs->dispatchPoint;
  trs->dispatchPoint = 1;
  FullYieldWork(now);

  if (ms == 0) {
    DeviceWaitSlice(0, TimerElapsedMs());
    trs->dispatchPoint = savedDispatch;
    trs->yieldInterrupt = 0;
    ds->lastFullYieldEndMs = TimerElapsedMs();
    return;
  }

  bool forever = ms == kYieldForever;
  int64_t spent = 0;
  while (!trs->yieldInterrupt && (forever || spent < ms)) {
    int64_t passStart = TimerElapsedMs();
    // A negative answer means no timer is waiting. The slice is then the time left, or the nearer
    // of timer and time left: with 20 ms left and a timer in 12, it is 12, which DeviceWaitSlice
    // cuts to 5.
    int next = TimerMsUntilNext(passStart);
    if (next < 0) next = INT_MAX;
    int64_t slice = next;
    if (!forever) {
      int64_t left = ms - spent;
      if (left < slice || next == INT_MAX) slice = left;
    }
    DeviceWaitSlice(static_cast<int>(slice > INT_MAX ? INT_MAX : slice), passStart);
    FullYieldWork(TimerElapsedMs());
    // The pass is charged for its handlers as well as its sleep, so slow handlers shorten the
    // remaining wait.
    spent += TimerElapsedMs() - passStart;
  }
  TimerFireDue(TimerElapsedMs());
  trs->dispatchPoint = savedDispatch;
  trs->yieldInterrupt = 0;
  // The quick path measures from this moment, the end of the full yield and not its start.
  ds->lastFullYieldEndMs = TimerElapsedMs();
}

}  // namespace

// The slot has an 8-byte result whose registers the bridge hands back as they are: 0 there,
// so that no loader value reaches the application.
N7Q_APPCALL int64_t n7qDeviceYield(int ms) {
  DeviceYield(ms);
  return 0;
}

N7Q_APPCALL void n7qDeviceYieldUntilEvent(int ms) {
  // Once quit is requested, one zero-length yield replaces the wait, so the caller comes back to
  // check for it.
  if (ModuleIsStarted(kModDeviceCore) && DS()->quitFlag) {
    n7qDeviceYield(0);
    return;
  }
  ThreadRuntimeState* trs = ThreadRuntimeStateGet();
  // A count and not a flag, because a handler run inside this wait may itself wait for an event.
  // The same trs is used for the matching decrement.
  if (trs) trs->yieldUntilEventNesting++;
  n7qDeviceYield(ms == 0 ? kYieldForever : ms);
  if (trs) trs->yieldUntilEventNesting--;
}

void VolumeKeyPressed(int up) {
  if (ConfigGetIntDefault("BREWDoNotCallVolumeChangeOnVolKeys", 0) != 0) return;
  VolumeKeyEvent key = {static_cast<uint8_t>(up ? 1 : 0), 0};
  int event = up ? kDeviceEventVolumeUp : kDeviceEventVolumeDown;
  if (CallbackIsRegistered(kDeviceErrorDevice, event, 0)) {
    // The change is made by the completion, after the last handler, so a handler can set veto in
    // the event data to stop it. With nobody registered it is applied at once.
    CallbackPost(kDeviceErrorDevice, event, &key, sizeof(key), 0, 0, VolumeKeyApply, 0);
  } else {
    VolumeKeyApply(kDeviceErrorDevice, event, &key, 0, 0, 0);
  }
}

void VolumeKeyApply(int32_t device, int32_t event, void* data, uint32_t owner, int lastResult, uintptr_t value) {
  const VolumeKeyEvent* key = static_cast<const VolumeKeyEvent*>(data);
  if (!key || key->veto) return;
  int steps = ConfigGetIntDefault("NumVolumeSteps", kDefaultVolumeSteps);
  // A step count of 0 or below takes the default instead of dividing by it.
  if (steps <= 0) steps = kDefaultVolumeSteps;
  // Integer division: 8 steps give 32 and 10 give 25. The result is held to 0-256, so 240 + 32
  // ends at 256.
  int step = (kVolumeUnity / steps) * (key->up ? 1 : -1);
  auto adjust = [step](int volume) {
    int v = volume + step;
    return v < 0 ? 0 : (v > kVolumeUnity ? kVolumeUnity : v);
  };
  for (const DeviceHooks::Volume& volume : hooks.volumes)
    if (volume.get && volume.set) volume.set(0, adjust(volume.get(0)));
}
