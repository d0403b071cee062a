// What the device does before loader_wince's own entry runs. No Windows CE device exists
// here: the folder the program is started in is the device's "\", the executable lies at its
// top under its own name (with ".exe"), and debug output shows on standard output as an
// attached debugger would show it; the program's resources, which a resource compiler would
// have linked into its image, are handed to the system, and the display driver's GL ES and
// EGL libraries (recording doubles) lie in "\Windows". Then the system's C start-up calls
// WinMain.
// With WINCE_CALL_LOG naming a file, the layer's call log is written there when the process
// ends normally, one call a line (name, then its recorded arguments in hex), so that a run
// from outside can see what the program asked of the system. With WINCE_SCENARIO naming a
// file, a scripted user runs its steps against the windows while the program runs.
// WINCE_DIALOG_USER names a file of a user's steps at the program's dialogs, and
// WINCE_PROCESS_LOG one for the programs the launcher was asked to start.
// With WINCE_WAVE_CAPTURE naming a file, what the wave device played is written there as a
// WAVE file at the end, and a line "underruns <count> first <frame> last <frame> played
// <frames>" to the same name + ".txt"; WINCE_WAVE_MARK=1 marks played samples from the start,
// so underruns are counted.
// The screen seen from outside (saved as PNG, shown in a window) and the panel's facts:
// device/device_screen.cpp.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/device_screen.h"
#include "wince_control.h"
#include "wince_entry.h"
#include "wince_resources.h"

namespace {

std::string call_log_path;
std::string wave_capture_path;

void WriteWaveCapture() {
  wce::WinceWaveWriteCapture(wave_capture_path.c_str());
  FILE* out = fopen((wave_capture_path + ".txt").c_str(), "w");
  if (!out) return;
  wce::WinceWaveUnderruns u = wce::WinceWaveUnderrunsSeen();
  fprintf(out, "underruns %u first %llu last %llu played %llu\n", u.count,
          static_cast<unsigned long long>(u.first_frame), static_cast<unsigned long long>(u.last_frame),
          static_cast<unsigned long long>(wce::WinceWavePlayedFrames()));
  fclose(out);
}

void ResourcesRegister() {
  int count = 0;
  const ProgramResource* program = ProgramResources(&count);
  std::vector<wce::WinceResource> table;
  for (int i = 0; i < count; ++i) {
    const ProgramResource& r = program[i];
    table.push_back(wce::WinceResource{wce::MAKEINTRESOURCEW(r.type), wce::MAKEINTRESOURCEW(r.id), r.language,
                                       r.bytes, r.size});
  }
  wce::WinceResourcesRegister(table.data(), count);
}

std::string process_log_path;

// The programs the launcher was asked to start, one a line: started (1 or 0), the program and
// the command line, tab-separated, in the system's narrow text.
void WriteProcessLog() {
  FILE* out = fopen(process_log_path.c_str(), "w");
  if (!out) return;
  wce::WinceProcessStart start;
  for (int i = 0; wce::WinceProcessAt(i, &start); ++i) {
    char program[wce::MAX_PATH], commandLine[wce::MAX_PATH];
    program[wce::wcstombs(program, start.program, sizeof(program) - 1)] = 0;
    commandLine[wce::wcstombs(commandLine, start.command_line, sizeof(commandLine) - 1)] = 0;
    fprintf(out, "%d\t%s\t%s\n", start.started ? 1 : 0, program, commandLine);
  }
  fclose(out);
}

// The user in front of the program's dialogs: "type <text>" and "press <button id>" lines.
bool DialogUserQueue(const char* file) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("type ", 0) == 0) {
      std::u16string text;
      for (size_t i = 5; i < line.size(); ++i) text.push_back(static_cast<unsigned char>(line[i]));
      wce::WinceUserType(text.c_str());
    } else if (line.rfind("press ", 0) == 0) {
      wce::WinceUserPress(atoi(line.c_str() + 6));
    } else if (!line.empty() && line[0] != '#') {
      return false;
    }
  }
  return true;
}

void WriteCallLog() {
  FILE* out = fopen(call_log_path.c_str(), "w");
  if (!out) return;
  for (int i = 0;; ++i) {
    wce::WinceCall call = wce::WinceCallAt(i);
    if (!call.name) break;
    fputs(call.name, out);
    for (int a = 0; a < call.count; ++a) fprintf(out, " %x", call.args[a]);
    fputc('\n', out);
  }
  fclose(out);
}

}  // namespace

int main(int, char** argv) {
  std::string root(4096, '\0');
  if (!getcwd(root.data(), root.size())) return 1;
  root.resize(root.find('\0'));
  wce::WinceSetRoot(root.c_str());

  std::string name = argv[0] ? argv[0] : "loader_wince";
  name = name.substr(name.find_last_of('/') + 1);
  if (name.find('.') == std::string::npos) name += ".exe";
  std::u16string path = u"\\" + std::u16string(name.begin(), name.end());
  wce::WinceSetModulePath(path.c_str());
  // The display driver's GL ES and EGL libraries, which a device keeps in "\Windows".
  wce::WinceGlLibrariesInstall();

  const char* log = getenv("WINCE_CALL_LOG");
  if (log && log[0]) {
    call_log_path = log;
    atexit(WriteCallLog);
  } else {
    wce::WinceCallLogKeep(false);  // nobody reads it: it would only grow
  }

  if (!DeviceScreenStart()) return 1;

  const char* scenario = getenv("WINCE_SCENARIO");
  if (scenario && scenario[0]) {
    std::ifstream in(scenario);
    std::stringstream text;
    text << in.rdbuf();
    const char* error = nullptr;
    if (!in || !wce::WinceScenarioStart(text.str().c_str(), &error)) {
      fprintf(stderr, "loader_wince: scenario %s: %s\n", scenario, error ? error : "cannot be read");
      return 1;
    }
  }

  const char* processes = getenv("WINCE_PROCESS_LOG");
  if (processes && processes[0]) {
    process_log_path = processes;
    atexit(WriteProcessLog);
  }
  const char* user = getenv("WINCE_DIALOG_USER");
  if (user && user[0] && !DialogUserQueue(user)) {
    fprintf(stderr, "loader_wince: dialog user %s cannot be read\n", user);
    return 1;
  }

  ResourcesRegister();

  const char* capture = getenv("WINCE_WAVE_CAPTURE");
  if (capture && capture[0]) {
    wave_capture_path = capture;
    atexit(WriteWaveCapture);
  }
  const char* mark = getenv("WINCE_WAVE_MARK");
  if (mark && mark[0] == '1') wce::WinceWaveMarkPlayed(true);

  wce::WinceDebugEcho(1);
  wce::WinceMessageBoxEcho(1);
  wce::WCHAR commandLine[] = u"";
  return WinMain(wce::GetModuleHandleW(nullptr), nullptr, commandLine, wce::SW_SHOW);
}
