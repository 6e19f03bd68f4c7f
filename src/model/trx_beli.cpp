#include "model/trx_beli.hpp"

#include "db/dialect.hpp"
#include "db/record.hpp"
#include "model/documents.hpp"
#include "model/server.hpp"
#include "model/table.hpp"

namespace kb::model {

namespace {

// The columns with the reserved word quoted for the database at hand. Column names are views: the
// quoted names live as long as the process.
db::Columns Quoted(db::Executor& ex, db::Columns cols) {
  static const std::string on_postgres = db::QuoteName(db::Dialect::Postgres, "desc");
  static const std::string on_mysql = db::QuoteName(db::Dialect::MySql, "desc");
  for (auto& col : cols) {
    if (col.first == "desc") col.first = ex.IsMySql() ? on_mysql : on_postgres;
  }
  return cols;
}

}  // namespace

const std::string& TrxBeliColumns() {
  static const std::string columns = db::SelectList<TrxBeliTables>(TrxBeliTable);
  return columns;
}

Result<TrxBeliTables> CreateTrxBeliTx(db::Executor& tx, const TrxBeliTables& td, const auth::Scope& scope) {
  if (!scope.Allows(td.Comp_Id)) return Fail<TrxBeliTables>(auth::kNotAuthorized);
  try {
    const int64_t id = db::InsertRow(tx, TrxBeliTable, Quoted(tx, table::InsertColumns(td)));
    auto rows = tx.Query("SELECT " + TrxBeliColumns() + " FROM trx_beli WHERE trx_beli.id = ?", {id});
    if (rows.empty()) return Fail<TrxBeliTables>(kInsertFailed);
    TrxBeliTables stored;
    db::ReadRecord(rows.row(0), stored);
    return Ok(std::move(stored));
  } catch (const db::Error& e) {
    return Fail<TrxBeliTables>(kInsertFailed, e);
  }
}

Result<TrxBeliDetailTables> CreateTrxBeliDetailTx(db::Executor& tx, const TrxBeliDetailTables& td,
                                                  const auth::Scope& scope) {
  if (!scope.Allows(td.Comp_Id)) return Fail<TrxBeliDetailTables>(auth::kNotAuthorized);
  try {
    tx.Exec("INSERT INTO trx_beli_detail (" + db::SelectList<TrxBeliDetailTables>() +
                ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {td.Trx_Beli_Code, td.Produk_Id, td.Produk_Name, td.Harga_Beli, td.Qty, td.Stok_Dipakai, td.Is_Habis,
             td.Sub_Total, td.Comp_Id, db::Param(td.Outlet_Id), db::Param(td.Created_At), db::Param(td.Updated_At),
             db::Param(td.Deleted_At)});
    return Ok(TrxBeliDetailTables(td));
  } catch (const db::Error& e) {
    return Fail<TrxBeliDetailTables>(kInsertFailed, e);
  }
}

Result<TrxBeliTables> UpdateLunasTrxBeliByIdTx(db::Executor& tx, std::string_view code, int64_t comp_id,
                                               const auth::Scope& scope) {
  return documents::MarkPaidOff<TrxBeliTables>(tx, TrxBeliTable, TrxBeliColumns(), code, comp_id, scope);
}

}  // namespace kb::model
