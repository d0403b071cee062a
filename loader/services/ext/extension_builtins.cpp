// Registration of the built-in extensions from the one list.
#include "ext/extension_builtins.h"

#include "ext/extension_registry.h"
#include "host/host_platform.h"
// The headers of tables that live in other modules follow here.
#include "sound/sound_record.h"
#include "sockets/socket_module.h"
#include "thread/thread_core.h"

namespace {

enum ExtensionPrograms { kProgramsEvery, kProgramsLinuxOnly };

bool Offered(ExtensionPrograms programs) { return programs == kProgramsEvery || HostProgram() == kHostProgramLinux; }

}  // namespace

void ExtensionRegisterBuiltins() {
#define N7Q_EXTENSION(name, table, flags, tableBytes, init, terminate, globalsSize, programs) \
  if (Offered(kPrograms##programs))                                                          \
    ExtensionRegister(#name, table, tableBytes, flags, init, terminate, globalsSize);
#include "ext/extension_builtins.def"
#undef N7Q_EXTENSION
}
