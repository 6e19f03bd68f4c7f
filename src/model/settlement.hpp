#pragma once
// How a payment settles its debt: the checks and new amounts of the payment against the debt as
// locked for the payment's transaction (RowLocks::Settlement, model/row_locks.hpp), the settlement
// write (jmlh_terbayar, sisa, updated_at) and the paid-off mark of the documents locked with the
// debt. Payments of one debt are serialised by the row lock, so two concurrent payments never
// start from the same remaining amount. The writes are sent as the caller says (table::Send): at
// once, or deferred to go out with the COMMIT.
#include <cstdint>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/debts.hpp"
#include "model/locked.hpp"
#include "model/row_locks.hpp"
#include "model/table.hpp"
#include "utils/result.hpp"

namespace kb::model {

inline constexpr const char* kSudahLunas = "Sudah lunas";
inline constexpr const char* kMelebihiSisa = "Nominal melebihi sisa";
inline constexpr const char* kMelebihiTotal = "Nominal melebihi total";

// Amounts closer than this are the same amount: float sums of fractional payments leave remainders
// far below it, and no currency amount of the shops is finer.
inline constexpr double kAmountTolerance = 0.005;

// A payment's effect on its debt.
struct Settlement {
  double jmlh_terbayar = 0;
  double sisa = 0;  // 0 exactly once the debt is paid off
  bool paid_off = false;
};

// Checks the payment against the debt's amounts, in this order: kNominalBayarInvalid for an
// amount of 0 or below, kSudahLunas when the remaining amount is within the tolerance of 0,
// kMelebihiSisa when the amount exceeds the remaining amount by more than the tolerance, then
// kMelebihiTotal likewise for the total. Gives the paid amount raised and the remaining amount
// lowered by the payment; a remaining amount within the tolerance of 0 becomes 0 and pays it off.
Result<Settlement> Settle(double nominal, double jmlh_terbayar, double sisa, double nominal_bayar);

// The settlement write on the locked debt, on the transaction that locked it: jmlh_terbayar and
// sisa as settled, updated_at now, sent as `send` says. kUpdateFailed.
Status SettleTrxHutangTx(const Locked<TrxHutangTables>& debt, const Settlement& s, table::Send send);
Status SettleTrxPiutangTx(const Locked<TrxPiutangTables>& debt, const Settlement& s, table::Send send);

// The paid-off mark of a sale or purchase header locked with its debt, on the transaction that
// locked it: is_lunas = 1, nothing else, sent as `send` says. kUpdateFailed.
Status MarkSalePaidOffTx(const Locked<DocumentRow>& sale, table::Send send);
Status MarkPurchasePaidOffTx(const Locked<DocumentRow>& purchase, table::Send send);

}  // namespace kb::model
