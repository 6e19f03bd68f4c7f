#include "flows/payments.hpp"

#include <cmath>
#include <optional>
#include <string_view>

#include "model/references.hpp"
#include "model/row_locks.hpp"
#include "model/server.hpp"
#include "model/settlement.hpp"
#include "model/table.hpp"
#include "model/trx_beli.hpp"
#include "model/trx_jual.hpp"

namespace kb::flows {

namespace {

template <class K>
auto LockDebt(db::Executor& tx, int64_t id, const auth::Scope& scope) {
  if constexpr (std::is_same_v<K, model::HutangPayment>) {
    return model::RowLocks::Payable(tx, id, scope);
  } else {
    return model::RowLocks::Receivable(tx, id, scope);
  }
}

template <class K>
auto SettleDebt(db::Executor& tx, const model::Locked<typename K::Debt>& debt, const model::Settlement& s) {
  if constexpr (std::is_same_v<K, model::HutangPayment>) {
    return model::SettleTrxHutangTx(tx, debt, s);
  } else {
    return model::SettleTrxPiutangTx(tx, debt, s);
  }
}

// Marks the document that opened the paid-off debt, recognised by the debt's code: a code holding
// JLI marks the sale bearing it; a code holding BLI the purchase bearing it (payables: only when
// the code holds no JLI). Only a document of the debt's company is marked. The mark locks the
// document's header, after the debt (documents come after debts in the lock order).
template <class K>
Status MarkDocumentPaid(db::Executor& tx, const typename K::Debt& debt, const auth::Scope& scope) {
  const std::string_view code = debt.Trx_Code;
  const bool sale = code.find("JLI") != std::string_view::npos;
  const bool purchase = code.find("BLI") != std::string_view::npos;
  if (sale) {
    auto marked = model::UpdateLunasTrxJualByIdTx(tx, code, debt.Comp_Id, scope);
    if (!marked.ok()) return Fail(marked.error);
  }
  if (purchase && (K::kMarksBothDocuments || !sale)) {
    auto marked = model::UpdateLunasTrxBeliByIdTx(tx, code, debt.Comp_Id, scope);
    if (!marked.ok()) return Fail(marked.error);
  }
  return OkStatus();
}

// A payment's outlet as a reference (nothing or 0: none).
inline std::optional<int64_t> OutletOf(int64_t id) { return id; }
inline std::optional<int64_t> OutletOf(const std::optional<int64_t>& id) { return id; }

}  // namespace

template <class K>
Result<model::PaymentTables<K>> CreatePayment(db::Executor& tx, const auth::Scope& scope,
                                              const model::PaymentTables<K>& payment) {
  using Payment = model::PaymentTables<K>;
  if (!(payment.Nominal_Bayar > 0)) return Fail<Payment>(model::kNominalBayarInvalid);
  // The debt of the payment's own company, locked until the transaction ends: the checks and the
  // settlement start from its amounts as locked.
  auto debt = LockDebt<K>(tx, payment.Debt_Id, scope.Within(payment.Comp_Id));
  if (!debt.ok()) return Fail<Payment>(debt.error);
  const typename K::Debt& owed = **debt.value;
  auto settled = model::Settle(owed.Nominal, owed.Jmlh_Terbayar, owed.Sisa, payment.Nominal_Bayar);
  if (!settled.ok()) return Fail<Payment>(settled.error);
  Status outlet = model::ReferencesInCompany(tx, payment.Comp_Id, {{&model::kOutletRows, OutletOf(payment.Outlet_Id)}});
  if (!outlet.ok()) return Fail<Payment>(outlet.error);

  Payment row = payment;
  row.Id = 0;
  row.Updated_At.reset();
  row.Deleted_At.reset();
  auto stored = model::CreatePaymentTx<K>(tx, std::move(row), scope);
  if (!stored.ok()) return stored;
  auto written = SettleDebt<K>(tx, *debt.value, *settled.value);
  if (!written.ok()) return Fail<Payment>(written.error);
  if (settled.value->paid_off) {
    Status marked = MarkDocumentPaid<K>(tx, *written.value, scope);
    if (!marked.ok()) return Fail<Payment>(marked.error);
  }
  return stored;
}

template <class K>
Result<model::PaymentTables<K>> UpdatePayment(db::Executor& tx, const auth::Scope& scope, int64_t id,
                                              const model::InputPayment<K>& change) {
  using Payment = model::PaymentTables<K>;
  if (change.Nominal_Bayar < 0) return Fail<Payment>(model::kNominalBayarInvalid);
  // The payment locked until the transaction ends; the debt it names is read, not locked.
  auto locked = model::RowLocks::Payment<K>(tx, id, scope);
  if (!locked.ok()) return Fail<Payment>(locked.error);
  const Payment& read = **locked.value;
  // The debt the payment names afterwards, of its company afterwards.
  const int64_t comp_id = change.Comp_Id != 0 ? change.Comp_Id : read.Comp_Id;
  const int64_t debt_id = change.Debt_Id != 0 ? change.Debt_Id : read.Debt_Id;
  auto debt = model::table::ReadById<typename K::Debt>(tx, K::kDebtRows, debt_id, scope.Within(comp_id));
  if (!debt.ok()) return Fail<Payment>(debt.error);
  // The outlet written, or the stored one when the payment moves to another company, must be of the
  // payment's company as it will be.
  const std::optional<int64_t> outlet = change.Outlet_Id.value_or(0) != 0 ? change.Outlet_Id
                                        : change.Comp_Id != 0          ? OutletOf(read.Outlet_Id)
                                                                       : std::nullopt;
  Status placed = model::ReferencesInCompany(tx, comp_id, {{&model::kOutletRows, outlet}});
  if (!placed.ok()) return Fail<Payment>(placed.error);
  auto updated = model::WritePaymentTx<K>(tx, *locked.value, change);
  if (!updated.ok()) return updated;
  if (std::fabs(debt.value->Sisa) <= model::kAmountTolerance) {
    Status marked = MarkDocumentPaid<K>(tx, *debt.value, scope);
    if (!marked.ok()) return Fail<Payment>(marked.error);
  }
  return updated;
}

template Result<model::PaymentTables<model::HutangPayment>> CreatePayment<model::HutangPayment>(
    db::Executor&, const auth::Scope&, const model::PaymentTables<model::HutangPayment>&);
template Result<model::PaymentTables<model::PiutangPayment>> CreatePayment<model::PiutangPayment>(
    db::Executor&, const auth::Scope&, const model::PaymentTables<model::PiutangPayment>&);
template Result<model::PaymentTables<model::HutangPayment>> UpdatePayment<model::HutangPayment>(
    db::Executor&, const auth::Scope&, int64_t, const model::InputPayment<model::HutangPayment>&);
template Result<model::PaymentTables<model::PiutangPayment>> UpdatePayment<model::PiutangPayment>(
    db::Executor&, const auth::Scope&, int64_t, const model::InputPayment<model::PiutangPayment>&);

}  // namespace kb::flows
