#pragma once
// The tests that walk a money flow's refusal table (flows/refusals.hpp): each entry has a case or
// more, in the table's order, each a request that the entry answers; where the order matters, the
// request would also meet later entries, so that an entry tried too late answers it otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <span>

#include "flows/refusals.hpp"

namespace kbtest {

// Every entry of the table has a case (Case: its `step` and `what`), and the cases come in the
// table's order.
template <class Step, std::size_t N, class Case>
void ExpectWalksTheTable(const kb::flows::RefusalTable<Step, N>& table, std::span<const Case> cases) {
  std::set<std::size_t> walked;
  std::size_t last = 0;
  for (const Case& c : cases) {
    const auto at = static_cast<std::size_t>(c.step);
    EXPECT_GE(at, last) << c.what << ": a case out of the table's order";
    last = std::max(last, at);
    walked.insert(at);
  }
  for (const auto& entry : table) {
    EXPECT_EQ(walked.count(static_cast<std::size_t>(entry.step)), 1u) << "no case for: " << entry.name;
  }
}

}  // namespace kbtest
