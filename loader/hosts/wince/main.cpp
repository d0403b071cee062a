// What the device does before loader_wince's own entry runs. No Windows CE device exists
// here: the folder the program is started in is the device's "\", the executable lies at its
// top under its own name (with ".exe"), and debug output shows on standard output as an
// attached debugger would show it. Then the system's C start-up calls WinMain.
// With WINCE_CALL_LOG naming a file, the layer's call log is written there when the process
// ends normally, one call a line (name, then its recorded arguments in hex), so that a run
// from outside can see what the program asked of the system. With WINCE_SCENARIO naming a
// file, a scripted user runs its steps against the windows while the program runs.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "wince_control.h"
#include "wince_entry.h"

namespace {

std::string call_log_path;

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

  const char* log = getenv("WINCE_CALL_LOG");
  if (log && log[0]) {
    call_log_path = log;
    atexit(WriteCallLog);
  } else {
    wce::WinceCallLogKeep(false);  // nobody reads it: it would only grow
  }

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

  wce::WinceDebugEcho(1);
  wce::WCHAR commandLine[] = u"";
  return WinMain(wce::GetModuleHandleW(nullptr), nullptr, commandLine, wce::SW_SHOW);
}
