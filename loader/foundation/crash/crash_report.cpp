// Crash report wording and the crash log text, and the report itself: its first half runs in
// the host's signal handler (static buffers, the loader's formatter, write(2)); the dialog
// and the end of the run come once the handler is left.
#include "crash/crash_report.h"

#include <signal.h>
#include <stdarg.h>

#include "clib/format.h"
#include "clib/strings.h"
#include "config/config.h"
#include "debug/debug_module.h"
#include "device/device_state.h"
#include "error_state.h"
#include "host/host_crash.h"
#include "host/host_device.h"
#include "host/host_exit.h"
#include "memory/memory.h"
#include "os/loader_clock.h"

namespace {

struct CrashKind {
  int type;
  int code;
  const char* words;
};
const CrashKind kCrashKinds[] = {
    {kCrashMemory, kCrashCodeMemory, nullptr},
    {kCrashFloatingPoint, kCrashCodeFloatingPoint, "a floating point exception"},
    {kCrashIllegalInstruction, kCrashCodeIllegalInstruction, "an illegal instruction exception"},
};
const CrashKind kOtherCrash = {0, -1, "an exception"};

const CrashKind& KindOf(int type) {
  for (const CrashKind& kind : kCrashKinds)
    if (kind.type == type) return kind;
  return kOtherCrash;
}

void* Pointer(uintptr_t address) { return reinterpret_cast<void*>(address); }

// Property numbers of the crash log that have no name of their own.
constexpr int kPropPhoneNumber = 3;
constexpr int kOsIdDecimal = 2;

}  // namespace

int CrashReportWord(char* out, const CrashFacts* facts) {
  const CrashKind& kind = KindOf(facts->type);
  uint32_t used;
  if (facts->type == kCrashMemory) {
    if (facts->guardedRegion) {
      used = StrNPrintf(out, kCrashReportSize,
                        "Memory exception (%d) attempting to access %p which in or around guarded region '%s'",
                        kind.code, Pointer(facts->faultAddress), facts->guardedRegion);
    } else {
      used = StrNPrintf(out, kCrashReportSize, "Memory exception (%d) attempting to access: %p", kind.code,
                        Pointer(facts->faultAddress));
    }
  } else if (facts->appRunning) {
    // The distance named is the fault address's, not the code address's.
    uint32_t offset = static_cast<uint32_t>(facts->faultAddress - facts->entryAddress);
    if (facts->functionName) {
      used = StrNPrintf(out, kCrashReportSize,
                        "App caused %s (%d) at %p which is %#x bytes from its load address %p (current n7q "
                        "function is %s)",
                        kind.words, kind.code, Pointer(facts->codeAddress), offset, Pointer(facts->entryAddress),
                        facts->functionName);
    } else {
      used = StrNPrintf(out, kCrashReportSize,
                        "App caused %s (%d) at %p which is %#x bytes from its load address %p (current n7q "
                        "function address is %p)",
                        kind.words, kind.code, Pointer(facts->codeAddress), offset, Pointer(facts->entryAddress),
                        Pointer(facts->functionAddress));
    }
  } else {
    used = StrNPrintf(out, kCrashReportSize, "Velmora caused %s (%d)", kind.words, kind.code);
  }
  if (facts->codeAddress)
    used += StrNPrintf(out + used, kCrashReportSize - used, " [ip=%p]", Pointer(facts->codeAddress));
  if (facts->backtrace) {
    used += StrNPrintf(out + used, kCrashReportSize - used, "\nBacktrace:\n");
    StrNPrintf(out + used, kCrashReportSize - used, "%s", facts->backtrace);
  }
  return kind.code;
}

void CrashDeviceFactsRead(CrashDeviceFacts* out) {
  out->osText = HostDeviceGetString(kDevPropOs);
  out->osId = HostDeviceGetInt(kDevPropOs);
  out->osVersionText = HostDeviceGetString(kDevPropOsVersion);
  out->osVersion = HostDeviceGetInt(kDevPropOsVersion);
  out->idText = HostDeviceGetString(kDevPropId);
  out->id = HostDeviceGetInt(kDevPropId);
  out->classText = HostDeviceGetString(kDevPropClass);
  out->classId = HostDeviceGetInt(kDevPropClass);
  out->phoneText = HostDeviceGetString(kPropPhoneNumber);
}

void CrashLogPrintf(CrashLogWriter write, void* context, const char* format, ...) {
  char line[kCrashLogLineSize];
  va_list args;
  va_start(args, format);
  int32_t n = StrVNPrintf(line, sizeof(line), format, args);
  va_end(args);
  if (n > 0) write(context, line, static_cast<uint32_t>(n));
}

