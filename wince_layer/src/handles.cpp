// Typed kernel handles: a table of slots, each naming one object; objects count their handles
// and named ones are found by name (events and mutexes share the name space).

#include <vector>

#include "layer_internal.h"

namespace wce {
namespace {

enum { kSlots = 1024, kFirstValue = 0x100 };

struct HandleTable {
  Object* slots[kSlots];
  std::vector<Object*> named;
};
HandleTable table;

int SlotOf(HANDLE handle) {
  uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  if (v < kFirstValue || (v & 3) != 0) return -1;
  uintptr_t slot = (v - kFirstValue) / 4;
  return slot < kSlots ? static_cast<int>(slot) : -1;
}

}  // namespace

Object* ObjectMake(Kind kind, void* data, void (*free_data)(void*)) {
  return new Object{kind, 0, false, std::u16string(), data, free_data};
}

HANDLE HandleOpen(Object* object) {
  for (int i = 0; i < kSlots; ++i) {
    if (table.slots[i] != nullptr) continue;
    table.slots[i] = object;
    if (object->handles++ == 0 && !object->name.empty()) {
      bool listed = false;
      for (Object* o : table.named) listed |= o == object;
      if (!listed) table.named.push_back(object);
    }
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(kFirstValue + i * 4));
  }
  return nullptr;
}

Object* HandleObject(HANDLE handle, Kind kind) {
  int slot = SlotOf(handle);
  Object* o = slot < 0 ? nullptr : table.slots[slot];
  return o != nullptr && o->kind == kind ? o : nullptr;
}

Object* ObjectFindNamed(const std::u16string& name) {
  for (Object* o : table.named) {
    if (o->name == name) return o;  // object names are case-sensitive
  }
  return nullptr;
}

void ObjectRelease(Object* object) {
  if (object->handles > 0 || object->busy || object->waiters > 0) return;
  for (size_t i = 0; i < table.named.size(); ++i) {
    if (table.named[i] == object) table.named.erase(table.named.begin() + static_cast<long>(i));
  }
  if (object->free_data != nullptr) object->free_data(object->data);
  delete object;
}

bool HandleClose(HANDLE handle, Kind kind) {
  int slot = SlotOf(handle);
  Object* o = slot < 0 ? nullptr : table.slots[slot];
  if (o == nullptr || o->kind != kind) return false;
  table.slots[slot] = nullptr;
  --o->handles;
  ObjectRelease(o);
  return true;
}

BOOL CloseHandle(HANDLE object) {
  if (CallFails("CloseHandle", {Arg(object)})) return FALSE;
  LayerLock();
  int slot = SlotOf(object);
  Object* o = slot < 0 ? nullptr : table.slots[slot];
  // A search handle is closed by FindClose only, a GPS device by GPSCloseDevice.
  bool ok = o != nullptr && o->kind != Kind::Find && o->kind != Kind::Gps && HandleClose(object, o->kind);
  // A wait on the handle looks again (and fails).
  if (ok) LayerChanged();
  LayerUnlock();
  if (!ok) SetLastError(ERROR_INVALID_HANDLE);
  return ok ? TRUE : FALSE;
}

void HandlesReset() {
  LayerLock();
  for (int i = 0; i < kSlots; ++i) {
    if (table.slots[i] != nullptr) HandleClose(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(kFirstValue + i * 4)), table.slots[i]->kind);
  }
  LayerUnlock();
}

}  // namespace wce
