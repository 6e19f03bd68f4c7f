#include "model/stok.hpp"

#include <algorithm>
#include <cmath>

#include "db/record.hpp"
#include "db/dialect.hpp"
#include "model/row_locks.hpp"
#include "model/server.hpp"
#include "model/table.hpp"

namespace kb::model {

namespace {

const table::Table kStock{StokTable};

enum class By { ProdukId, Id };

// True when the scope lets the operation reach the product (unscoped: without a statement).
// Throws db::Error.
bool Reachable(db::Executor& ex, int64_t produk_id, const auth::Scope& scope) {
  return scope.IsUnscoped() || ProdukInScope(ex, produk_id, scope);
}

// The stock row by product id or by its own id. Products outside the scope read as no row. Throws
// db::Error.
std::optional<StokTables> ReadStok(db::Executor& ex, By by, int64_t key, const auth::Scope& scope) {
  if (by == By::ProdukId && !Reachable(ex, key, scope)) return std::nullopt;
  std::string sql = by == By::ProdukId ? "SELECT id, jml, produk_id, hpp FROM stok WHERE produk_id = ?"
                                       : "SELECT id, jml, produk_id, hpp FROM stok WHERE id = ?";
  auto set = ex.Query(sql, {key});
  if (set.empty()) return std::nullopt;
  StokTables row;
  db::ReadRecord(set.row(0), row);
  if (by == By::Id && !Reachable(ex, row.Produk_Id, scope)) return std::nullopt;
  return row;
}

Result<StokTables> UpdateStok(db::Tx& tx, const InputStok& input, By by, int64_t key, const auth::Scope& scope) {
  if (Status figures = CheckStokFigures(input.Jml, input.Hpp); !figures.ok()) return Fail<StokTables>(figures.error);
  std::optional<Locked<StokTables>> row;
  try {
    row = RowLocks::Stock(tx, by == By::ProdukId ? RowLocks::StockBy::ProdukId : RowLocks::StockBy::Id, key, scope);
  } catch (const db::Error& e) {
    return Fail<StokTables>(kReadFailed, e);
  }
  if (!row) return Fail<StokTables>(kNotFound);
  db::Columns cols;
  if (input.Jml) cols.emplace_back("jml", *input.Jml);
  if (input.Hpp != 0) {
    if (!std::isfinite(input.Hpp)) return Fail<StokTables>(kListFailed);
    cols.emplace_back("hpp", input.Hpp);
  }
  if (cols.empty()) return Ok(**row);
  try {
    table::Update(row->tx(), kStock, (*row)->Id, cols);
  } catch (const db::Error& e) {
    return Fail<StokTables>(kListFailed, e);
  }
  return Ok(**row);
}

Result<StokTables> DeleteStok(db::Executor& ex, By by, int64_t key, const auth::Scope& scope) {
  std::optional<StokTables> row;
  try {
    row = ReadStok(ex, by, key, scope);
  } catch (const db::Error& e) {
    return Fail<StokTables>(kReadFailed, e);
  }
  if (!row) return Fail<StokTables>(kNotFound);
  try {
    ex.Exec("DELETE FROM stok WHERE id = ?", {row->Id});
  } catch (const db::Error& e) {
    return Fail<StokTables>(kListFailed, e);
  }
  return Ok(std::move(*row));
}

Result<StokTables> PlainRead(db::Executor& ex, By by, int64_t key, const auth::Scope& scope) {
  try {
    auto row = ReadStok(ex, by, key, scope);
    if (!row) return Fail<StokTables>(kListFailed);
    return Ok(std::move(*row));
  } catch (const db::Error& e) {
    return Fail<StokTables>(kListFailed, e);
  }
}

// Each part acts on the first key it contains only.
constexpr table::CriteriaKey kStokKeys[] = {
    {"produk_id", KeyEffect::EqualInteger, "stok.produk_id = ?"},
    {"order", KeyEffect::OrderColumn, {}, {}, table::Empty::Take},
    {"sort", KeyEffect::OrderDirection, {}, {}, table::Empty::Take},
};
constexpr table::CriteriaRules kStokRules{kStokKeys, KeyMatch::Contains, true, false, kListFailed};
constexpr std::string_view kSortable[] = {"id", "jml", "produk_id", "hpp"};

}  // namespace

Status SetStocksTx(std::span<const StockWrite> writes) {
  if (writes.empty()) return OkStatus();
  db::Tx& tx = writes.front().row.tx();
  // UPDATE stok SET jml = CASE id WHEN ? THEN ? ... END, hpp = CASE id ... END WHERE id IN (...)
  const std::string as_int = db::TypedParam(tx.dialect(), db::ParamType::Int);
  const std::string as_double = db::TypedParam(tx.dialect(), db::ParamType::Double);
  std::vector<db::Param> params;
  std::string jml = "jml = CASE id", hpp = ", hpp = CASE id", in;
  for (const StockWrite& w : writes) {
    if (!std::isfinite(w.hpp) || &w.row.tx() != &tx) return Fail(kListFailed);
    jml += " WHEN ? THEN " + as_int;
    params.emplace_back(w.row->Id);
    params.emplace_back(w.jml);
  }
  for (const StockWrite& w : writes) {
    hpp += " WHEN ? THEN " + as_double;
    params.emplace_back(w.row->Id);
    params.emplace_back(w.hpp);
  }
  for (const StockWrite& w : writes) {
    in += in.empty() ? "?" : ", ?";
    params.emplace_back(w.row->Id);
  }
  // Every row is locked by this transaction (the Locked proof), so the update matches each one: its
  // count needs no answer, and the statement goes out with the next one or the COMMIT.
  try {
    const std::string sql = "UPDATE stok SET " + jml + " END" + hpp + " END WHERE id IN (" + in + ")";
    tx.Defer(sql, params, kListFailed);
  } catch (const db::Error& e) {
    return Fail(kListFailed, e);
  }
  return OkStatus();
}

Status CheckStokFigures(std::optional<int64_t> jml, double hpp) {
  if (jml && *jml < 0) return Fail(kJumlahInvalid);
  if (hpp < 0) return Fail(kNominalInvalid);
  return OkStatus();
}

Result<StokTables> CreateStokTx(db::Executor& tx, const StokTables& row, const auth::Scope& scope) {
  if (Status figures = CheckStokFigures(row.Jml, row.Hpp); !figures.ok()) return Fail<StokTables>(figures.error);
  if (!std::isfinite(row.Hpp)) return Fail<StokTables>(kInsertFailed);
  try {
    // The product must exist (and be reachable); the unique key refuses a second row.
    if (!ProdukInScope(tx, row.Produk_Id, scope)) return Fail<StokTables>(kInsertFailed);
  } catch (const db::Error& e) {
    return Fail<StokTables>(kInsertFailed, e);
  }
  return table::Create(tx, kStock, row);
}

Result<StokTables> GetStokByProdukId(db::Executor& ex, int64_t produk_id, const auth::Scope& scope) {
  return PlainRead(ex, By::ProdukId, produk_id, scope);
}

Result<StokTables> GetStokById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  return PlainRead(ex, By::Id, id, scope);
}

