/*
 * Works out what one payment does to a debt, then writes it in separate steps. Settle is
 * arithmetic alone, so a refused payment sends no statement. The debt write stores the two amounts
 * but not paid_off, which the caller has to act on through the header marks. Each write runs on
 * the transaction held by its Locked argument.
 */
#include "model/settlement.hpp"

#include <cmath>

#include "db/record.hpp"
#include "model/server.hpp"
#include "model/trx_beli.hpp"
#include "model/trx_jual.hpp"
#include "model/table.hpp"

namespace kb::model {

namespace {

template <class Debt>
Status WriteSettlement(const table::Table& rows, const Locked<Debt>& debt, const Settlement& s, table::Send send) {
  // One copy exists per Debt type, built from the table of its first call, so each Debt type must
  // keep to one table.
  static const std::string settle_name = std::string(rows.name) + ".settle";
  const db::Named name(settle_name.c_str());
  return table::UpdateSent(debt.tx(), rows, debt->Id,
                           {{"jmlh_terbayar", s.jmlh_terbayar}, {"sisa", s.sisa}, {"updated_at", utils::NowUtc()}},
                           send);
}

// The paid-off mark: is_lunas = 1 on the locked header of the table.
Status WritePaidOff(const char* header_table, const char* name, const Locked<DocumentRow>& header, table::Send send) {
  const db::Named named(name);
  return table::UpdateSent(header.tx(), table::Table{header_table}, header->Id, {{"is_lunas", int64_t{1}}}, send);
}

}  // namespace

Result<Settlement> Settle(double nominal, double jmlh_terbayar, double sisa, double nominal_bayar) {
  // Negated so that NaN, which fails this comparison, is refused too.
  if (!(nominal_bayar > 0)) return Fail<Settlement>(kNominalBayarInvalid);
  if (std::fabs(sisa) <= kAmountTolerance) return Fail<Settlement>(kSudahLunas);
  if (nominal_bayar > sisa + kAmountTolerance) return Fail<Settlement>(kMelebihiSisa);
  if (nominal_bayar > nominal + kAmountTolerance) return Fail<Settlement>(kMelebihiTotal);
  Settlement s;
  s.jmlh_terbayar = jmlh_terbayar + nominal_bayar;
  s.sisa = sisa - nominal_bayar;
  // With sisa 100 and a payment of 100.004, sisa comes to -0.004 and is stored as 0, while
  // jmlh_terbayar still grows by the full 100.004.
  if (std::fabs(s.sisa) <= kAmountTolerance) {
    s.sisa = 0;
    s.paid_off = true;
  }
  return Ok(s);
}

Status SettleTrxHutangTx(const Locked<TrxHutangTables>& debt, const Settlement& s, table::Send send) {
  return WriteSettlement(kTrxHutangRows, debt, s, send);
}

Status SettleTrxPiutangTx(const Locked<TrxPiutangTables>& debt, const Settlement& s, table::Send send) {
  return WriteSettlement(kTrxPiutangRows, debt, s, send);
}

Status MarkSalePaidOffTx(const Locked<DocumentRow>& sale, table::Send send) {
  return WritePaidOff(TrxJualTable, "trx_jual.paid_off", sale, send);
}

Status MarkPurchasePaidOffTx(const Locked<DocumentRow>& purchase, table::Send send) {
  return WritePaidOff(TrxBeliTable, "trx_beli.paid_off", purchase, send);
}

}  // namespace kb::model
