#pragma once
// Row locks in the house's fixed order. Every row lock of the server (SELECT ... FOR UPDATE) is
// taken here and nowhere else, so that two transactions never wait on each other's rows in opposite
// orders and deadlock. The order, for a transaction that takes several kinds:
//   1. the company row (it serialises the cash drawer: the drawer's newest row is read under it);
//   2. product rows, by ascending id;
//   3. stock rows, by ascending product id;
//   4. debt rows (payables, receivables), by id;
//   5. document rows (sale, purchase and service-order headers and their lines), by code;
//   6. the list counts' rows (row_counts, one per table and company), which the triggers of the
//      counted tables take on insert and delete: a transaction's inserts come after its locks, so
//      these are always last.
// The locks hold until the transaction ends. What a lock gives is a Locked<Row> (model/locked.hpp),
// which the writes of that row take as proof of the scope check and the lock.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/locked.hpp"
#include "model/stok.hpp"
#include "utils/result.hpp"

namespace kb::model {

// The locked stock rows of a document's products, by ascending product id.
using StockRows = std::vector<Locked<StokTables>>;

class RowLocks {
 public:
  // The stock rows of the products (any order, repeats allowed) of company comp_id, locked in
  // ascending product id, after checking in the same statement that every product and the outlet
  // (none or 0: not checked) are that company's. kNotFound when a product or the outlet is not
  // the company's, kListFailed when a product has no stock row, kReadFailed when a read fails.
  static Result<StockRows> DocumentStock(db::Executor& tx, int64_t comp_id, std::optional<int64_t> outlet_id,
                                         std::vector<int64_t> produk_ids);

  // A stock row by its product's id or by its own id, within the scope (its product's company),
  // locked; nothing when there is none. Throws db::Error.
  enum class StockBy { ProdukId, Id };
  static std::optional<Locked<StokTables>> Stock(db::Executor& tx, StockBy by, int64_t key, const auth::Scope& scope);
};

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
