// What the device does before the program's own entry runs, from the WINCE_* settings. No
// Windows CE device exists here: the device is the one the profile file WINCE_DEVICE describes
// (docs/wince-device.md; without one the default device), the folder that holds the
// program's executable is the device's "\" wherever it is started from, the executable lies
// in the profile's install folder (the top by default) under its own name (with ".exe"), and
// debug output shows on standard output as an attached debugger would show it; the display
// driver's GL ES and EGL libraries (recording doubles) lie in "\Windows".
// With WINCE_CALL_LOG naming a file, the layer's call log is written there when the process
// ends, however it ends, one call a line (name, then its recorded arguments in hex), so that a
// run from outside can see what the program asked of the system: the last WINCE_CALL_LOG_LIMIT
// calls (1048576 unless set), or with WINCE_CALL_LOG_STREAM=1 every call, written as it
// comes. With WINCE_SCENARIO naming a file, a scripted user runs its steps against the
// windows while the program runs. WINCE_LED_LOG names a file that receives, at the end, every
// on/off change of the notification LEDs and the vibration motor: "led <n> <state> <ms>"
// (n -1 the motor) in order, with the clock's milliseconds.
// WINCE_DIALOG_USER names a file of a user's steps at the program's dialogs, and
// WINCE_PROCESS_LOG one for the programs the launcher was asked to start.
// With WINCE_WAVE_CAPTURE naming a file, what the wave device played is written there as a
// WAVE file at the end, and a line "underruns <count> first <frame> last <frame> played
// <frames>" to the same name + ".txt"; WINCE_WAVE_MARK=1 marks played samples from the start,
// so underruns are counted.
// The screen seen from outside (saved as PNG, shown in a window) and the panel's facts:
// device_screen.cpp. Each file named for an output must be writable when the process starts
// (else it does not start, status 1); one that cannot be written whole at the end is said on
// standard error. How the run ends and when the outputs are written (once, however it ends):
// device_end.cpp.
#include "device_start.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "device_end.h"
#include "device_screen.h"
#include "wince_control.h"

namespace {

std::string call_log_path;
bool call_log_streamed = false;
std::string wave_capture_path;

// The output the setting names, writable now; false (said why) when it is not.
bool OutputNamed(const char* setting, const char* path) {
  std::string why;
  if (DeviceOutputUsable(path, &why)) return true;
  fprintf(stderr, "loader_wince: %s %s cannot be written: %s\n", setting, path, why.c_str());
  return false;
}

void OutputLost(const char* setting, const std::string& path) {
  fprintf(stderr, "loader_wince: %s %s could not be written: %s\n", setting, path.c_str(),
          errno != 0 ? strerror(errno) : "a write failed");
}

// Closes a file written at the end; false when any of its writes was lost.
bool Closed(FILE* out) {
  bool whole = !ferror(out);
  return fclose(out) == 0 && whole;
}

void WriteWaveCapture() {
  errno = 0;
  if (!wce::WinceWaveWriteCapture(wave_capture_path.c_str())) OutputLost("WINCE_WAVE_CAPTURE", wave_capture_path);
  std::string text = wave_capture_path + ".txt";
  errno = 0;
  FILE* out = fopen(text.c_str(), "w");
  if (out) {
    wce::WinceWaveUnderruns u = wce::WinceWaveUnderrunsSeen();
    fprintf(out, "underruns %u first %llu last %llu played %llu\n", u.count,
            static_cast<unsigned long long>(u.first_frame), static_cast<unsigned long long>(u.last_frame),
            static_cast<unsigned long long>(wce::WinceWavePlayedFrames()));
  }
  if (!out || !Closed(out)) OutputLost("WINCE_WAVE_CAPTURE", text);
}

std::string process_log_path;

// The programs the launcher was asked to start, one a line: started (1 or 0), the program and
// the command line, tab-separated, in the system's narrow text.
void WriteProcessLog() {
  errno = 0;
  FILE* out = fopen(process_log_path.c_str(), "w");
  if (!out) return OutputLost("WINCE_PROCESS_LOG", process_log_path);
  wce::WinceProcessStart start;
  for (int i = 0; wce::WinceProcessAt(i, &start); ++i) {
    char program[wce::MAX_PATH], commandLine[wce::MAX_PATH];
    program[wce::wcstombs(program, start.program, sizeof(program) - 1)] = 0;
    commandLine[wce::wcstombs(commandLine, start.command_line, sizeof(commandLine) - 1)] = 0;
    fprintf(out, "%d\t%s\t%s\n", start.started ? 1 : 0, program, commandLine);
  }
  if (!Closed(out)) OutputLost("WINCE_PROCESS_LOG", process_log_path);
}

// The user in front of the program's dialogs: "type <text>" and "press <button id>" lines.
bool DialogUserQueue(const char* file) {
  std::string text, error;
  std::vector<wce::WinceDialogAnswer> answers;
  if (!wce::WinceUserFileRead(file, wce::kWinceDialogUserLimit, &text, &error) ||
      !wce::WinceDialogAnswersParse(text, file, &answers, &error)) {
    fprintf(stderr, "loader_wince: dialog user %s\n", error.c_str());
    return false;
  }
  for (const wce::WinceDialogAnswer& a : answers) {
    if (a.press) wce::WinceUserPress(a.button);
    else wce::WinceUserType(a.text.c_str());
  }
  return true;
}

// The scripted user of WINCE_SCENARIO, started at once.
bool ScenarioStart(const char* file) {
  std::string text, error;
  if (!wce::WinceUserFileRead(file, wce::kWinceScenarioLimit, &text, &error) ||
      !wce::WinceScenarioStart(text, file, &error)) {
    fprintf(stderr, "loader_wince: scenario %s\n", error.c_str());
    return false;
  }
  return true;
}

void WriteCallLog() {
  errno = 0;
  bool whole = call_log_streamed ? wce::WinceCallLogStream(nullptr) : wce::WinceCallLogSave(call_log_path.c_str());
  if (!whole) OutputLost("WINCE_CALL_LOG", call_log_path);
}

std::string led_log_path;
void WriteLedLog() {
  errno = 0;
  FILE* out = fopen(led_log_path.c_str(), "w");
  if (!out) return OutputLost("WINCE_LED_LOG", led_log_path);
  for (int led = -1; led < 16; ++led) {
    for (int i = 0; i < wce::WinceSwitchChanges(led); ++i) {
      wce::WinceSwitchChange c = wce::WinceSwitchChangeAt(led, i);
      fprintf(out, "led %d %d %llu\n", led, c.state, static_cast<unsigned long long>(c.ms));
    }
  }
  if (!Closed(out)) OutputLost("WINCE_LED_LOG", led_log_path);
}

// Every output the settings asked for, at the end (device_end.cpp calls it once).
void WriteOutputs() {
  if (!call_log_path.empty()) WriteCallLog();
  if (!led_log_path.empty()) WriteLedLog();
  if (!process_log_path.empty()) WriteProcessLog();
  if (!wave_capture_path.empty()) WriteWaveCapture();
}

// The program's own file, wherever it was started from (under the emulator too, which
// answers with the program it runs); argv[0] when the system cannot say.
std::string ExecutablePath(const char* argv0) {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n > 0) return path.substr(0, static_cast<size_t>(n));
  return argv0 ? argv0 : "loader_wince";
}

