// Extension registry: registration, lookup by NameHash, lazy initialisation, the one-time
// wrapping of every table entry into a thunk, the extensions' error slots and tear-down.
#include "ext/extension_registry.h"

#include "bridge/dynamic_callback.h"
#include "callback/callback_registry.h"
#include "clib/strings.h"
#include "device/device_state.h"
#include "error_state.h"
#include "ext/extension_builtins.h"
#include "host/host_memory.h"
#include "host/host_platform.h"
#include "memory/memory.h"
#include "module_state.h"
#include "name_hash.h"

namespace {

ExtensionRegistry registry;

// Entries may return two words: the long bridges leave both result registers as the function
// left them.
constexpr int kExtensionResultClass = 8;

// Error slots of extension ids live in their records.
int ErrorSlotLookup(uint32_t id, ErrorExtensionSlot* out) {
  ExtensionRecord* record = ExtensionFind(id);
  if (!record) return 1;
  out->code = &record->errorCode;
  out->level = &record->errorLevel;
  return 0;
}

// The thunks are made only for the application's own calls while it runs: a table handed out
// before the run, or to loader code, is called directly.
bool WrapAllowed() {
  if (!DeviceStateGet()->appRunningFlag) return false;
  ThreadRuntimeState* rs = ThreadRuntimeStateGet();
  return !rs || rs->internalCallDepth == 0;
}

void Wrap(ExtensionRecord* r) {
  uint32_t entries = r->tableBytes / 4;
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t flags = r->flags ? r->flags[i] : 0;
    r->table[i] = reinterpret_cast<uintptr_t>(
        DynamicCallbackGet(reinterpret_cast<const void*>(r->table[i]), kExtensionResultClass,
                           (flags & kExtFlagFast) ? 1 : 0, (flags & kExtFlagNoLock) ? 1 : 0));
  }
  r->wrapped = 1;
}

// First lookup: the globals, then init. 0, or 1 with initFailed set.
int Initialise(ExtensionRecord* r) {
  if (r->globalsSize > 0) {
    r->globals = n7qMallocOS(r->globalsSize, 0);
    if (!r->globals) {
      r->initFailed = 1;
      return 1;
    }
    MemZero(r->globals, r->globalsSize);
  }
  if (r->init && r->init() == 1) {
    HostMemoryFree(r->globals);
    r->globals = nullptr;
    r->initFailed = 1;
    return 1;
  }
  r->initialised = 1;
  return 0;
}

// Records the Ext error of a rejected request; the request's result, 1.
int Rejected(int32_t code) {
  SetError(kErrExt, code, kErrorLevelRejected);
  return 1;
}

void* CopyToLoaderHeap(const void* from, uint32_t bytes) {
  void* to = LoaderHeapAlloc(bytes ? bytes : 1);
  if (to && from && bytes) MemCopy(to, from, bytes);
  return to;
}

}  // namespace

ExtensionRegistry* ExtensionRegistryGet() { return &registry; }

int ExtensionRegister(const char* name, const void* table, uint32_t tableBytes, const uint32_t* flags,
                      ExtInitFn init, ExtTerminateFn terminate, uint32_t globalsSize) {
  if (registry.count >= kExtensionRecordMax) {
    ReportError("Too many extensions registered (registration of %s ignored)", name ? name : "");
    DebugBreakIfAttached();
    return 0;
  }
  ExtensionRecord* r = &registry.records[registry.count];
  MemZero(r, sizeof(*r));
  r->id = NameHash(name);
  // Extension code that registers and is then unloaded must not leave the record pointing
  // into it.
  r->name = static_cast<char*>(CopyToLoaderHeap(name, name ? StrLen(name) + 1 : 0));
  r->init = init;
  r->terminate = terminate;
  r->table = static_cast<uintptr_t*>(CopyToLoaderHeap(table, tableBytes));
  r->flags = flags ? static_cast<uint32_t*>(CopyToLoaderHeap(flags, tableBytes)) : nullptr;
  r->tableBytes = tableBytes;
  r->globalsSize = globalsSize;
  // Out of loader heap (already reported): a record without its copies would hand out a
  // table it does not have.
  if (!r->name || !r->table || (flags && !r->flags)) {
    LoaderHeapFree(r->name);
    LoaderHeapFree(r->table);
    LoaderHeapFree(r->flags);
    MemZero(r, sizeof(*r));
    return 0;
  }
  return ++registry.count;
}

