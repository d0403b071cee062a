// What a run of the timedemo printed: its time and the checksum of its last frame.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

namespace n7q_test {

struct TimedemoFigures {
  int ms = 0;
  long checksum = 0;
  bool found = false;  // both lines there and a time above 0
};

inline TimedemoFigures TimedemoParse(const std::vector<std::string>& lines) {
  TimedemoFigures f;
  int ms = 0, sum = 0;
  bool haveMs = false, haveSum = false;
  for (const std::string& line : lines) {
    if (sscanf(line.c_str(), "timedemo: ms %d", &ms) == 1) haveMs = true;
    if (sscanf(line.c_str(), "timedemo: checksum %d", &sum) == 1) haveSum = true;
  }
  f.ms = ms, f.checksum = sum, f.found = haveMs && haveSum && ms > 0;
  return f;
}

}  // namespace n7q_test
