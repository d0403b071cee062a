// The fixture of the layer's tests: a fresh device per test, with a sandbox folder of its own
// as "\" (removed afterwards).
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <thread>

#include "wince_control.h"

class WinceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The host path of a name under the sandbox folder ("" gives the folder).
  std::string Host(const std::string& name) const { return root_ + (name.empty() ? "" : "/" + name); }
  void WriteHostFile(const std::string& name, const std::string& bytes) const;
  std::string ReadHostFile(const std::string& name) const;
  void MakeHostFolder(const std::string& name) const;

  std::string root_;
};

// Until n threads sit in a timed wait of the layer's clock (a state, not a time): false, with
// the test failed naming what, when that never comes.
bool AwaitWaiters(int n, const char* what = "the threads in timed waits");

// Moves the layer's held clock on by stepMs whenever a thread waits on it, on a thread of its
// own, until stopped (or destroyed) or once it moved limitMs in all, the bound of a wait that
// never ends.
class HeldClockDriver {
 public:
  explicit HeldClockDriver(uint32_t stepMs = 1, uint32_t limitMs = UINT32_MAX);
  ~HeldClockDriver() { Stop(); }
  HeldClockDriver(const HeldClockDriver&) = delete;
  HeldClockDriver& operator=(const HeldClockDriver&) = delete;
  // Ends the moves and waits for the thread.
  void Stop();
  // How far it moved the clock so far.
  uint32_t MovedMs() const { return moved_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<uint32_t> moved_{0};
  std::thread thread_;
};
