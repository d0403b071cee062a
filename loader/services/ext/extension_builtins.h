// The built-in extensions that live in the Ext module, and the registration of every built-in
// (extension_builtins.def).
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"
#include "n7q_abi.h"

// Registers the rows of extension_builtins.def that this host's traits offer, in order.
void ExtensionRegisterBuiltins();
// The Ext row's poll: the built-ins' own polls, in list order.
void ExtPoll(int64_t now);

// n7qLibrary / n7qExtLoadLibaray: the host's shared-library roles.
N7Q_EXT_TABLE_DECLARE(kLibraryExtTable);
N7Q_APPCALL void* LibraryLoad(const char* path);
// The host's libraryClosed trait when the library was closed, the other of 0 and 1 otherwise.
N7Q_APPCALL int32_t LibraryFree(void* handle);
// The text of the last failure; the same text again until the next library call.
N7Q_APPCALL const char* LibraryGetError();
N7Q_APPCALL void* LibraryGetSymbol(void* handle, const char* name);

// n7qDebugHeap / n7qExtDebugHeap: one guarded block of MemSizeDebugDevice bytes per run.
N7Q_EXT_TABLE_DECLARE(kDebugHeapExtTable);
// The block, made on the first call; NULL after the out-of-memory report.
N7Q_APPCALL void* DebugHeapGet();
N7Q_APPCALL int32_t DebugHeapGetSize();

// n7qOSExec / n7qExtOSExec: the desktop opener.
N7Q_EXT_TABLE_DECLARE(kOSExecExtTable);
// 0 when the opener ran and succeeded, else 1; exitAfter ends the application (exit code 0)
// once the opener has returned.
N7Q_APPCALL int32_t OSExecRun(const char* path, int32_t exitAfter);

#if N7Q_TEST_EXTENSION
// n7qTest (test builds only): the loader's internals for test applications.
N7Q_EXT_TABLE_DECLARE(kTestExtTable);
#endif