void CrashLogWrite(CrashLogWriter write, void* context, const CrashDeviceFacts* device, const char* report) {
  int major = 0, minor = 0;
  if (device->osVersion != -1) {
    major = static_cast<int>(static_cast<uint32_t>(device->osVersion) >> 16);
    minor = device->osVersion & 0xFFFF;
  }
  CrashLogPrintf(write, context, "Velmora Crashlog\n");
  CrashLogPrintf(write, context, "----------------\n\n");
  CrashLogPrintf(write, context, "System Information:\n\n");
  CrashLogPrintf(write, context, "   Velmora Version: 4.4.3 [269633] (N7Q ABI v4.29.1)\n");
  CrashLogPrintf(write, context, "   OS             : %s (%d)\n", device->osText, device->osId);
  CrashLogPrintf(write, context, "   OS Version     : %s (%d.%d)\n", device->osVersionText, major, minor);
  if (device->osId == kOsIdDecimal)
    CrashLogPrintf(write, context, "   Device ID      : %s (%d)\n", device->idText, device->id);
  else
    CrashLogPrintf(write, context, "   Device ID      : %s (%#x)\n", device->idText, device->id);
  CrashLogPrintf(write, context, "   Device Class   : %s (%d)\n", device->classText, device->classId);
  CrashLogPrintf(write, context, "   Phone Number   : %s\n", device->phoneText);
  CrashLogPrintf(write, context, "\nCrash Information:\n\n");
  // The report with its backtrace can be far longer than one formatted line: written whole.
  write(context, report, StrLen(report));
  write(context, "\n", 1);
}

namespace {

CrashHooks hooks;
// One fault at a time: set from the handler's first step (CrashClaim) until the report has
// been shown; taken atomically, since two threads may fault at once.
int crash_busy;
// Set by CrashClaim, taken by the CrashReport of the same fault.
int claim_pending;
char report_text[kCrashReportSize];
int crash_type;
constexpr int kCrashPathSize = 512;
constexpr int kStandardOutput = 1;

void WriteToFd(void* context, const char* text, uint32_t length) {
  HostCrashWrite(*static_cast<int*>(context), text, length);
}

// Straight to standard output: the debug output's internal-call bracket must not hide a
// fault during the loader's own work. As the debug output does, a text that ends with its
// line feed (one with a backtrace) gets no other.
void PrintLine(const char* text) {
  uint32_t n = StrLen(text);
  HostCrashWrite(kStandardOutput, text, n);
  if (n == 0 || text[n - 1] != '\n') HostCrashWrite(kStandardOutput, "\n", 1);
}

void WriteCrashLog() {
  const char* folder = hooks.logFolder ? hooks.logFolder() : nullptr;
  if (!folder) return;
  char path[kCrashPathSize];
  uint32_t n = StrNPrintf(path, sizeof(path), "%s", folder);
  if (n > 0 && path[n - 1] != '/') n += StrNPrintf(path + n, sizeof(path) - n, "/");
  StrNPrintf(path + n, sizeof(path) - n, "crashlog-%lld.txt", static_cast<long long>(ClockElapsedMs()));
  int fd = HostCrashLogCreate(path);
  if (fd < 0) return;
  CrashDeviceFacts device;
  CrashDeviceFactsRead(&device);
  CrashLogWrite(WriteToFd, &fd, &device, report_text);
  HostCrashLogClose(fd);
}

}  // namespace

void CrashSetHooks(const CrashHooks* h) { hooks = h ? *h : CrashHooks{}; }

uintptr_t CrashImageAddress() { return hooks.entryAddress ? hooks.entryAddress() : 0; }
uintptr_t CrashImageEnd() { return hooks.imageEnd ? hooks.imageEnd() : 0; }

void CrashClaim() {
  if (__atomic_exchange_n(&crash_busy, 1, __ATOMIC_ACQ_REL)) HostCrashExit(1);
  claim_pending = 1;
}

int CrashReport(int crashType, void* codeAddress, void* faultAddress, const char* backtrace) {
  if (!claim_pending) CrashClaim();
  claim_pending = 0;
  DeviceState* ds = DeviceStateGet();
  ThreadRuntimeState* thread = ThreadRuntimeStateGet();
  uintptr_t fault = reinterpret_cast<uintptr_t>(faultAddress);
  GuardedBlock* guarded = crashType == kCrashMemory ? GuardedFind(fault) : nullptr;
  CrashFacts facts = {.type = crashType,
                      .codeAddress = reinterpret_cast<uintptr_t>(codeAddress),
                      .faultAddress = fault,
                      .backtrace = backtrace,
                      .appRunning = ds->appRunningFlag,
                      .entryAddress = CrashImageAddress(),
                      .functionAddress = thread ? thread->currentApiFunction : 0,
                      // The export table of this build carries no names.
                      .functionName = nullptr,
                      .guardedRegion = guarded ? guarded->name : nullptr};
  int code = CrashReportWord(report_text, &facts);
  if (code >= 0) ds->crashCode = static_cast<uint8_t>(code);
  crash_type = crashType;
  if (n7qDebugDebuggerAttached() || !ds->handleCPUExceptions) {
    PrintLine(report_text);
    PrintLine("Velmora is not handling this exception");
    __atomic_store_n(&crash_busy, 0, __ATOMIC_RELEASE);
    return 0;
  }
  PrintLine(report_text);
  WriteCrashLog();
  return 1;
}

void CrashReportFinish() {
  DeviceState* ds = DeviceStateGet();
  // The fault may have come inside a loader-heap operation: the report and the end of the run
  // need the heap.
  LoaderHeapLockRecover();
  if (!n7qDebugDebuggerAttached() && ConfigGetIntDefault("AutoStop", 0) == 0) {
    // Printed by the handler already: shown, not printed a second time.
    ReportPrintedError(report_text);
    DebugBreakIfAttached();
  }
  // The next fault is a fault of its own again.
  __atomic_store_n(&crash_busy, 0, __ATOMIC_RELEASE);
  if (!ds->appRunningFlag || !hooks.endApplication) HostExit(crash_type);
  ds->appExitCode = static_cast<uint8_t>(crash_type);
  hooks.endApplication();
  HostExit(crash_type);
}
