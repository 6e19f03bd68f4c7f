#include "model/row_locks.hpp"

#include <algorithm>

#include "model/company.hpp"
#include "model/produk.hpp"
#include "model/server.hpp"
#include "model/stok.hpp"

namespace kb::model {

namespace {

void SortUnique(std::vector<int64_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

Status LockInOrder(db::Executor& tx, LockPlan plan, const auth::Scope& scope) {
  if (plan.company) {
    if (!scope.Allows(*plan.company)) return Fail(kNotFound);
    try {
      if (!LockCompanyRow(tx, *plan.company)) return Fail(kNotFound);
    } catch (const db::Error& e) {
      return Fail(kReadFailed, e);
    }
  }
  SortUnique(plan.products);
  for (int64_t id : plan.products) {
    auto row = ReadProdukById(tx, id, scope, true);
    if (!row.ok()) return Fail(row.error);
  }
  SortUnique(plan.stock_of);
  for (int64_t id : plan.stock_of) {
    auto row = GetStokByProdukIdForUpdateTx(tx, id, scope);
    if (!row.ok()) return Fail(row.error);
  }
  return OkStatus();
}

}  // namespace kb::model
