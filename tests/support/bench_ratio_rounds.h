// For benchmarks that time two sides: the sides run in turn, round after round, and each
// round gives one ratio, so that a change in the machine's speed during the run moves both
// sides of a round alike. The median of the rounds is the figure; the lowest and highest
// show the spread.
#pragma once

#include <stdio.h>

#include <algorithm>
#include <vector>

namespace n7q_test {

struct RatioRounds {
  std::vector<double> ratios;

  void Add(double ratio) { ratios.push_back(ratio); }
  // One round of a over b: each side goes first in every other round. a and b give a
  // figure each (a time, or a rate); false when either gave none (0 or less).
  template <typename A, typename B>
  bool AddInTurn(int round, A a, B b) {
    double x, y;
    if (round % 2) {
      y = b();
      x = a();
    } else {
      x = a();
      y = b();
    }
    if (x <= 0 || y <= 0) return false;
    Add(x / y);
    return true;
  }
  bool Empty() const { return ratios.empty(); }
  // The middle round; of an even count, the mean of the two middle ones.
  double Median() const {
    if (ratios.empty()) return 0;
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double Lowest() const { return ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end()); }
  double Highest() const { return ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end()); }
  // "1.23 (1.10-1.40, 7 rounds)".
  void Print(FILE* out) const {
    fprintf(out, "%.2f (%.2f-%.2f, %zu rounds)", Median(), Lowest(), Highest(), ratios.size());
  }
};

}  // namespace n7q_test
