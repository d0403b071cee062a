// Platform roles of loader_linux: SDL start-up and stop, the input settings, the yield
// wake-up, debug output, process exit, random words, the device facts and the cache flush.
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "host/host_platform.h"
#include "host/host_upcalls.h"
#include "sdl_host.h"
#include "key_ids.h"

int SdlInit() {
  // Without a display SDL draws nowhere: its dummy driver keeps the event queue working.
  if (HostPlatformHeadlessRequested()) setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    printf("error initialising SDL: %s\n", SDL_GetError());
    fflush(stdout);
    return 1;
  }
  // Key events then carry their character.
  SDL_EnableUNICODE(1);
  // A debug break must not end the process when no debugger is attached.
  if (signal(SIGTRAP, SIG_IGN) == SIG_ERR) {
    printf("error setting SIGTRAP handler");
    fflush(stdout);
    return 1;
  }
  return 0;
}

void SdlQuitAll() { SDL_Quit(); }

int HostPlatformInit() { return SdlInit(); }
void HostPlatformTerminate() { SdlQuitAll(); }

void HostApplyConfig() { SdlInputInit(); }
// Nothing of the host's own to do first: the device core queues the Device event.
void HostDeviceNotify(int kind, int value) { DeviceNotify(kind, value); }


void HostDebugPrint(const char* text) {
  if (!text) return;
  size_t n = 0;
  while (text[n]) n++;
  while (n > 0) {
    ssize_t w = write(1, text, n);
    if (w <= 0) return;
    text += w;
    n -= (size_t)w;
  }
}

void HostExit(int status) { exit(status); }
// loader_linux has no extensions of its own.
void HostPlatformExtensionsRegister() {}

namespace {

const char kRandomSource[] = "/dev/urandom";
// -1 until first use; kRandomUnavailable once the source could not be opened, so that a
// missing source is reported once and not at every call.
constexpr int kRandomUnavailable = -2;
int random_fd = -1;

void HostRandomClose() {
  if (random_fd >= 0) close(random_fd);
  random_fd = -1;
}

}  // namespace

