// A locked entry of the runtime called as its bridge runs it: inside ApiEnter(1) / ApiLeave(1),
// where a cancelled thread ends.
#pragma once

#include "bridge/app_lock.h"

template <typename F, typename... A>
auto Locked(F f, A... a) {
  ApiEnter(1, reinterpret_cast<void*>(f));
  auto r = f(a...);
  ApiLeave(1);
  return r;
}
