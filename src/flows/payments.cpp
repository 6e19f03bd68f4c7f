#include "flows/payments.hpp"

#include <cmath>
#include <optional>
#include <span>
#include <string_view>

#include "model/references.hpp"
#include "model/row_locks.hpp"
#include "model/server.hpp"
#include "model/settlement.hpp"
#include "model/table.hpp"

namespace kb::flows {

namespace {

// The documents the paid-off mark of a debt bearing the code writes: a code holding JLI marks the
// sale bearing it; a code holding BLI the purchase bearing it (payables: only when the code holds
// no JLI). Only a document of the debt's company is marked.
struct Marks {
  bool sale = false;
  bool purchase = false;
};
template <class K>
Marks MarksOf(std::string_view code) {
  Marks m;
  m.sale = code.find(model::kSaleCodeMark) != std::string_view::npos;
  m.purchase = code.find(model::kPurchaseCodeMark) != std::string_view::npos && (K::kMarksBothDocuments || !m.sale);
  return m;
}

// The paid-off mark of the documents, locked before (documents come after debts and payments in
// the lock order, and before the list counts that a payment's insert or move takes): refused for
// one that is missing (kNoDocument), in the order sale, purchase.
Status MarkDocuments(const Marks& marks, const model::DocumentRows& documents, model::table::Send send) {
  if (marks.sale) {
    if (!documents.sale) return Refuse(kPaymentRefusals[PaymentStep::kNoDocument]);
    if (Status marked = model::MarkSalePaidOffTx(*documents.sale, send); !marked.ok()) return marked;
  }
  if (marks.purchase) {
    if (!documents.purchase) return Refuse(kPaymentRefusals[PaymentStep::kNoDocument]);
    if (Status marked = model::MarkPurchasePaidOffTx(*documents.purchase, send); !marked.ok()) return marked;
  }
  return OkStatus();
}

// Whether a document the mark writes is missing: its refusal then comes after the writes before
// it, which are sent at once so that their own failures come first.
bool Missing(const Marks& marks, const model::DocumentRows& documents) {
  return (marks.sale && !documents.sale) || (marks.purchase && !documents.purchase);
}

// A payment's outlet as a reference (nothing or 0: none).
inline std::optional<int64_t> OutletOf(int64_t id) { return id; }
inline std::optional<int64_t> OutletOf(const std::optional<int64_t>& id) { return id; }

// The writes of a payment's creation, sent as `send` says: the payment, the settlement of its
// locked debt (the kind's kSettle) and the paid-off mark of the documents locked with it, which
// refuses a missing one (kNoDocument) after the writes before it; nothing else here refuses.
// Sent with the COMMIT, the payment's insert goes last: it takes its company's list-count row (its
// trigger), which every payment of the company waits for until this transaction ends, and so holds
// it for the insert and the COMMIT only. Sent now (a missing document's refusal follows), it goes
// first, so that its own failure is answered before that refusal.
template <class K>
Result<model::Later<model::PaymentTables<K>>> WritePayment(db::Tx& tx, const auth::Scope& scope,
                                                           const model::PaymentTables<K>& payment,
                                                           const model::SettlementRows<typename K::Debt>& rows,
                                                           const model::Settlement& settled, const Marks& marks,
                                                           model::table::Send send) {
  using Created = model::Later<model::PaymentTables<K>>;
  auto insert = [&] {
    model::PaymentTables<K> row = payment;
    row.Id = 0;
    row.Updated_At.reset();
    row.Deleted_At.reset();
    return model::CreatePaymentTx<K>(tx, std::move(row), scope, send);
  };
  std::optional<Result<Created>> stored;
  if (send == model::table::Send::kNow) {
    stored.emplace(insert());
    if (!stored->ok()) return std::move(*stored);
  }
  Status written = K::kSettle(rows.debt, settled, send);
  if (!written.ok()) return Fail<Created>(written.error);
  Status marked = MarkDocuments(marks, rows.documents, send);
  if (!marked.ok()) return Fail<Created>(marked.error);
  if (!stored) return insert();
  return std::move(*stored);
}

}  // namespace

template <class K>
Result<model::Later<model::PaymentTables<K>>> CreatePayment(db::Tx& tx, const auth::Scope& scope,
                                                                      const model::PaymentTables<K>& payment) {
  using Created = model::Later<model::PaymentTables<K>>;
  using model::table::Send;
  if (!(payment.Nominal_Bayar > 0)) return Refuse<Created>(kPaymentRefusals[PaymentStep::kNominalBayar]);
  // The debt of the payment's own company and the documents bearing its code, locked until the
  // transaction ends (the kind's kLock): the checks and the settlement start from the debt's
  // amounts as locked. The outlet is checked in the same statement and refused after the amounts.
  const model::Reference outlet[] = {{&model::kOutletRows, OutletOf(payment.Outlet_Id)}};
  auto locked = K::kLock(tx, payment.Debt_Id, scope.Within(payment.Comp_Id), payment.Comp_Id,
                         std::span<const model::Reference>(outlet));
  if (!locked.ok()) return kPaymentRefusals.Answer<Created>(locked.error, {PaymentStep::kNoDebt});
  const model::SettlementRows<typename K::Debt>& rows = *locked.value;
  const typename K::Debt& owed = *rows.debt;
  auto settled = model::Settle(owed.Nominal, owed.Jmlh_Terbayar, owed.Sisa, payment.Nominal_Bayar);
  if (!settled.ok()) {
    return kPaymentRefusals.Answer<Created>(settled.error, {PaymentStep::kSudahLunas, PaymentStep::kMelebihiSisa,
                                                            PaymentStep::kMelebihiTotal});
  }
  if (!rows.references_found) return Refuse<Created>(kPaymentRefusals[PaymentStep::kOutlet]);

  // The writes wait for the COMMIT, but for a missing document's refusal, which they come before.
  const Marks marks = settled.value->paid_off ? MarksOf<K>(owed.Trx_Code) : Marks{};
  if (Missing(marks, rows.documents)) {
    return WritePayment<K>(tx, scope, payment, rows, *settled.value, marks, Send::kNow);
  }
  // The point of no refusal: the payment has passed every entry of kPaymentRefusals.
  return WritePayment<K>(tx, scope, payment, rows, *settled.value, marks, Send::kWithNext);
}

template <class K>
Result<model::PaymentTables<K>> UpdatePayment(db::Tx& tx, const auth::Scope& scope, int64_t id,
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
  // The documents of a paid-off debt are locked before the payment's write, which takes list-count
  // rows when the payment moves to another company.
  const bool paid_off = std::fabs(debt.value->Sisa) <= model::kAmountTolerance;
  const Marks marks = paid_off ? MarksOf<K>(debt.value->Trx_Code) : Marks{};
  model::DocumentRows documents;
  try {
    documents = model::RowLocks::Documents(tx, debt.value->Trx_Code, debt.value->Comp_Id, marks.sale, marks.purchase);
  } catch (const db::Error& e) {
    return Fail<Payment>(model::kReadFailed, e);
  }
  auto updated = model::WritePaymentTx<K>(*locked.value, change);
  if (!updated.ok()) return updated;
  Status marked = MarkDocuments(marks, documents, model::table::Send::kNow);
  if (!marked.ok()) return Fail<Payment>(marked.error);
  return updated;
}

template Result<model::Later<model::PaymentTables<model::HutangPayment>>>
CreatePayment<model::HutangPayment>(db::Tx&, const auth::Scope&, const model::PaymentTables<model::HutangPayment>&);
template Result<model::Later<model::PaymentTables<model::PiutangPayment>>>
CreatePayment<model::PiutangPayment>(db::Tx&, const auth::Scope&,
                                     const model::PaymentTables<model::PiutangPayment>&);
template Result<model::PaymentTables<model::HutangPayment>> UpdatePayment<model::HutangPayment>(
    db::Tx&, const auth::Scope&, int64_t, const model::InputPayment<model::HutangPayment>&);
template Result<model::PaymentTables<model::PiutangPayment>> UpdatePayment<model::PiutangPayment>(
    db::Tx&, const auth::Scope&, int64_t, const model::InputPayment<model::PiutangPayment>&);

}  // namespace kb::flows
