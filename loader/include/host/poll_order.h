// A host that polls the modules in an order of its own (its traits' pollOrder) checks that
// order against the module list at compile time: every polled row once, nothing else, and the
// terminating 0 last. So a module that gains a poll cannot be left out of a host's step.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace poll_order {

// The started bit of every module that has a poll, in the list's own order.
inline constexpr uint32_t kPolledBits[] = {
#define N7Q_MODULE(name, bit, block, device, init, stop, rule, stop_at, pause, resume, poll, poll_at) \
  ((poll_at) >= 0 ? (bit) : 0u),
#include "module_list.def"
#undef N7Q_MODULE
};

inline constexpr size_t kRowCount = sizeof kPolledBits / sizeof kPolledBits[0];

// The first fault of an order, or nullptr when it is complete.
constexpr const char* PollOrderFault(const uint32_t* order, size_t length) {
  if (length == 0 || order[length - 1] != 0) return "the order does not end with 0";
  for (size_t i = 0; i + 1 < length; ++i) {
    if (order[i] == 0) return "a 0 before the end";
    bool polled = false;
    for (size_t r = 0; r < kRowCount; ++r) polled = polled || kPolledBits[r] == order[i];
    if (!polled) return "a bit that names no polled module";
    for (size_t j = 0; j < i; ++j)
      if (order[j] == order[i]) return "a module named twice";
  }
  for (size_t r = 0; r < kRowCount; ++r) {
    if (kPolledBits[r] == 0) continue;
    bool named = false;
    for (size_t i = 0; i + 1 < length; ++i) named = named || order[i] == kPolledBits[r];
    if (!named) return "a polled module left out";
  }
  return nullptr;
}

template <size_t N>
constexpr bool PollOrderComplete(const uint32_t (&order)[N]) {
  return PollOrderFault(order, N) == nullptr;
}

}  // namespace poll_order
