// Text operations on paths shared by the File module, the drive drivers and the start-up.
// Paths may carry a drive scheme ("ram://") and either separator; nothing here allocates.
#pragma once

#include <stdint.h>

enum : uint32_t { kPathBaseNameMax = 4096 };

// Whether "://" occurs anywhere in path.
bool PathHasScheme(const char* path);
// Removes everything up to and including the first "://", in place.
char* PathStripScheme(char* path);
// In place: "\" to "/", "." steps and repeated "/" dropped, "X/.." folded, trailing "/" and
// blanks dropped; the scheme part is left as it is. An emptied path becomes "/" or ".".
char* PathNormalise(char* path);
// Appends component with exactly one separator between, never writing past size bytes.
// A buffer that already fills size is cut to size - 1 characters and nothing is appended.
char* PathJoin(char* buffer, const char* component, uint32_t size);
// The folder part (out may be path itself; needs as many bytes as path).
char* PathDirName(const char* path, char* out);
// The text after the last "." in the path, without the dot (out as large as path).
char* PathExtension(const char* path, char* out);
// The last component into out (kPathBaseNameMax bytes); without keep_extension it is cut
// at its first ".".
char* PathBaseName(const char* path, char* out, int keep_extension);