uint32_t HostRandomWord() {
  if (random_fd == kRandomUnavailable) return 0;
  if (random_fd < 0) {
    int fd = open(kRandomSource, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      int error = errno;
      random_fd = kRandomUnavailable;
      ReportError("error opening %s: %d", kRandomSource, error);
      DebugBreakIfAttached();
      return 0;
    }
    random_fd = fd;
    atexit(HostRandomClose);
  }
  uint8_t bytes[4];
  ssize_t got;
  do {
    got = read(random_fd, bytes, sizeof(bytes));
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof(bytes))) return 0;
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// ---- Device: the facts read from the kernel at the first module start (device id and
// name, architecture, floating-point unit), memory totals, the OS version and the locale ----
namespace {

constexpr int kDeviceIdUnknown = 1;
constexpr int kUnknown = -1;
// The host's answer while the kernel named no architecture it knows: ARM6.
constexpr int kArchitectureFallback = 5;
constexpr int kOsLinux = 5;
constexpr int kClassLinuxEmbedded = 5002;
constexpr int kBatteryFull = 100;
constexpr int kCpuInfoChunk = 128;   // fgets size: 127 characters at a time
constexpr int kMemInfoLine = 512;    // 511 characters a line
constexpr int kHostTextSize = 64;
// The OS text ("%s %s") keeps one character less than the buffer allows.
constexpr int kOsTextLimit = 62;

// Device property numbers this host answers as unsupported.
enum HostUnsupportedProperty {
  kPropUnsupported = 25,
  kPropUnsupportedText3 = 3,
  kPropUnsupportedText26 = 26,
};
// Device error codes of the host's answers.
constexpr int32_t kDeviceErrorUnknownProperty = 1;
constexpr int32_t kDeviceErrorUnsupported = 7;

const char* const kDeviceIdNames[] = {
    nullptr,         "Unknown",       "Desktop Linux", "Qemu",        "TI OMAP2430", "NVidia MX31",
    "Sharp Zaurus",  "Versatile Integrator", "Android", "Nokia N810", "Nokia N900",  "Android Emulator",
    "Zii Labs S5",   "Samsung TV",    "Limo",          "Palm Pre",
};
constexpr int kDeviceIdCount = static_cast<int>(sizeof(kDeviceIdNames) / sizeof(kDeviceIdNames[0]));

struct DeviceFacts {
  int deviceId = kDeviceIdUnknown;
  bool hasHardwareText = false;
  char hardwareText[kCpuInfoChunk] = {};
  int architecture = kUnknown;
  int fpu = kUnknown;
  bool neon = false;
  char locale[kHostTextSize] = {};
  char hostText[kHostTextSize] = {};  // shared by the host-name and system-name answers
};
DeviceFacts facts;

// Boards named on a cpuinfo line, tried before the Hardware line's own board names.
struct BoardName {
  const char* text;
  int deviceId;
};
const BoardName kBoardLines[] = {
    {"ARM-Integrator", 7}, {"ARM-Versatile", 7}, {"Sharp-Collie", 6}, {"SHARP Poodle", 6},
    {"SHARP Shepherd", 6}, {"Sirloin", 15},      {"TI OMAP2430", 4},
};
const BoardName kHardwareBoards[] = {
    {"Nokia RX-44", 9}, {"Nokia RX-51", 10}, {"3DLabs S5", 12}, {"Samsung-SDP83", 13},
};
struct ArchitectureDigit {
  char digit;
  int architecture;
};
const ArchitectureDigit kArchitectureDigits[] = {{'5', 2}, {'6', 5}, {'7', 12}};

void ScanHardwareLine(const char* line) {
  for (const BoardName& board : kHardwareBoards)
    if (strstr(line, board.text)) facts.deviceId = board.deviceId;
  const char* colon = strchr(line, ':');
  if (!colon || strlen(colon) < 3) return;
  size_t n = strcspn(colon + 2, "\n");
  memcpy(facts.hardwareText, colon + 2, n);
  facts.hardwareText[n] = 0;
  facts.hasHardwareText = true;
}

void ScanArchitectureLine(const char* line) {
  if (facts.architecture != kUnknown) return;
  const char* colon = strstr(line, ": ");
  if (!colon) return;
  for (const ArchitectureDigit& row : kArchitectureDigits)
    if (colon[2] == row.digit) facts.architecture = row.architecture;
}

// One chunk of at most 127 characters; the first rule that matches decides.
void ScanCpuInfoLine(const char* line) {
  for (const BoardName& board : kBoardLines) {
    if (strstr(line, board.text)) {
      facts.deviceId = board.deviceId;
      return;
    }
  }
  if (strstr(line, "Hardware")) {
    ScanHardwareLine(line);
  } else if (strstr(line, "CPU architecture")) {
    ScanArchitectureLine(line);
  } else if (strstr(line, "Features")) {
    if (strstr(line, "vfp")) facts.fpu = 1;
    if (strstr(line, " neon")) facts.neon = true;
  }
}

void ProcCpuInfoScan() {
  FILE* file = fopen("/proc/cpuinfo", "r");
  if (!file) return;
  char line[kCpuInfoChunk];
  while (fgets(line, sizeof(line), file)) ScanCpuInfoLine(line);
  fclose(file);
}

void ProcMemInfoRead(int* total, int* free) {
  *total = 0;
  *free = 0;
  FILE* file = fopen("/proc/meminfo", "r");
  if (!file) return;
  char line[kMemInfoLine];
  while ((*total == 0 || *free == 0) && fgets(line, sizeof(line), file)) {
    sscanf(line, "MemTotal: %d", total);
    sscanf(line, "MemFree: %d", free);
  }
  fclose(file);
}

int OsVersion() {
  struct utsname names;
  if (uname(&names) != 0) return -1;
  int major = 0, minor = 0;
  sscanf(names.release, "%d.%d", &major, &minor);
  return major << 16 | minor;
}

const char* DeviceName() {
  if (facts.deviceId == kDeviceIdUnknown && facts.hasHardwareText) return facts.hardwareText;
  if (facts.deviceId <= 0 || facts.deviceId >= kDeviceIdCount) return "";
  return kDeviceIdNames[facts.deviceId];
}

int Unsupported(int32_t code) {
  SetError(kErrDevice, code, kErrorLevelRejected);
  return -1;
}

}  // namespace

