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

// True when the scope lets the operation reach the product (unscoped: without a statement).
// Throws db::Error.
bool Reachable(db::Executor& ex, int64_t produk_id, const auth::Scope& scope) {
  return scope.IsUnscoped() || ProdukInScope(ex, produk_id, scope);
}

// The product's stock row; a product outside the scope reads as no row. Throws db::Error.
std::optional<StokTables> ReadStok(db::Executor& ex, int64_t produk_id, const auth::Scope& scope) {
  if (!Reachable(ex, produk_id, scope)) return std::nullopt;
  auto set = ex.Query("SELECT id, jml, produk_id, hpp FROM stok WHERE produk_id = ?", {produk_id});
  if (set.empty()) return std::nullopt;
  StokTables row;
  db::ReadRecord(set.row(0), row);
  return row;
}

}  // namespace

Result<StokTables> DeleteStokByProdukId(db::Executor& ex, int64_t produk_id, const auth::Scope& scope) {
  std::optional<StokTables> row;
  try {
    row = ReadStok(ex, produk_id, scope);
  } catch (const db::Error& e) {
    return Fail<StokTables>(kReadFailed, e);
  }
  if (!row) return Fail<StokTables>(kNotFound);
  try {
    const db::Named name("stok.delete");
    table::RemoveRow(ex, kStock, row->Id);
  } catch (const db::Error& e) {
    return Fail<StokTables>(kListFailed, e);
  }
  return Ok(std::move(*row));
}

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
    const db::Named name("stok.update");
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
  const db::Named name("stok.insert");
  return table::Create(tx, kStock, row);
}

Result<StokTables> UpdateStokByProdukIdTx(db::Tx& tx, const InputStok& input, int64_t produk_id,
                                          const auth::Scope& scope) {
  if (Status figures = CheckStokFigures(input.Jml, input.Hpp); !figures.ok()) return Fail<StokTables>(figures.error);
  std::optional<Locked<StokTables>> row;
  try {
    row = RowLocks::Stock(tx, produk_id, scope);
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
    const db::Named name("stok.update");
    table::Update(row->tx(), kStock, (*row)->Id, cols);
  } catch (const db::Error& e) {
    return Fail<StokTables>(kListFailed, e);
  }
  return Ok(**row);
}

}  // namespace kb::model
