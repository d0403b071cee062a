// Moves the layer's held clock on by 1 ms whenever a thread waits on it, while it lives: a
// host pump's timed slices then end one after the other at their own time.
#pragma once

#include <atomic>
#include <thread>

#include "wince_control.h"

class ClockDriver {
 public:
  ClockDriver()
      : thread_([this] {
          while (!stop_.load()) {
            if (wce::WinceClockWaiters() > 0) wce::WinceClockAdvance(1);
            else std::this_thread::yield();
          }
        }) {}
  ~ClockDriver() {
    stop_.store(true);
    thread_.join();
  }
  ClockDriver(const ClockDriver&) = delete;
  ClockDriver& operator=(const ClockDriver&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
