// Crash report wording for every kind of fault and the crash log's text against a golden file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "crash/crash_report.h"
#include "device/device_state.h"
#include "error_state.h"
#include "memory/memory.h"
#include "module_table.h"
#include "runtime_hooks.h"

namespace {

// Checks crash reporting at three depths: the wording CrashReportWord builds from a CrashFacts,
// the log text CrashLogWrite and CrashLogPrintf hand to a callback, and CrashReport itself with
// the modules running. The wording and log tests need no setup, as they pass in their facts and
// collect the text in a string. The CrashReport tests install the runtime hooks first, then the
// heap, then the modules. Because CrashReport prints to fd 1 or ends the process, one test
// redirects that descriptor and the other runs in a death test.
struct WordingCase {
  const char* name;
  int type;
  int appRunning;
  const char* guarded;
  uintptr_t codeAddress;
  const char* backtrace;
  const char* functionName;
  int code;
  const char* text;
};

// The rows vary one condition at a time. A zero code address drops the "[ip=...]" suffix, a known
// function name replaces the function address, and outside a run the subject changes from "App" to
// "Velmora", except in memory reports, which name neither. The offset 0xfffff010 is the fault
// address 0x10 minus the entry address 0x1000, wrapped to 32 bits.
const WordingCase kWording[] = {
    {"null write", kCrashMemory, 1, nullptr, 0x12345, nullptr, nullptr, 11,
     "Memory exception (11) attempting to access: 0x00000010 [ip=0x00012345]"},
    {"guard page", kCrashMemory, 1, "Stack", 0x12345, nullptr, nullptr, 11,
     "Memory exception (11) attempting to access 0x00000010 which in or around guarded region 'Stack' [ip=0x00012345]"},
    {"memory, outside a run, no pc", kCrashMemory, 0, nullptr, 0, nullptr, nullptr, 11,
     "Memory exception (11) attempting to access: 0x00000010"},
    {"floating point in a run", kCrashFloatingPoint, 1, nullptr, 0x8040, nullptr, nullptr, 8,
     "App caused a floating point exception (8) at 0x00008040 which is 0xfffff010 bytes from its load address "
     "0x00001000 (current n7q function address is 0x00002222) [ip=0x00008040]"},
    {"illegal instruction, name known", kCrashIllegalInstruction, 1, nullptr, 0x8040, nullptr, "n7qDeviceYield", 4,
     "App caused an illegal instruction exception (4) at 0x00008040 which is 0xfffff010 bytes from its load address "
     "0x00001000 (current n7q function is n7qDeviceYield) [ip=0x00008040]"},
    {"illegal instruction outside a run", kCrashIllegalInstruction, 0, nullptr, 0x8040, nullptr, nullptr, 4,
     "Velmora caused an illegal instruction exception (4) [ip=0x00008040]"},
    {"other kind, null pc", 9, 0, nullptr, 0, nullptr, nullptr, -1, "Velmora caused an exception (-1)"},
    {"backtrace", kCrashFloatingPoint, 0, nullptr, 0, "frame 0: a\nframe 1: b\n", nullptr, 8,
     "Velmora caused a floating point exception (8)\nBacktrace:\nframe 0: a\nframe 1: b\n"},
};

TEST(CrashReportTest, WordingTable) {
  for (const WordingCase& c : kWording) {
    SCOPED_TRACE(c.name);
    CrashFacts facts = {.type = c.type,
                        .codeAddress = c.codeAddress,
                        .faultAddress = 0x10,
                        .backtrace = c.backtrace,
                        .appRunning = c.appRunning,
                        .entryAddress = 0x1000,
                        .functionAddress = 0x2222,
                        .functionName = c.functionName,
                        .guardedRegion = c.guarded};
    char out[kCrashReportSize];
    // The return value is the same number the text shows in parentheses, so the code and the
    // wording are checked against each other; the unknown type 9 gives -1 in both.
    EXPECT_EQ(c.code, CrashReportWord(out, &facts));
    EXPECT_STREQ(c.text, out);
  }
}

TEST(CrashReportTest, LongBacktraceStopsAt511Characters) {
  std::string backtrace(2000, 'f');
  CrashFacts facts = {};
  facts.type = kCrashMemory;
  facts.codeAddress = 4;
  facts.backtrace = backtrace.c_str();
  // The eight spare bytes, filled with 'x' below, act as a guard: the terminator must land at
  // index kCrashReportSize - 1 and the byte after it must still be 'x'.
  char out[kCrashReportSize + 8];
  memset(out, 'x', sizeof(out));
  CrashReportWord(out, &facts);
  EXPECT_EQ(kCrashReportSize - 1, strlen(out));
  EXPECT_EQ('x', out[kCrashReportSize]);  // nothing past the 512-byte buffer
  EXPECT_NE(nullptr, strstr(out, "\nBacktrace:\nfff"));
}

// The context is the std::string to append to. The length is used rather than a terminator, so the
// pieces join exactly as they were delivered.
void Collect(void* context, const char* text, uint32_t length) {
  static_cast<std::string*>(context)->append(text, length);
}

// A file that cannot be opened gives an empty string, which the caller must reject before
// comparing. Binary mode keeps the line ends as stored.
std::string Golden() {
  std::ifstream file(N7Q_SOURCE_DIR "/tests/fixtures/crash/crashlog.txt", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The OS version holds the major number in the upper 16 bits and the minor in the lower, so
// 0x20006 stands for 2.6 and the 0x30001 used in DeviceLines prints as 3.1.
CrashDeviceFacts N900() {
  return {.osText = "LINUX",
          .osId = 5,
          .osVersionText = "Linux 2.6.28",
          .osVersion = 0x20006,
          .idText = "Nokia N900",
          .id = 10,
          .classText = "LINUX_EMBED",
          .classId = 5002,
          .phoneText = ""};
}

// The report of line 11 is longer than one 127-character line: it reaches the log whole.
TEST(CrashReportTest, LogMatchesGoldenFile) {
  std::string report = "Memory exception (11) attempting to access: 0x00000000 [ip=0x00012345]\nBacktrace:\n";
  // Eight frames of 29 characters after an 82-character heading make a report of 314 characters.
  for (int i = 0; i < 8; ++i) {
    char frame[64];
    snprintf(frame, sizeof(frame), "frame %d: loader_linux+0x%x\n", i, 0x1000 + i * 16);
    report += frame;
  }
  // Keeps the test meaningful: if the line size grew past the report, the golden comparison would
  // no longer show that long reports escape the line limit.
  ASSERT_GT(report.size(), kCrashLogLineSize);
  std::string log;
  CrashDeviceFacts device = N900();
  CrashLogWrite(Collect, &log, &device, report.c_str());
  std::string golden = Golden();
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(golden, log);
}

// OS id 2 prints the device id in decimal, others in hex; an unknown OS version prints 0.0.
TEST(CrashReportTest, DeviceLines) {
  struct {
    int osId;
    int osVersion;
    const char* idLine;
    const char* versionLine;
  } const kCases[] = {
      {2, 0x30001, "   Device ID      : Nokia N900 (10)\n", "   OS Version     : Linux 2.6.28 (3.1)\n"},
      {5, -1, "   Device ID      : Nokia N900 (0xa)\n", "   OS Version     : Linux 2.6.28 (0.0)\n"},
  };
  for (const auto& c : kCases) {
    CrashDeviceFacts device = N900();
    device.osId = c.osId;
    device.osVersion = c.osVersion;
    std::string log;
    CrashLogWrite(Collect, &log, &device, "r");
    EXPECT_NE(std::string::npos, log.find(c.idLine)) << log;
    EXPECT_NE(std::string::npos, log.find(c.versionLine)) << log;
  }
}

// One formatted line keeps at most 127 characters.
TEST(CrashReportTest, PrintfLineCut) {
  std::string log;
  std::string longText(300, 'p');
  // The label takes 20 of the 127 characters, so 107 of the 300 letters remain and the closing
  // newline is cut off too.
  CrashLogPrintf(Collect, &log, "   Phone Number   : %s\n", longText.c_str());
  EXPECT_EQ(kCrashLogLineSize - 1, log.size());
}

// What fd 1 receives while body runs.
template <typename Body>
std::string CaptureStdout(Body body) {
  int pipes[2];
  EXPECT_EQ(0, pipe(pipes));
  // Text already buffered in stdio must leave through the real stdout now, or it would end up in
  // the pipe and in the captured result.
  fflush(stdout);
  int saved = dup(1);
  dup2(pipes[1], 1);
  // Nothing reads the pipe until body returns, so its output must fit in the pipe's buffer. It
  // must also have reached fd 1 by then, since nothing is flushed before the descriptor is
  // restored.
  body();
  // Restoring fd 1 drops one copy of the pipe's write end and closing pipes[1] drops the other;
  // while either stayed open, the read loop would never see the end.
  dup2(saved, 1);
  close(saved);
  close(pipes[1]);
  std::string text;
  char buffer[1024];
  ssize_t n;
  while ((n = read(pipes[0], buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(n));
  close(pipes[0]);
  return text;
}

// With HandleCPUExceptions 0 the report is printed and the fault left alone, also while the
// faulting thread is inside the loader's own internal call, where debug output is silent.
TEST(CrashReportTest, UnhandledReportPrintsInsideAnInternalCall) {
  RuntimeHooksInstall();
  ASSERT_EQ(0, LoaderHeapInit());
  ASSERT_EQ(0, ModuleStart(kModDebug | kModCallbacks | kModConfig | kModMemory | kModThreadCore));
  DeviceStateGet()->handleCPUExceptions = 0;
  // Starts at a value other than the expected 0, so a CrashReport that never ran cannot pass.
  int handled = -1;
  std::string shown = CaptureStdout([&] {
    InternalCallScope internal;
    handled = CrashReport(kCrashMemory, nullptr, reinterpret_cast<void*>(0x10), nullptr);
  });
  EXPECT_EQ(0, handled);
  EXPECT_EQ(
      "Memory exception (11) attempting to access: 0x00000010\n"
      "Velmora is not handling this exception\n",
      shown);
  // The crash code is recorded even when the fault is left unhandled.
  EXPECT_EQ(kCrashCodeMemory, DeviceStateGet()->crashCode);
  ModuleStop(kAllModules);
  LoaderHeapTerminate();
}

// One fault at a time: a fault while one is being handled ends the process with status 1.
TEST(CrashReportDeathTest, SecondFaultWhileHandlingEndsWithStatus1) {
  // The block runs in a child process, so its modules and heap need no teardown here. The other
  // exit codes tell the failures apart: 5 means the first report was not handled, 6 means the
  // second one returned.
  EXPECT_EXIT(
      {
        RuntimeHooksInstall();
        LoaderHeapInit();
        ModuleStart(kModDebug | kModCallbacks | kModConfig | kModMemory | kModThreadCore);
        CrashSetHooks(nullptr);  // no crash log
        if (CrashReport(kCrashMemory, nullptr, nullptr, nullptr) != 1) _exit(5);
        CrashReport(kCrashIllegalInstruction, nullptr, nullptr, nullptr);
        _exit(6);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
