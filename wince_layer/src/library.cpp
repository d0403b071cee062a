// Registered modules and their loads. A module's handle is its record's address, and stays
// the same across unloads and loads again.

#include <memory>
#include <string>
#include <vector>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Keeps a table of made-up modules that a test or host registers by path, and answers the
// program's load, lookup and free calls from it. Registration creates or refills a record; a load
// turns a name into candidate paths, takes the first one registered and counts the load. Lookups
// by name and frees then need a record with a count above zero. The table is shared under the
// layer lock, which the two search helpers expect their caller to hold.
struct Module {
  std::u16string path;
  std::vector<WinceLibraryEntry> entries;
  DWORD load_error;
  int loads;
};
struct LibraryState {
  // Held by pointer, so a record's address, and with it the handle, survives the vector growing.
  std::vector<std::unique_ptr<Module>> modules;
};
LibraryState libraries;

Module* ByPath(const std::u16string& path) {
  for (const auto& m : libraries.modules) {
    if (SameFolded(m->path, path)) return m.get();
  }
  return nullptr;
}

// The handle is only compared, never dereferenced, so null or a stray value just gives null.
Module* ByHandle(HMODULE handle) {
  for (const auto& m : libraries.modules) {
    if (reinterpret_cast<HMODULE>(m.get()) == handle) return m.get();
  }
  return nullptr;
}

// The places a name is looked for, in order.
std::vector<std::u16string> Candidates(std::u16string name) {
  bool has_folder = name.find(u'\\') != std::u16string::npos || name.find(u'/') != std::u16string::npos;
  size_t last = name.find_last_of(u"\\/");
  std::u16string base = last == std::u16string::npos ? name : name.substr(last + 1);
  // Only the last path part is checked for a dot: "\a.b\foo" still becomes "\a.b\foo.dll".
  if (base.find(u'.') == std::u16string::npos) name += u".dll";
  if (has_folder) return {name};
  // Takes the lock, which does not nest, so this must run before the caller locks.
  std::u16string exe = ModuleExecutablePath();
  size_t cut = exe.find_last_of(u'\\');
  std::u16string folder = cut == std::u16string::npos ? std::u16string() : exe.substr(0, cut);
  return {folder + u"\\" + name, u"\\Windows\\" + name};
}

}  // namespace

void LibraryReset() {
  LayerLock();
  libraries.modules.clear();
  LayerUnlock();
}

void WinceLibraryRegister(LPCWSTR path, const WinceLibraryEntry* entries, int count) {
  LayerLock();
  Module* m = ByPath(path);
  if (m == nullptr) {
    libraries.modules.push_back(std::make_unique<Module>(Module{path, {}, 0, 0}));
    m = libraries.modules.back().get();
  }
  // Registering again replaces the entries but keeps the load count and load error; a null list or
  // a count of 0 or less leaves none.
  m->entries.assign(entries, entries + (entries != nullptr && count > 0 ? count : 0));
  LayerUnlock();
}

void WinceLibraryFailLoads(LPCWSTR path, DWORD error) {
  LayerLock();
  Module* m = ByPath(path);
  if (m != nullptr) m->load_error = error;
  LayerUnlock();
}

int WinceLibraryLoadCount(LPCWSTR path) {
  LayerLock();
  Module* m = ByPath(path);
  int n = m != nullptr ? m->loads : 0;
  LayerUnlock();
  return n;
}

namespace {

HMODULE Load(LPCWSTR name) {
  if (CallFails("LoadLibraryW")) return nullptr;
  if (name == nullptr || name[0] == 0) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  std::vector<std::u16string> places = Candidates(name);
  LayerLock();
  Module* found = nullptr;
  for (const std::u16string& place : places) {
    // The first registered place wins even when it is set to fail; the next is not tried then.
    if ((found = ByPath(place)) != nullptr) break;
  }
  DWORD error = found == nullptr ? ERROR_MOD_NOT_FOUND : found->load_error;
  if (error == ERROR_SUCCESS) ++found->loads;
  LayerUnlock();
  if (error != ERROR_SUCCESS) return SetLastError(error), nullptr;
  return reinterpret_cast<HMODULE>(found);
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR name) {
  HMODULE module = Load(name);
  // Called with the lock released, and with a null module after a failed load.
  if (wince_hooks.libraryLoaded) wince_hooks.libraryLoaded(name, module);
  return module;
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR name) {
  if (CallFails("GetProcAddressW", {Arg(module)})) return nullptr;
  if (name == nullptr) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  // A value this small is an ordinal, not a pointer, and must be turned away before the loop below
  // reads it.
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) return SetLastError(ERROR_PROC_NOT_FOUND), nullptr;
  LayerLock();
  Module* m = ByHandle(module);
  void* address = nullptr;
  DWORD error = ERROR_SUCCESS;
  // The record outlasts its last free, so a found handle may still be unloaded.
  if (m == nullptr || m->loads == 0) {
    error = ERROR_INVALID_HANDLE;
  } else {
    error = ERROR_PROC_NOT_FOUND;
    for (const WinceLibraryEntry& e : m->entries) {
      // Case matters, and both strings must end together: entry "Foo" against "FooBar" stops at 3,
      // where only the entry has ended.
      size_t i = 0;
      while (e.name[i] && name[i] == static_cast<WCHAR>(static_cast<unsigned char>(e.name[i]))) ++i;
      if (e.name[i] == 0 && name[i] == 0) {
        address = e.address;
        error = ERROR_SUCCESS;
        break;
      }
    }
  }
  LayerUnlock();
  if (error != ERROR_SUCCESS) return SetLastError(error), nullptr;
  return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module) {
  if (wince_hooks.libraryFreeing) wince_hooks.libraryFreeing(module);
  if (CallFails("FreeLibrary", {Arg(module)})) return FALSE;
  LayerLock();
  Module* m = ByHandle(module);
  bool loaded = m != nullptr && m->loads > 0;
  // Only the count drops; the guard keeps it from going below zero.
  if (loaded) --m->loads;
  LayerUnlock();
  if (!loaded) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  return TRUE;
}

}  // namespace wce
