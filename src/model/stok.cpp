#include "model/stok.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "db/record.hpp"
#include "model/row_locks.hpp"
#include "model/server.hpp"
#include "utils/criteria.hpp"
#include "utils/numbers.hpp"

namespace kb::model {

namespace {

enum class By { ProdukId, Id };

bool ScopeEmpty(const ProdukScope& scope) {
  return scope.caller == nullptr && !scope.comp_id && (scope.scope == nullptr || scope.scope->IsUnscoped());
}

// True when the scope lets the operation reach the product. Throws db::Error.
bool Reachable(db::Executor& ex, int64_t produk_id, const ProdukScope& scope) {
  return ScopeEmpty(scope) || ProdukInScope(ex, produk_id, scope);
}

// The stock row by product id or by its own id, optionally locked until the transaction ends.
// Products outside the scope read as no row. Throws db::Error.
std::optional<StokTables> ReadStok(db::Executor& ex, By by, int64_t key, const ProdukScope& scope, bool lock) {
  if (by == By::ProdukId && !Reachable(ex, key, scope)) return std::nullopt;
  std::string sql = by == By::ProdukId ? "SELECT id, jml, produk_id, hpp FROM stok WHERE produk_id = ?"
                                       : "SELECT id, jml, produk_id, hpp FROM stok WHERE id = ?";
  if (lock) sql += " FOR UPDATE";
  auto set = ex.Query(sql, {key});
  if (set.empty()) return std::nullopt;
  StokTables row;
  db::ReadRecord(set.row(0), row);
  if (by == By::Id && !Reachable(ex, row.Produk_Id, scope)) return std::nullopt;
  return row;
}

Result<StokTables> UpdateStok(db::Executor& tx, const InputStok& input, By by, int64_t key, const ProdukScope& scope) {
  std::optional<StokTables> row;
  try {
    row = ReadStok(tx, by, key, scope, true);
  } catch (const db::Error&) {
    return Fail<StokTables>(kReadFailed);
  }
  if (!row) return Fail<StokTables>(kNotFound);
  db::Columns cols;
  if (input.Jml) cols.emplace_back("jml", *input.Jml);
  if (input.Hpp != 0) {
    if (!std::isfinite(input.Hpp)) return Fail<StokTables>(kListFailed);
    cols.emplace_back("hpp", input.Hpp);
  }
  if (cols.empty()) return Ok(std::move(*row));
  try {
    db::UpdateRow(tx, StokTable, cols, "id = ?", {row->Id});
  } catch (const db::Error&) {
    return Fail<StokTables>(kListFailed);
  }
  return Ok(std::move(*row));
}

Result<StokTables> DeleteStok(db::Executor& ex, By by, int64_t key, const ProdukScope& scope) {
  std::optional<StokTables> row;
  try {
    row = ReadStok(ex, by, key, scope, false);
  } catch (const db::Error&) {
    return Fail<StokTables>(kReadFailed);
  }
  if (!row) return Fail<StokTables>(kNotFound);
  try {
    ex.Exec("DELETE FROM stok WHERE id = ?", {row->Id});
  } catch (const db::Error&) {
    return Fail<StokTables>(kListFailed);
  }
  return Ok(std::move(*row));
}

Result<StokTables> PlainRead(db::Executor& ex, By by, int64_t key, const ProdukScope& scope) {
  try {
    auto row = ReadStok(ex, by, key, scope, false);
    if (!row) return Fail<StokTables>(kListFailed);
    return Ok(std::move(*row));
  } catch (const db::Error&) {
    return Fail<StokTables>(kListFailed);
  }
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace

Status LockStokRowsTx(db::Executor& tx, std::vector<int64_t> produk_ids, const ProdukScope& scope) {
  LockPlan plan;
  plan.stock_of = std::move(produk_ids);
  return LockInOrder(tx, std::move(plan), scope);
}

Result<StokTables> GetStokByProdukIdForUpdateTx(db::Executor& tx, int64_t produk_id, const ProdukScope& scope) {
  try {
    auto row = ReadStok(tx, By::ProdukId, produk_id, scope, true);
    if (!row) return Fail<StokTables>(kListFailed);
    return Ok(std::move(*row));
  } catch (const db::Error&) {
    return Fail<StokTables>(kListFailed);
  }
}

Status SetStokTx(db::Executor& tx, int64_t produk_id, int64_t jml, double hpp) {
  if (!std::isfinite(hpp)) return Fail(kListFailed);
  try {
    if (tx.Exec("UPDATE stok SET jml = ?, hpp = ? WHERE produk_id = ?", {jml, hpp, produk_id}) == 0) {
      return Fail(kListFailed);
    }
  } catch (const db::Error&) {
    return Fail(kListFailed);
  }
  return OkStatus();
}

Result<StokTables> CreateStokTx(db::Executor& tx, const StokTables& row, const ProdukScope& scope) {
  if (!std::isfinite(row.Hpp)) return Fail<StokTables>(kInsertFailed);
  try {
    // The product must exist (and be reachable); the unique key refuses a second row.
    if (!ProdukInScope(tx, row.Produk_Id, scope)) return Fail<StokTables>(kInsertFailed);
    StokTables stored = row;
    stored.Id = db::InsertRow(tx, StokTable, db::AllColumns(stored));
    return Ok(std::move(stored));
  } catch (const db::Error&) {
    return Fail<StokTables>(kInsertFailed);
  }
}

Result<StokTables> GetStokByProdukId(db::Executor& ex, int64_t produk_id, const ProdukScope& scope) {
  return PlainRead(ex, By::ProdukId, produk_id, scope);
}

Result<StokTables> GetStokById(db::Executor& ex, int64_t id, const ProdukScope& scope) {
  return PlainRead(ex, By::Id, id, scope);
}

Result<StokTables> UpdateStokByProdukIdTx(db::Executor& tx, const InputStok& input, int64_t produk_id,
                                          const ProdukScope& scope) {
  return UpdateStok(tx, input, By::ProdukId, produk_id, scope);
}

Result<StokTables> UpdateStokByIdTx(db::Executor& tx, const InputStok& input, int64_t id, const ProdukScope& scope) {
  return UpdateStok(tx, input, By::Id, id, scope);
}

Result<StokTables> DeleteStokByProdukId(db::Executor& ex, int64_t produk_id, const ProdukScope& scope) {
  return DeleteStok(ex, By::ProdukId, produk_id, scope);
}

Result<StokTables> DeleteStokById(db::Executor& ex, int64_t id, const ProdukScope& scope) {
  return DeleteStok(ex, By::Id, id, scope);
}

Result<ListPage<StokTables>> GetStokList(db::Executor& ex, const utils::Pagination& pagination,
                                         std::string_view criteria, const auth::Caller& caller) {
  ListQuery q;
  q.from = "stok JOIN produk ON produk.id = stok.produk_id";
  q.columns = "stok.id, stok.jml, stok.produk_id, stok.hpp";
  auth::ScopeList(q, caller, "produk.comp_id");
  std::string_view order_column, direction;
  for (std::string_view part : utils::SplitCriteria(criteria)) {
    std::string_view value = utils::CriteriaValue(part);
    if (utils::PartContainsKey(part, "produk_id")) {
      if (value.empty()) continue;
      auto id = utils::ParseSignedDecimal(value);
      if (!id) return Fail<ListPage<StokTables>>(kListFailed);
      q.Where("stok.produk_id = ?", *id);
    } else if (utils::PartContainsKey(part, "order")) {
      order_column = value;
    } else if (utils::PartContainsKey(part, "sort")) {
      direction = value;
    }
  }
  static constexpr std::array<std::string_view, 4> kSortable = {"id", "jml", "produk_id", "hpp"};
  std::string_view bare = order_column.starts_with("stok.") ? order_column.substr(5) : order_column;
  std::string dir = Lower(direction);
  q.order = "stok.id ASC";
  if ((dir == "asc" || dir == "desc") && std::find(kSortable.begin(), kSortable.end(), bare) != kSortable.end()) {
    for (std::string_view allowed : kSortable) {
      if (allowed == bare) q.order = "stok." + std::string(allowed) + (dir == "asc" ? " ASC" : " DESC");
    }
  }
  return RunList<StokTables>(ex, q, pagination, kListFailed);
}

}  // namespace kb::model
