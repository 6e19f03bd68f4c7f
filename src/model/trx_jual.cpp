#include "model/trx_jual.hpp"

#include "db/record.hpp"
#include "model/documents.hpp"
#include "model/server.hpp"

namespace kb::model {

Result<TrxJualTables> CreateTrxJualTx(db::Executor& tx, TrxJualTables td, const auth::Scope& scope) {
  if (!scope.Allows(td.Comp_Id)) return Fail<TrxJualTables>(auth::kNotAuthorized);
  try {
    td.Id = db::InsertRow(tx, TrxJualTable, db::AllColumns(td));
    return Ok(std::move(td));
  } catch (const db::Error& e) {
    return Fail<TrxJualTables>(kInsertFailed, e);
  }
}

Result<TrxJualDetailTables> CreateTrxJualDetailTx(db::Executor& tx, TrxJualDetailTables td, const auth::Scope& scope) {
  if (!scope.Allows(td.Comp_Id)) return Fail<TrxJualDetailTables>(auth::kNotAuthorized);
  try {
    td.Trx_Jual_Detail_Id = db::InsertRow(tx, TrxJualDetailTable, db::AllColumns(td, {"trx_jual_detail_id"}),
                                          "trx_jual_detail_id");
    return Ok(std::move(td));
  } catch (const db::Error& e) {
    return Fail<TrxJualDetailTables>(kInsertFailed, e);
  }
}

Result<TrxJualTables> UpdateLunasTrxJualByIdTx(db::Executor& tx, std::string_view code, int64_t comp_id,
                                               const auth::Scope& scope) {
  static const std::string columns = db::SelectList<TrxJualTables>(TrxJualTable);
  return documents::MarkPaidOff<TrxJualTables>(tx, TrxJualTable, columns, code, comp_id, scope);
}

}  // namespace kb::model
