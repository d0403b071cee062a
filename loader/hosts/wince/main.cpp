// loader_wince's start: the stand-in device starts from the WINCE_* settings
// (wince_layer/device/device_start.cpp), the program's resources, which a resource compiler
// would have linked into its image, are handed to the system, and then the system's C
// start-up calls WinMain. How the run ends and its outputs are written:
// wince_layer/device/device_end.cpp.
#include <vector>

#include "device_end.h"
#include "device_start.h"
#include "wince_control.h"
#include "program/wince_entry.h"
#include "program/wince_resources.h"

namespace {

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

}  // namespace

int main(int, char** argv) {
  if (!DeviceStart(argv[0])) return 1;
  ResourcesRegister();
  wce::WCHAR commandLine[] = u"";
  int status = WinMain(wce::GetModuleHandleW(nullptr), nullptr, commandLine, wce::SW_SHOW);
  return DeviceEnd(status);
}
