#include "gl/gl_entries.h"

extern "C" N7Q_APPCALL int GLMissingEntry() { return 0; }

extern "C" N7Q_APPCALL int GLNoLibraryEntry() { return 0; }

// This build carries no GL module (no library loader, no forwarders), so GL is never
// offered and every GL and EGL slot binds to GLMissingEntry.
bool GLAvailable() { return false; }
