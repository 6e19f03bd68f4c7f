#include "model/settlement.hpp"

#include <cmath>

#include "db/record.hpp"
#include "model/server.hpp"
#include "model/table.hpp"

namespace kb::model {

namespace {

template <class Debt>
Result<Debt> WriteSettlement(db::Executor& tx, const table::Table& rows, const Locked<Debt>& locked,
                             const Settlement& s) {
  Debt debt = *locked;
  const utils::Time now = utils::NowUtc();
  try {
    table::Update(tx, rows, debt.Id, {{"jmlh_terbayar", s.jmlh_terbayar}, {"sisa", s.sisa}, {"updated_at", now}});
  } catch (const db::Error& e) {
    return Fail<Debt>(kUpdateFailed, e);
  }
  debt.Jmlh_Terbayar = s.jmlh_terbayar;
  debt.Sisa = s.sisa;
  debt.Updated_At = now;
  return Ok(std::move(debt));
}

}  // namespace

Result<Settlement> Settle(double nominal, double jmlh_terbayar, double sisa, double nominal_bayar) {
  if (!(nominal_bayar > 0)) return Fail<Settlement>(kNominalBayarInvalid);
  if (std::fabs(sisa) <= kAmountTolerance) return Fail<Settlement>(kSudahLunas);
  if (nominal_bayar > sisa + kAmountTolerance) return Fail<Settlement>(kMelebihiSisa);
  if (nominal_bayar > nominal + kAmountTolerance) return Fail<Settlement>(kMelebihiTotal);
  Settlement s;
  s.jmlh_terbayar = jmlh_terbayar + nominal_bayar;
  s.sisa = sisa - nominal_bayar;
  if (std::fabs(s.sisa) <= kAmountTolerance) {
    s.sisa = 0;
    s.paid_off = true;
  }
  return Ok(s);
}

Result<TrxHutangTables> SettleTrxHutangTx(db::Executor& tx, const Locked<TrxHutangTables>& debt, const Settlement& s) {
  return WriteSettlement(tx, kTrxHutangRows, debt, s);
}

Result<TrxPiutangTables> SettleTrxPiutangTx(db::Executor& tx, const Locked<TrxPiutangTables>& debt,
                                            const Settlement& s) {
  return WriteSettlement(tx, kTrxPiutangRows, debt, s);
}

}  // namespace kb::model
