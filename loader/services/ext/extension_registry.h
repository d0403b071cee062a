// Extension registry: named function tables an application asks for at run time (n7qExtGet)
// and then calls through. A record is initialised on its first lookup (globals made, init
// called) and its table wrapped into thunks on the first lookup while the application runs;
// every run registers, initialises and wraps afresh.
//
// Extension code reaches the registry only through the ExtApi* functions (host/host_upcalls.h).
#pragma once

#include <stdint.h>

#include "host/host_upcalls.h"
#include "n7q_abi.h"

enum : int32_t { kExtensionRecordMax = 64 };

// Errors of the Ext module (device 24).
enum ExtError : int32_t { kExtErrorBadArgument = 1, kExtErrorUnknown = 4 };

struct ExtensionRecord {
  uint32_t id;               // NameHash of the name
  uint8_t initialised;       // set after a successful lazy initialisation
  uint8_t initFailed;        // the extension is refused for the rest of the run
  char* name;                // the registry's own copy (loader heap)
  ExtInitFn init;            // optional; 1 = failure
  ExtTerminateFn terminate;  // optional
  uintptr_t* table;          // the registry's copy of the function table (loader heap)
  uint32_t* flags;           // its copy of the flag table, or NULL
  uint32_t tableBytes;       // 4 per entry
  uint8_t wrapped;           // the entries have been replaced by thunks
  int32_t errorCode;         // the extension's error slot (errors set under its id)
  int32_t errorLevel;
  void* globals;             // zeroed block of globalsSize bytes made at initialisation
  uint32_t globalsSize;
};

struct ExtensionRegistry {
  void* debugHeap;  // the n7qDebugHeap block, made on first use
  int32_t count;
  ExtensionRecord records[kExtensionRecordMax];
};

// The Ext module's state block.
ExtensionRegistry* ExtensionRegistryGet();

// ExtApiRegister's body: the new record count; 0 when the registry is full (after a report)
// or the loader heap has no room for the copies.
int ExtensionRegister(const char* name, const void* table, uint32_t tableBytes, const uint32_t* flags,
                      ExtInitFn init, ExtTerminateFn terminate, uint32_t globalsSize);
// Looks the extension up by id (name only for the caller's sake) and copies tableBytes bytes
// of its table into table (a NULL table only initialises). 0 / 1 with the Ext error set.
int ExtensionGet(const char* name, uint32_t id, void* table, uint32_t tableBytes);
// The first record with this id, or NULL.
ExtensionRecord* ExtensionFind(uint32_t id);
// The globals block of a record with a non-zero globalsSize, else NULL.
void* ExtensionGlobals(uint32_t id);
// 1 when the extension with this id is registered and initialised.
int ExtensionIsInitialised(uint32_t id);

// The Ext module's row: registers the built-in extensions; ExtTerminate frees every record.
int ExtInit();
void ExtTerminate();

// Application exports.
N7Q_APPCALL int32_t n7qExtGet(const char* name, void* table, uint32_t tableBytes);
N7Q_APPCALL int32_t n7qExtGetHash(uint32_t id, void* table, uint32_t tableBytes);

