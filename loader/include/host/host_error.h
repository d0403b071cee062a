// Error roles: the error reporter's prompt.
#pragma once

#include <stdint.h>

// Console prompt of the error reporter: choiceSet is an ErrorChoiceSet; the answer is an
// ErrorChoice (0 continue, 1 stop, 2 ignore further reports).
int HostErrorPrompt(int choiceSet, const char* text);
