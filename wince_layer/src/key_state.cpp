// The asynchronous key table: one state word per virtual key, set by the device side.

#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

enum : int { kVirtualKeys = 256 };

struct KeyStateTable {
  SHORT state[kVirtualKeys];
};
KeyStateTable keys;

}  // namespace

void KeyStateReset() {
  LayerLock();
  keys = KeyStateTable{};
  LayerUnlock();
}

SHORT GetAsyncKeyState(int vk) {
  if (CallFails("GetAsyncKeyState", {static_cast<uint32_t>(vk)})) return 0;
  if (vk < 0 || vk >= kVirtualKeys) return 0;
  LayerLock();
  SHORT s = keys.state[vk];
  LayerUnlock();
  return s;
}

void WinceSetAsyncKeyState(UINT vk, SHORT state) {
  if (vk >= kVirtualKeys) return;
  LayerLock();
  keys.state[vk] = state;
  LayerUnlock();
}

}  // namespace wce
