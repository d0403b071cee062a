// Entries the export table binds when a GL or EGL function cannot be served.
#pragma once

#include "n7q_abi.h"

// Take any arguments and return 0: a slot with no function of its own, or GL not available.
extern "C" N7Q_APPCALL int GLMissingEntry();
// Bound while no GL library is loaded.
extern "C" N7Q_APPCALL int GLNoLibraryEntry();
// True when GL and EGL can be offered to the application.
bool GLAvailable();
