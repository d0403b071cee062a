// Thread core: no application thread can exist yet.
#include "thread/thread_core.h"

int ThreadCoreInit() { return 0; }
void ThreadCoreTerminate() {}
void ThreadWaitForOthers() {}
