// COM's start and stop per thread, the class table behind CoCreateInstance, task memory,
// BSTRs, and the reference counts of the layer's own objects.

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "com_internal.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// One class that CoCreateInstance can make: the id it is asked by and the function that builds it.
struct ClassEntry {
  CLSID clsid;
  WinceClassCreate create;
};

// The class table is read and changed under the layer lock. The three counters are changed with
// atomic operations instead, so objects, blocks and strings can come and go without that lock.
struct ComState {
  std::vector<ClassEntry> classes;
  int live_objects = 0;
  int live_task_memory = 0;
  int live_strings = 0;
};
ComState com;

// Each thread counts its own starts, so a CoInitializeEx on one thread does not let another call
// CoCreateInstance.
thread_local int init_count = 0;

// A task memory block remembers nothing but is counted; BSTRs carry their byte count.
void CountAdd(int* counter, int delta) { __atomic_add_fetch(counter, delta, __ATOMIC_SEQ_CST); }

}  // namespace

HRESULT ComCallFails(const char* name, std::initializer_list<uint32_t> args) {
  // S_OK is zero, so callers can write if (HRESULT hr = ComCallFails(...)) and return only on a
  // failure. An error of 5 is not negative and becomes E_FAIL, while 0x80070005 passes through
  // unchanged.
  if (!CallFails(name, args)) return S_OK;
  HRESULT hr = static_cast<HRESULT>(GetLastError());
  return FAILED(hr) ? hr : E_FAIL;
}

// The creator owns this first reference and gives it up with ComRelease.
void ComObjectStart(ComObject* object, const ComClass* cls) {
  object->cls = cls;
  object->refs = 1;
  CountAdd(&com.live_objects, 1);
}

void ComFaceStart(ComFace* face, const void* vtbl, ComObject* object) {
  face->vtbl = vtbl;
  face->object = object;
}

// The reference is added only when a face was found; for an unknown iid the caller gets null in
// *out and owes no release.
HRESULT ComQuery(ComObject* object, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  ComFace* face = object->cls->face(object, iid);
  *out = face;
  if (face == nullptr) return E_NOINTERFACE;
  ComAddRef(object);
  return S_OK;
}

ULONG ComAddRef(ComObject* object) {
  return static_cast<ULONG>(__atomic_add_fetch(&object->refs, 1, __ATOMIC_SEQ_CST));
}

ULONG ComRelease(ComObject* object) {
  LONG left = __atomic_sub_fetch(&object->refs, 1, __ATOMIC_SEQ_CST);
  // Only the call that brings the count to exactly zero destroys the object, so two threads
  // releasing at once cannot both do it.
  if (left == 0) {
    CountAdd(&com.live_objects, -1);
    object->cls->destroy(object);
  }
  return static_cast<ULONG>(left < 0 ? 0 : left);
}

// A clsid has one entry at most: registering it again replaces the create function in place.
void ComRegisterClass(REFCLSID clsid, WinceClassCreate create) {
  LayerLock();
  bool found = false;
  for (ClassEntry& e : com.classes) {
    if (e.clsid == clsid) e.create = create, found = true;
  }
  if (!found) com.classes.push_back(ClassEntry{clsid, create});
  LayerUnlock();
}

void WinceComRegisterClass(REFCLSID clsid, WinceClassCreate create) { ComRegisterClass(clsid, create); }

void WinceComUnregisterClass(REFCLSID clsid) {
  LayerLock();
  // Walking from the end keeps the indexes still to be visited valid after an erase.
  for (size_t i = com.classes.size(); i-- > 0;) {
    if (com.classes[i].clsid == clsid) com.classes.erase(com.classes.begin() + static_cast<long>(i));
  }
  LayerUnlock();
}

