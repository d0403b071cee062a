// The executable's resources, from the table its start registered. A resource handle is the
// entry's place in the table; loading and locking give the registered bytes as they are.

#include <string>
#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// A resource name or type: a number, or a text compared with its case folded.
struct Key {
  WORD number;  // 0 for a text
  std::u16string text;
};

struct Entry {
  Key type, name;
  WORD language;
  const void* bytes;
  DWORD size;
};

struct ResourceState {
  std::vector<Entry> entries;
};
ResourceState rs;

bool IsNumber(LPCWSTR key) { return (reinterpret_cast<uintptr_t>(key) >> 16) == 0; }

Key KeyOf(LPCWSTR key) {
  if (IsNumber(key)) return Key{static_cast<WORD>(reinterpret_cast<uintptr_t>(key)), u""};
  return Key{0, key};
}

bool Matches(const Key& k, LPCWSTR key) {
  if (IsNumber(key)) return k.number != 0 && k.number == reinterpret_cast<uintptr_t>(key);
  return k.number == 0 && SameFolded(k.text, key);
}

// Handles count from 1 so that no entry is a null handle.
Entry* EntryOf(HRSRC resource) {
  uintptr_t i = reinterpret_cast<uintptr_t>(resource);
  return i >= 1 && i <= rs.entries.size() ? &rs.entries[i - 1] : nullptr;
}

bool OwnModule(HMODULE module) { return module == nullptr || module == ExecutableInstance(); }

}  // namespace

void ResourcesReset() {
  LayerLock();
  rs = ResourceState{};
  LayerUnlock();
}

void WinceResourcesRegister(const WinceResource* table, int count) {
  LayerLock();
  rs.entries.clear();
  for (int i = 0; i < count; ++i) {
    const WinceResource& r = table[i];
    rs.entries.push_back(Entry{KeyOf(r.type), KeyOf(r.name), r.language, r.bytes, r.size});
  }
  LayerUnlock();
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (CallFails("FindResourceW", {Arg(module), Arg(name), Arg(type)})) return nullptr;
  if (name == nullptr || type == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  if (!OwnModule(module)) return SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND), nullptr;
  LayerLock();
  DWORD error = ERROR_RESOURCE_TYPE_NOT_FOUND;
  HRSRC found = nullptr;
  for (size_t i = 0; i < rs.entries.size() && found == nullptr; ++i) {
    const Entry& e = rs.entries[i];
    if (!Matches(e.type, type)) continue;
    error = ERROR_RESOURCE_NAME_NOT_FOUND;
    if (Matches(e.name, name)) found = reinterpret_cast<HRSRC>(i + 1);
  }
  LayerUnlock();
  if (found == nullptr) SetLastError(error);
  return found;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  if (CallFails("LoadResource", {Arg(module), Arg(resource)})) return nullptr;
  LayerLock();
  Entry* e = OwnModule(module) ? EntryOf(resource) : nullptr;
  HGLOBAL bytes = e != nullptr ? const_cast<void*>(e->bytes) : nullptr;
  LayerUnlock();
  if (e == nullptr) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return bytes;
}

LPVOID LockResource(HGLOBAL loaded) {
  if (CallFails("LockResource", {Arg(loaded)})) return nullptr;
  return loaded;
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  if (CallFails("SizeofResource", {Arg(module), Arg(resource)})) return 0;
  LayerLock();
  Entry* e = OwnModule(module) ? EntryOf(resource) : nullptr;
  DWORD size = e != nullptr ? e->size : 0;
  LayerUnlock();
  if (e == nullptr) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return size;
}

}  // namespace wce
