// Callback registry and event queue.
#pragma once

int CallbackInit();
void CallbackTerminate();
// Drops every registration (after each application run).
void CallbackRemoveAll();
