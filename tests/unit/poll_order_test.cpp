// The compile-time check of a host's own poll order, run here on orders that are wrong in
// each of the ways it must refuse, and on the module list's own order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/poll_order.h"

namespace {

enum : uint32_t {
#define N7Q_MODULE(name, bit, ...) k##name = bit,
#include "module_list.def"
#undef N7Q_MODULE
};

// The polled modules in the list's own poll positions (poll_at), then 0.
std::vector<uint32_t> ListOrder() {
  struct Row {
    uint32_t bit;
    int at;
  };
  std::vector<Row> rows = {
#define N7Q_MODULE(name, bit, block, device, init, stop, rule, stop_at, pause, resume, poll, poll_at) {bit, poll_at},
#include "module_list.def"
#undef N7Q_MODULE
  };
  std::vector<uint32_t> order;
  for (int at = 0; at < 32; ++at)
    for (const Row& row : rows)
      if (row.at == at) order.push_back(row.bit);
  order.push_back(0);
  return order;
}

const char* Fault(const std::vector<uint32_t>& order) {
  return poll_order::PollOrderFault(order.data(), order.size());
}

TEST(PollOrderTest, TheListsOwnOrderAndAnyPermutationOfItAreComplete) {
  std::vector<uint32_t> order = ListOrder();
  ASSERT_GT(order.size(), 2u);
  EXPECT_EQ(Fault(order), nullptr);
  std::reverse(order.begin(), order.end() - 1);
  EXPECT_EQ(Fault(order), nullptr) << "the order is the host's to choose";
}

TEST(PollOrderTest, EachWayOfGettingItWrongIsRefused) {
  const std::vector<uint32_t> good = ListOrder();
  struct Case {
    const char* what;
    std::vector<uint32_t> order;
    const char* fault;
  };
  std::vector<uint32_t> missing(good.begin() + 1, good.end());
  std::vector<uint32_t> twice = good;
  twice.insert(twice.begin(), good[0]);
  std::vector<uint32_t> unpolled = good;
  unpolled.insert(unpolled.begin(), kFile);  // a module without a poll
  std::vector<uint32_t> unterminated(good.begin(), good.end() - 1);
  std::vector<uint32_t> early = good;
  early.insert(early.begin() + 1, 0);
  const Case cases[] = {
      {"a polled module left out", missing, "a polled module left out"},
      {"a module twice", twice, "a module named twice"},
      {"a module without a poll", unpolled, "a bit that names no polled module"},
      {"no 0 at the end", unterminated, "the order does not end with 0"},
      {"a 0 in the middle", early, "a 0 before the end"},
      {"nothing at all", {}, "the order does not end with 0"},
  };
  for (const Case& c : cases) {
    const char* fault = Fault(c.order);
    ASSERT_NE(fault, nullptr) << c.what;
    EXPECT_EQ(std::string(fault), c.fault) << c.what;
  }
}

}  // namespace
