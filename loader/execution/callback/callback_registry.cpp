// Callback registry: nothing can be registered yet, so there is nothing to keep.
#include "callback/callback_registry.h"

int CallbackInit() { return 0; }
void CallbackTerminate() {}
void CallbackRemoveAll() {}
