// Starting another program, or the system browser on a URL.
#pragma once

// The path starts the program it names, or, when "://" begins within its first six
// characters, the browser on it. Started: the main window is minimised so that the program
// is seen, unless the application ends right after (exitAfter); 0. Not started (a path or
// URL the system cannot take whole, or a refused start): the fixed orientation is set again
// after it was given back; 1.
int LaunchPath(const char* path, int exitAfter);
// program (and arguments, or null for none) in the system's narrow text, each at most 255
// characters: the program is the application name and the arguments its whole command line,
// so neither is ever split. 1 when the process was created, 0 otherwise.
int ProcessStart(const char* program, const char* arguments);