Result<StokTables> UpdateStokByProdukIdTx(db::Tx& tx, const InputStok& input, int64_t produk_id,
                                          const auth::Scope& scope) {
  return UpdateStok(tx, input, By::ProdukId, produk_id, scope);
}

Result<StokTables> DeleteStokByProdukId(db::Executor& ex, int64_t produk_id, const auth::Scope& scope) {
  return DeleteStok(ex, By::ProdukId, produk_id, scope);
}

Result<StokTables> DeleteStokById(db::Executor& ex, int64_t id, const auth::Scope& scope) {
  return DeleteStok(ex, By::Id, id, scope);
}

Result<ListPage<StokTables>> GetStokList(db::Executor& ex, const utils::Pagination& pagination,
                                         std::string_view criteria, const auth::Scope& scope) {
  static const table::ListSource kList{"stok JOIN produk ON produk.id = stok.produk_id",
                                       "stok.id, stok.jml, stok.produk_id, stok.hpp", nullptr, "produk.comp_id",
                                       kStokRules};
  auto start = table::StartList(kList, scope, criteria);
  if (!start.ok()) return Fail<ListPage<StokTables>>(start.error);
  auto& [q, found] = *start.value;
  q.order = found.TableOrder("stok", kSortable).value_or("stok.id ASC");
  return RunList<StokTables>(ex, q, pagination, kListFailed);
}

}  // namespace kb::model