int WinceComLiveObjects() { return __atomic_load_n(&com.live_objects, __ATOMIC_SEQ_CST); }
int WinceComLiveTaskMemory() { return __atomic_load_n(&com.live_task_memory, __ATOMIC_SEQ_CST); }
int WinceComLiveStrings() { return __atomic_load_n(&com.live_strings, __ATOMIC_SEQ_CST); }
int WinceComInitCount() { return init_count; }

void ComReset() {
  LayerLock();
  com.classes.clear();
  LayerUnlock();
  __atomic_store_n(&com.live_objects, 0, __ATOMIC_SEQ_CST);
  __atomic_store_n(&com.live_task_memory, 0, __ATOMIC_SEQ_CST);
  __atomic_store_n(&com.live_strings, 0, __ATOMIC_SEQ_CST);
  init_count = 0;
  // These run after the lock is released because registering a class takes it again.
  MediaReset();
  ImagingReset();
  PoomReset();
}

// The first start on a thread returns S_OK, later ones S_FALSE; both count and need a
// CoUninitialize.
HRESULT CoInitializeEx(LPVOID reserved, DWORD model) {
  if (HRESULT hr = ComCallFails("CoInitializeEx", {Arg(reserved), model})) return hr;
  if (reserved != nullptr || model != COINIT_MULTITHREADED) return E_INVALIDARG;
  return init_count++ == 0 ? HRESULT{S_OK} : S_FALSE;
}

void CoUninitialize() {
  CallFails("CoUninitialize");
  if (init_count > 0) --init_count;
}

// The result is nulled before any check, so each failure found here leaves null behind.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object) {
  if (object != nullptr) *object = nullptr;
  if (HRESULT hr = ComCallFails("CoCreateInstance", {clsid.Data1, Arg(outer), context, iid.Data1})) return hr;
  if (object == nullptr) return E_POINTER;
  if (init_count == 0) return CO_E_NOTINITIALIZED;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if ((context & CLSCTX_INPROC) == 0) return REGDB_E_CLASSNOTREG;
  WinceClassCreate create = nullptr;
  LayerLock();
  for (const ClassEntry& e : com.classes) {
    if (e.clsid == clsid) create = e.create;
  }
  LayerUnlock();
  if (create == nullptr) return REGDB_E_CLASSNOTREG;
  // The create function was copied out under the lock and runs without it, so it may itself take
  // the layer lock.
  return create(clsid, iid, object);
}

LPVOID CoTaskMemAlloc(DWORD size) {
  if (CallFails("CoTaskMemAlloc", {size})) return nullptr;
  // A request for zero bytes still gets a block of its own, so null always means failure.
  void* block = malloc(size == 0 ? 1 : size);
  if (block != nullptr) CountAdd(&com.live_task_memory, 1);
  return block;
}

void CoTaskMemFree(LPVOID block) {
  if (block == nullptr) return;
  CountAdd(&com.live_task_memory, -1);
  free(block);
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // The limit keeps the byte count within the 32-bit prefix.
  if (length > 0x3FFFFFF0u) return nullptr;
  auto* block = static_cast<uint32_t*>(malloc(sizeof(uint32_t) + (size_t{length} + 1) * sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  // With two-byte characters, "abc" stores 6 here in a block of 4 + 8 bytes; the terminator is
  // allocated but not counted.
  block[0] = length * sizeof(OLECHAR);
  BSTR s = reinterpret_cast<BSTR>(block + 1);
  if (text != nullptr) memcpy(s, text, length * sizeof(OLECHAR));
  else memset(s, 0, length * sizeof(OLECHAR));
  s[length] = 0;
  CountAdd(&com.live_strings, 1);
  return s;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(wcslen(text)));
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  CountAdd(&com.live_strings, -1);
  // The allocation starts at the length prefix, one uint32_t before the text.
  free(reinterpret_cast<uint32_t*>(text) - 1);
}

UINT SysStringByteLen(BSTR text) { return text == nullptr ? 0 : reinterpret_cast<uint32_t*>(text)[-1]; }
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

}  // namespace wce