// The device as the profile describes it, the call log as asked; false (said why) when the
// program cannot start.
bool ProfileStart(const char* argv0) {
  std::string error;
  if (!wce::WinceDeviceStart(ExecutablePath(argv0).c_str(), getenv("WINCE_DEVICE"), &error)) {
    fprintf(stderr, "loader_wince: device profile %s\n", error.c_str());
    return false;
  }
  const char* alone = wce::WinceDeviceShareNote();
  if (alone[0] != 0) fprintf(stderr, "loader_wince: %s: this program has the device to itself\n", alone);
  // The display driver's GL ES and EGL libraries, which a device keeps in "\Windows".
  wce::WinceGlLibrariesInstall();
  const char* leds = getenv("WINCE_LED_LOG");
  if (leds && leds[0]) {
    if (!OutputNamed("WINCE_LED_LOG", leds)) return false;
    led_log_path = leds;
  }

  const char* log = getenv("WINCE_CALL_LOG");
  const char* stream = getenv("WINCE_CALL_LOG_STREAM");
  const char* limit = getenv("WINCE_CALL_LOG_LIMIT");
  if (!log || !log[0]) {
    wce::WinceCallLogKeep(false);  // nobody reads it
  } else if (stream && stream[0] == '1') {
    wce::WinceCallLogKeep(false);  // the file has every call
    if (!OutputNamed("WINCE_CALL_LOG", log)) return false;
    if (!wce::WinceCallLogStream(log)) {
      fprintf(stderr, "loader_wince: WINCE_CALL_LOG %s cannot be written: %s\n", log, strerror(errno));
      return false;
    }
    call_log_path = log;
    call_log_streamed = true;
  } else {
    if (limit && limit[0]) {
      char* end = nullptr;
      unsigned long n = strtoul(limit, &end, 10);
      if (*end != 0 || n < 1 || n > (1ul << 26)) {
        fprintf(stderr, "loader_wince: WINCE_CALL_LOG_LIMIT %s is not a count of 1..67108864\n", limit);
        return false;
      }
      wce::WinceCallLogLimit(n);
    }
    if (!OutputNamed("WINCE_CALL_LOG", log)) return false;
    call_log_path = log;
  }
  return true;
}

}  // namespace

bool DeviceStart(const char* argv0) {
  // First: the shell takes SIGINT and SIGTERM before any thread starts.
  if (!DeviceShellStart(WriteOutputs)) return false;
  if (!ProfileStart(argv0)) return false;

  if (!DeviceScreenStart()) return false;

  // The dialog answers are read before the scenario's runner starts: a wrong file stops the
  // start before anything runs.
  const char* user = getenv("WINCE_DIALOG_USER");
  if (user && user[0] && !DialogUserQueue(user)) return false;
  const char* scenario = getenv("WINCE_SCENARIO");
  if (scenario && scenario[0] && !ScenarioStart(scenario)) return false;

  const char* processes = getenv("WINCE_PROCESS_LOG");
  if (processes && processes[0]) {
    if (!OutputNamed("WINCE_PROCESS_LOG", processes)) return false;
    process_log_path = processes;
  }
  // Where the program will look for its image, said when nothing is there to find.
  std::string note = wce::WinceDeviceDataFolderNote();
  if (!note.empty()) fprintf(stderr, "loader_wince: %s\n", note.c_str());

  const char* capture = getenv("WINCE_WAVE_CAPTURE");
  if (capture && capture[0]) {
    if (!OutputNamed("WINCE_WAVE_CAPTURE", capture) ||
        !OutputNamed("WINCE_WAVE_CAPTURE", (std::string(capture) + ".txt").c_str())) {
      return false;
    }
    wave_capture_path = capture;
  }
  const char* mark = getenv("WINCE_WAVE_MARK");
  if (mark && mark[0] == '1') wce::WinceWaveMarkPlayed(true);

  wce::WinceDebugEcho(1);
  wce::WinceMessageBoxEcho(1);
  return true;
}