int HostDeviceInit() {
  facts.deviceId = kDeviceIdUnknown;
  facts.hasHardwareText = false;
  facts.architecture = kUnknown;
  facts.fpu = 0;
  facts.neon = false;
  signal(SIGTRAP, SIG_IGN);
  ProcCpuInfoScan();
  const char* locale = setlocale(LC_ALL, "");
  snprintf(facts.locale, sizeof(facts.locale), "%s", locale ? locale : "en_US");
  return 0;
}

// SDL's window needs nothing given back when the device core stops.
void HostReleaseDisplay() {}
void HostDeviceTerminate(uint32_t) {}

int HostDeviceGetInt(int property) {
  int total, free;
  switch (property) {
    case kDevPropOs: return kOsLinux;
    case kDevPropClass: return kClassLinuxEmbedded;
    case kDevPropId: return facts.deviceId;
    case kDevPropLanguage: return LanguageFromLocale(facts.locale);
    case kDevPropRunState: return DeviceRunStateGet();
    case kDevPropArchitecture: return facts.architecture != kUnknown ? facts.architecture : kArchitectureFallback;
    case kDevPropVfp: return facts.fpu;
    case kDevPropBatteryLevel: return kBatteryFull;
    // Soft key B is on the left when the keyboard binds it (abstract key 210) to LSK.
    case kDevPropSoftKeyBLeft: return KeyboardAbsToReal(kKeyAbsLast) == kKeyLsk ? 1 : 0;
    case kDevPropMainsPower: return 1;
    case kDevPropOsVersion: return OsVersion();
    case kPropUnsupported: return Unsupported(kDeviceErrorUnsupported);
    case kDevPropTotalMemoryKb: ProcMemInfoRead(&total, &free); return total;
    case kDevPropFreeMemoryKb: ProcMemInfoRead(&total, &free); return free;
    default: return Unsupported(kDeviceErrorUnknownProperty);
  }
}

int HostPlatformCpuHasVectorUnit() { return facts.neon ? 1 : 0; }

const char* HostDeviceGetString(int property) {
  struct utsname names;
  switch (property) {
    case kDevPropOs: return "LINUX";
    case kDevPropClass: return "LINUX_EMBED";
    case kDevPropId: return DeviceName();
    case kPropUnsupportedText3:
    case kPropUnsupported:
    case kPropUnsupportedText26: Unsupported(kDeviceErrorUnsupported); return "";
    case kDevPropOsVersion:
      if (uname(&names) != 0) return "";
      // Cut at the limit on purpose; only a failed format leaves nothing.
      if (snprintf(facts.hostText, kOsTextLimit + 1, "%s %s", names.sysname, names.release) < 0) facts.hostText[0] = 0;
      return facts.hostText;
    case kDevPropOsMachine:
      if (uname(&names) != 0) return "";
      if (snprintf(facts.hostText, sizeof(facts.hostText), "%s", names.machine) < 0) facts.hostText[0] = 0;
      return facts.hostText;
    case kDevPropLocale: return facts.locale;
    case kDevPropHostName:
      if (gethostname(facts.hostText, sizeof(facts.hostText)) != 0) facts.hostText[0] = 0;
      facts.hostText[sizeof(facts.hostText) - 1] = 0;
      return facts.hostText;
    default: Unsupported(kDeviceErrorUnknownProperty); return "";
  }
}

void HostDeviceKeepAwake(int, int) {}

// ---- Cache flush of the ARM Linux kernel ----
int HostPlatformCacheFlush(void* start, uint32_t length) {
  // __ARM_NR_cacheflush (0xF0002); the third argument (flags) must be 0.
  uintptr_t begin = reinterpret_cast<uintptr_t>(start);
  return static_cast<int>(syscall(0xF0002, begin, begin + length, 0));
}
