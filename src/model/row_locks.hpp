#pragma once
// Row locks in the house's fixed order. Every writer that locks more than one row takes its locks
// through LockInOrder, so that two transactions never wait on each other's rows in opposite orders
// and deadlock: the company row first (cash drawer, transaction codes), then product rows by
// ascending id, then stock rows by ascending product id. Debt rows come last once their table
// exists. The locks hold until the transaction ends.
#include <cstdint>
#include <optional>
#include <vector>

#include "db/database.hpp"
#include "auth/scope.hpp"
#include "utils/result.hpp"

namespace kb::model {

// The rows a transaction is about to change. The ids may come in any order and repeat.
struct LockPlan {
  std::optional<int64_t> company;      // the company row
  std::vector<int64_t> products;       // product rows, by product id
  std::vector<int64_t> stock_of;       // stock rows, by their product's id
};

// Takes every lock of the plan on the caller's transaction, in the fixed order. A company or
// products outside the scope fail as missing. Failures: a missing company kNotFound, a missing product kNotFound,
// a product without a stock row kListFailed; a database failure kReadFailed (kListFailed for
// the stock rows). The caller rolls back on failure.
Status LockInOrder(db::Executor& tx, LockPlan plan, const auth::Scope& scope);

}  // namespace kb::model
