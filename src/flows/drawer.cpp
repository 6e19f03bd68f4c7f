/*
 * Appends one movement to a company's drawer, chaining balances from row to row. The newest row is
 * locked before its balance is read and stays locked through the append, so no other top-up can
 * start from the same figure.
 */
#include "flows/drawer.hpp"

#include <cmath>
#include <utility>

#include "model/row_locks.hpp"

namespace kb::flows {

Result<model::ResponseCompanySaldo> TopUpDrawer(db::Tx& tx, const model::KasLaciTables& movement, int64_t id,
                                                const auth::Scope& scope) {
  using R = model::ResponseCompanySaldo;
  const auto& refusals = kDrawerRefusals;
  // The negated comparison also refuses a NaN receipt, which "<= 0" would let through.
  if (!(movement.Total_Penerimaan > 0) || movement.Total_Pengeluaran < 0) {
    return Refuse<R>(refusals[DrawerStep::kNominal]);
  }
  auto newest = model::RowLocks::Drawer(tx, id, scope);
  if (!newest.ok()) return refusals.Answer<R>(newest.error, {DrawerStep::kNoDrawer});
  const model::Locked<model::KasLaciTables>& last = *newest.value;
  // Read before the append, so the answer shows the old balance.
  auto before = model::CompanyOfNewestTx(last);
  if (!before.ok()) return refusals.Answer<R>(before.error, {DrawerStep::kNoDrawer});

  model::KasLaciTables row;
  row.Outlet_Id = last->Outlet_Id;
  row.User_Id = movement.User_Id;
  row.Saldo_Awal = last->Saldo_Akhir;
  row.Total_Penerimaan = movement.Total_Penerimaan;
  row.Total_Pengeluaran = movement.Total_Pengeluaran;
  // With 100 in the drawer, 50 received and 20 paid out, the new row closes at 130.
  row.Saldo_Akhir = row.Saldo_Awal + row.Total_Penerimaan - row.Total_Pengeluaran;
  row.Total_Saldo = row.Saldo_Akhir;
  if (!std::isfinite(row.Saldo_Akhir)) return Refuse<R>(refusals[DrawerStep::kBalanceBeyondRange]);
  row.Keterangan = movement.Keterangan;
  row.Tgl = movement.Tgl;

  // The point of no refusal: the top-up has passed every entry of kDrawerRefusals.
  if (!model::AppendDrawerRowTx(last, std::move(row), model::kUpdateFailed).ok()) {
    return Fail<R>(model::kUpdateFailed);
  }
  return before;
}

}  // namespace kb::flows