ExtensionRecord* ExtensionFind(uint32_t id) {
  for (int32_t i = 0; i < registry.count; ++i)
    if (registry.records[i].id == id) return &registry.records[i];
  return nullptr;
}

int ExtensionGet(const char* name, uint32_t id, void* table, uint32_t tableBytes) {
  if (table && tableBytes == 0) return Rejected(kExtErrorBadArgument);
  ExtensionRecord* r = ExtensionFind(id);
  if (!r) return Rejected(kExtErrorUnknown);
  if (r->initFailed) return 1;
  if (!r->initialised && Initialise(r) != 0) return 1;
  if (!r->wrapped && WrapAllowed()) Wrap(r);
  if (tableBytes > r->tableBytes) return Rejected(kExtErrorBadArgument);
  if (table) MemCopy(table, r->table, tableBytes);
  return 0;
}

void* ExtensionGlobals(uint32_t id) {
  ExtensionRecord* r = ExtensionFind(id);
  return r && r->globalsSize > 0 ? r->globals : nullptr;
}

int ExtensionIsInitialised(uint32_t id) {
  ExtensionRecord* r = ExtensionFind(id);
  return r ? r->initialised : 0;
}

int ExtInit() {
  if (LoaderHeapInit() != 0) return 1;
  ModuleStateSet(kStateBlockExt, &registry, sizeof(registry));
  ErrorSetExtensionLookup(ErrorSlotLookup);
  if (registry.count > 0) return 0;
  ExtensionRegisterBuiltins();
  HostPlatformExtensionsRegister();
  return 0;
}

void ExtTerminate() {
  for (int32_t i = 0; i < registry.count; ++i) {
    ExtensionRecord* r = &registry.records[i];
    if (r->initialised && r->terminate) r->terminate();
    // Every record's blocks go, whether it has a terminate function or not.
    HostMemoryFree(r->globals);
    LoaderHeapFree(r->table);
    LoaderHeapFree(r->flags);
    LoaderHeapFree(r->name);
    MemZero(r, sizeof(*r));
  }
  registry.count = 0;
  GuardedFree(registry.debugHeap);
  registry.debugHeap = nullptr;
  ErrorSetExtensionLookup(nullptr);
  ModuleStateClear(kStateBlockExt, &registry, sizeof(registry));
}

N7Q_APPCALL int32_t n7qExtGet(const char* name, void* table, uint32_t tableBytes) {
  if (!name) return Rejected(kExtErrorBadArgument);
  return ExtensionGet(name, NameHash(name), table, tableBytes);
}

N7Q_APPCALL int32_t n7qExtGetHash(uint32_t id, void* table, uint32_t tableBytes) {
  return ExtensionGet(nullptr, id, table, tableBytes);
}

int ExtApiRegister(const char* name, const void* table, uint32_t tableBytes, const uint32_t* flags,
                   ExtInitFn init, ExtTerminateFn terminate, uint32_t globalsSize) {
  return ExtensionRegister(name, table, tableBytes, flags, init, terminate, globalsSize);
}
int ExtApiSetError(uint32_t idOrDevice, int32_t code, int32_t level) { return SetError(idOrDevice, code, level); }
int32_t ExtApiGetError(uint32_t idOrDevice) { return GetError(idOrDevice); }
void* ExtApiGetGlobals(uint32_t id) { return ExtensionGlobals(id); }
int ExtApiIsInitialised(uint32_t id) { return ExtensionIsInitialised(id); }
int ExtApiRegisterCallback(int32_t device, int32_t limit, int32_t event, ExtCallbackFn callback,
                           uintptr_t userData, uint8_t exclusive) {
  return CallbackRegisterForDevice(device, limit, event, callback, userData, exclusive);
}
int ExtApiUnregisterCallback(int32_t device, int32_t limit, int32_t event, ExtCallbackFn callback,
                             uint32_t owner) {
  return CallbackUnregister(device, limit, event, callback, owner);
}
int ExtApiPostEvent(uint32_t id, int32_t event, const void* data, int32_t bytes) {
  return CallbackPost(static_cast<int32_t>(id), event, const_cast<void*>(data), bytes, 0, 0, nullptr, 0);
}
