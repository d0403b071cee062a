// What the device does before loader_wince's own entry runs. No Windows CE device exists
// here: the folder the program is started in is the device's "\", the executable lies at its
// top under its own name (with ".exe"), and debug output shows on standard output as an
// attached debugger would show it. Then the system's C start-up calls WinMain.
#include <unistd.h>

#include <string>

#include "wince_control.h"
#include "wince_entry.h"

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

  wce::WinceDebugEcho(1);
  wce::WCHAR commandLine[] = u"";
  return WinMain(wce::GetModuleHandleW(nullptr), nullptr, commandLine, wce::SW_SHOW);
}
