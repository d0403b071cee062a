// Crash report wording and the crash log text. Until the handler's side is in place the
// loader does not handle CPU exceptions itself: CrashReport returns and the fault takes its
// ordinary course.
#include "crash/crash_report.h"

#include <stdarg.h>

#include "clib/format.h"
#include "clib/strings.h"
#include "host/host_platform.h"

namespace {

struct CrashKind {
  int type;
  int code;
  const char* words;
};
const CrashKind kCrashKinds[] = {
    {kCrashMemory, kCrashCodeMemory, nullptr},
    {kCrashFloatingPoint, kCrashCodeFloatingPoint, "a floating point exception"},
    {kCrashIllegalInstruction, kCrashCodeIllegalInstruction, "an llegal instruction exception"},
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

void CrashReport(int, void*, void*, const char*) {}
