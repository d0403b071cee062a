// Path roles: host paths, their separators, case and kind.
#pragma once

#include <stdint.h>

// What a host path names, symbolic links followed.
enum HostPathKind : int32_t {
  kHostPathUnknown = 0,  // nothing there, or nothing can be told
  kHostPathFile,
  kHostPathFolder,
  kHostPathFifo,
  kHostPathDevice,
  kHostPathSocket,
};

// Turns the runtime's separators into the host's, in place.
void HostPathToNative(char* path);

// Rewrites each component to the existing entry matching it ignoring case (an entry spelled
// exactly as asked first), in place; 1 when the last component was found, else 0 (a host whose
// file names ignore case changes nothing).
int HostPathResolveCaseInsensitive(char* hostPath);

HostPathKind HostPathKindOf(const char* hostPath);

// 1 when hostPath, with every symbolic link followed, stays inside the folder root (a path
// whose last components do not exist yet counts by its deepest existing folder), else 0.
int HostPathInsideRoot(const char* root, const char* hostPath);

// The folder that the file primitives (host_file.h) keep the host paths they are given
// inside, NULL for none (host paths as given); the text must stay valid while it is set. A
// path must then lie below root: each part below it is resolved from the folder's
// descriptor, links inside the folder followed, names matched ignoring case where the host's
// names do not, and a path that leads out of the folder names nothing.
void HostPathSetRoot(const char* root);
