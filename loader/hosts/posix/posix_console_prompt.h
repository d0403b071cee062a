// The console prompt of the error reporter, on any pair of file descriptors.
#pragma once

// Writes text to out; when debugStarted, a line feed and 0. Otherwise asks Continue? on out
// and reads the answer from in: 0 continue, 1 stop, 2 ignore. At the end of the input it
// stops reading and continues, the prompt's default answer.
int ConsolePrompt(int in, int out, int choiceSet, const char* text, int debugStarted);
