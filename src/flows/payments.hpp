#pragma once
// The payment writes. Creating a payment settles its debt in the same transaction: the debt row is
// locked first, with the sale or purchase headers bearing its code (the kind's kLock, and kSettle
// for the settlement, model/payments.hpp), then the payment is checked
// against the locked amounts (model/settlement.hpp), stored, and the debt's paid and remaining
// amounts are written; when the remaining amount reaches 0 the sale or purchase bearing the debt's
// code, of the debt's company, is marked paid off. The locks come before the payment's insert,
// whose trigger takes its list-count row (model/row_locks.hpp). Updating a payment changes the
// payment only (the debt is not recomputed) and marks the document again when its debt is paid
// off. A payment and its debt belong to one company, within the caller's scope.
//
// Round trips of a creation on PostgreSQL: BEGIN goes out with the one statement that locks the
// debt and its documents and checks the outlet; the payment, the settlement and the paid-off mark
// are deferred writes (db::Executor::Defer, DeferAnswered for the payment's id), which the COMMIT
// takes along: two in all. Only a paid-off debt whose document is missing sends its writes at
// once, before its refusal.
#include <cstdint>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "flows/refusals.hpp"
#include "model/payments.hpp"
#include "model/server.hpp"
#include "model/settlement.hpp"
#include "model/table.hpp"
#include "utils/result.hpp"

namespace kb::flows {

// The refusals of a payment's creation, in the order they are tried; each is answered with its
// entry's text, and nothing stays. The first before any statement, the next four from the debt as
// locked, the outlet's from the same statement (model::RowLocks::Settlement). The last is decided
// there too, but answered after the writes before the paid-off mark, which are then sent at once
// so that their failures answer first; a payment that does not meet it is past every refusal.
enum class PaymentStep {
  kNominalBayar,
  kNoDebt,
  kSudahLunas,
  kMelebihiSisa,
  kMelebihiTotal,
  kOutlet,
  kNoDocument,
};
inline constexpr RefusalTable<PaymentStep, 7> kPaymentRefusals{{{
    {PaymentStep::kNominalBayar, "an amount of 0 or below", model::kNominalBayarInvalid},
    {PaymentStep::kNoDebt, "a debt not of the payment's company within the caller's", model::kNotFound},
    {PaymentStep::kSudahLunas, "a debt paid off", model::kSudahLunas},
    {PaymentStep::kMelebihiSisa, "an amount above the remaining amount", model::kMelebihiSisa},
    {PaymentStep::kMelebihiTotal, "an amount above the debt's total", model::kMelebihiTotal},
    {PaymentStep::kOutlet, "an outlet not of the payment's company", model::kNotFound},
    {PaymentStep::kNoDocument,
     "paying off a debt of a JLI or BLI code whose sale or purchase of the company is missing", model::kNotFound},
}}};
static_assert(kPaymentRefusals.InStepOrder());

// Creates the payment (its id ignored; created_at and created_by as given) of the debt it names.
// Failures, with nothing written after the caller's rollback: the refusals of kPaymentRefusals;
// kReadFailed, kInsertFailed, kUpdateFailed; a write that waits for the COMMIT fails the
// transaction with its own text (db::Tx::Failed). Gives the stored payment, whose id is there once
// the transaction has committed (Inserted::Stored).
template <class K>
Result<model::Later<model::PaymentTables<K>>> CreatePayment(db::Tx& tx, const auth::Scope& scope,
                                                                      const model::PaymentTables<K>& payment);

// Updates the payment with that id within the scope. The debt it names afterwards must be one of
// its company (as it is afterwards) within the scope, else kNotFound; kNominalBayarInvalid for a
// negative amount. When that debt is paid off, the document bearing its code is marked again.
// Gives the payment with the written fields' new values.
template <class K>
Result<model::PaymentTables<K>> UpdatePayment(db::Tx& tx, const auth::Scope& scope, int64_t id,
                                              const model::InputPayment<K>& change);

}  // namespace kb::flows
