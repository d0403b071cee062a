// The one wait of the C++ tests: polls a condition another thread (or process) makes true,
// until it holds or a generous limit passes. What another thread does is awaited by what it
// leaves behind, never by a sleep.
#pragma once

#include <gtest/gtest.h>

#include "bounded_wait.h"

// True as soon as condition() holds. False once limit passes first, and the running test
// fails with "timed out waiting for <what>".
template <typename Condition>
bool WaitUntil(const char* what, Condition&& condition, std::chrono::milliseconds limit = kWaitLimit) {
  if (PollUntil(what, condition, limit)) return true;
  ADD_FAILURE() << "timed out waiting for " << what << " (" << limit.count() << " ms)";
  return false;
}
