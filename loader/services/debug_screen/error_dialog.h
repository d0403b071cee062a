// The modal error dialog: takes over the application surface, the keyboard and the pointer
// until an answer is picked. ErrorDialogHook, the reporter's message hook that hosts install,
// is declared in host/host_upcalls.h.
#pragma once

// title and text may be NULL; choiceSet an ErrorChoiceSet. Gives an ErrorChoice.
int ErrorDialog(const char* title, const char* text, int choiceSet);
