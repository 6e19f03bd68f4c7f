#include "model/debts.hpp"

#include "db/record.hpp"
#include "model/server.hpp"

namespace kb::model {

namespace {

template <class R>
Result<R> InsertDebt(db::Executor& tx, const char* table, R td, const auth::Scope& scope) {
  if (!scope.Allows(td.Comp_Id)) return Fail<R>(auth::kNotAuthorized);
  try {
    td.Id = db::InsertRow(tx, table, db::AllColumns(td));
    return Ok(std::move(td));
  } catch (const db::Error& e) {
    return Fail<R>(kInsertFailed, e);
  }
}

}  // namespace

Result<TrxHutangTables> CreateTrxHutangTx(db::Executor& tx, TrxHutangTables td, const auth::Scope& scope) {
  return InsertDebt(tx, TrxHutangTable, std::move(td), scope);
}

Result<TrxPiutangTables> CreateTrxPiutangTx(db::Executor& tx, TrxPiutangTables td, const auth::Scope& scope) {
  return InsertDebt(tx, TrxPiutangTable, std::move(td), scope);
}

}  // namespace kb::model
