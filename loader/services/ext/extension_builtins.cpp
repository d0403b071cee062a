// Registration of the built-in extensions from the one list.
#include "ext/extension_builtins.h"

#include "ext/extension_registry.h"
#include "host/host_traits.h"
// The headers of tables that live in other modules follow here.
#include "sound/sound_record.h"
#include "sockets/socket_module.h"
#include "thread/thread_core.h"

namespace {

// The needs column of the .def list holds the part after kNeeds, which the registration macro
// pastes on; a new need takes a value here and a case in Offered.
enum ExtensionNeeds { kNeedsNothing, kNeedsThreads, kNeedsSoundRecord };

bool Offered(ExtensionNeeds needs) {
  const HostTraits* traits = HostTraitsGet();
  switch (needs) {
    case kNeedsThreads: return traits->threads != 0;
    case kNeedsSoundRecord: return traits->soundRecord != nullptr;
    case kNeedsNothing: break;
  }
  return true;
}

}  // namespace

void ExtensionRegisterBuiltins() {
#define N7Q_EXTENSION(name, table, init, terminate, globalsSize, needs, poll) \
  if (Offered(kNeeds##needs))                                                 \
    ExtensionRegister(#name, table, table##Bytes, table##Flags, init, terminate, globalsSize);
#include "ext/extension_builtins.def"
#undef N7Q_EXTENSION
}

namespace {

// The same list expanded a second time, keeping just the poll column. Offered is not consulted, so
// a poll also runs for a row this host did not register.
void (*const kBuiltinPolls[])() = {
#define N7Q_EXTENSION(name, table, init, terminate, globalsSize, needs, poll) poll,
#include "ext/extension_builtins.def"
#undef N7Q_EXTENSION
};

}  // namespace

void ExtPoll(int64_t) {
  for (void (*poll)() : kBuiltinPolls)
    if (poll) poll();
}
