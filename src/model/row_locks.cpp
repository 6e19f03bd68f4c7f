#include "model/row_locks.hpp"

#include <algorithm>
#include <string>

#include "db/record.hpp"
#include "model/company.hpp"
#include "model/produk.hpp"
#include "model/references.hpp"
#include "model/server.hpp"

namespace kb::model {

namespace {

void SortUnique(std::vector<int64_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

constexpr const char* kStokColumns = "SELECT id, jml, produk_id, hpp FROM stok WHERE ";

}  // namespace

Result<StockRows> RowLocks::DocumentStock(db::Executor& tx, int64_t comp_id, std::optional<int64_t> outlet_id,
                                          std::vector<int64_t> produk_ids) {
  SortUnique(produk_ids);
  const std::optional<int64_t> outlet = outlet_id.value_or(0) != 0 ? outlet_id : std::nullopt;
  // Why a lock found fewer rows than products: the references (kNotFound), else a product without
  // a stock row. Only a refused document pays for this second statement.
  auto why_missing = [&]() -> Result<StockRows> {
    std::vector<Reference> refs{{&kOutletRows, outlet}};
    for (int64_t id : produk_ids) refs.push_back({&kProdukRows, id});
    if (Status owned = ReferencesInCompany(tx, comp_id, refs); !owned.ok()) return Fail<StockRows>(owned.error);
    return Fail<StockRows>(kListFailed);
  };
  if (produk_ids.empty()) {
    if (Status owned = ReferencesInCompany(tx, comp_id, {{&kOutletRows, outlet}}); !owned.ok()) {
      return Fail<StockRows>(owned.error);
    }
    return Ok(StockRows{});
  }
  // The products are matched in a sub-select, so that only the stock rows are locked (a locking
  // read locks the rows of its own FROM, not those of a nested select, on both databases).
  std::vector<db::Param> params;
  std::string in;
  for (int64_t id : produk_ids) {
    in += in.empty() ? "?" : ", ?";
    params.emplace_back(id);
  }
  params.emplace_back(comp_id);
  std::string sql = std::string(kStokColumns) + "produk_id IN (SELECT id FROM produk WHERE id IN (" + in +
                    ") AND comp_id = ?)";
  if (outlet) {
    sql += " AND EXISTS (SELECT 1 FROM outlet WHERE id = ? AND comp_id = ? AND deleted_at IS NULL)";
    params.emplace_back(*outlet);
    params.emplace_back(comp_id);
  }
  sql += " ORDER BY produk_id FOR UPDATE";
  StockRows out;
  try {
    auto rows = tx.Query(sql, params);
    if (rows.rows() != produk_ids.size()) return why_missing();
    out.reserve(rows.rows());
    for (size_t i = 0; i < rows.rows(); ++i) {
      StokTables row;
      db::ReadRecord(rows.row(i), row);
      out.push_back(Locked<StokTables>(std::move(row)));
    }
  } catch (const db::Error& e) {
    return Fail<StockRows>(kReadFailed, e);
  }
  return Ok(std::move(out));
}

std::optional<Locked<StokTables>> RowLocks::Stock(db::Executor& tx, StockBy by, int64_t key,
                                                  const auth::Scope& scope) {
  std::vector<db::Param> params{key};
  std::string sql = std::string(kStokColumns) + (by == StockBy::ProdukId ? "produk_id = ?" : "id = ?");
  if (!scope.IsUnscoped()) {
    sql += " AND produk_id IN (SELECT id FROM produk WHERE " + scope.Condition("comp_id", params) + ")";
  }
  auto rows = tx.Query(sql + " FOR UPDATE", params);
  if (rows.empty()) return std::nullopt;
  StokTables row;
  db::ReadRecord(rows.row(0), row);
  return Locked<StokTables>(std::move(row));
}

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
    try {
      if (!RowLocks::Stock(tx, RowLocks::StockBy::ProdukId, id, scope)) return Fail(kListFailed);
    } catch (const db::Error& e) {
      return Fail(kListFailed, e);
    }
  }
  return OkStatus();
}

}  // namespace kb::model
