// The executable itself: its instance handle and its name in the Windows CE namespace.

#include <string>

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x00010000));

struct ModuleState {
  std::u16string path = u"\\loader_wince.exe";
};
ModuleState module;

}  // namespace

void WinceSetModulePath(LPCWSTR ce_path) {
  LayerLock();
  module.path = ce_path;
  LayerUnlock();
}

HINSTANCE ExecutableInstance() { return kInstance; }
std::u16string ModuleExecutablePath() {
  LayerLock();
  std::u16string path = module.path;
  LayerUnlock();
  return path;
}

void ModuleReset() { WinceSetModulePath(u"\\loader_wince.exe"); }

HMODULE GetModuleHandleW(LPCWSTR module_name) {
  if (CallFails("GetModuleHandleW")) return nullptr;
  // Only the executable is loaded: libraries come with their own later.
  if (module_name != nullptr) return SetLastError(ERROR_MOD_NOT_FOUND), nullptr;
  return kInstance;
}

DWORD GetModuleFileNameW(HMODULE handle, LPWSTR name, DWORD n) {
  if (CallFails("GetModuleFileNameW", {Arg(handle), n})) return 0;
  if (handle != nullptr && handle != kInstance) return SetLastError(ERROR_MOD_NOT_FOUND), 0;
  if (name == nullptr || n == 0) return SetLastError(ERROR_INSUFFICIENT_BUFFER), 0;
  LayerLock();
  std::u16string path = module.path;
  LayerUnlock();
  if (path.size() < n) {
    path.copy(name, path.size());
    name[path.size()] = 0;
    return static_cast<DWORD>(path.size());
  }
  // Cut to fill the buffer, terminator included: the answer is n.
  path.copy(name, n - 1);
  name[n - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return n;
}

}  // namespace wce
