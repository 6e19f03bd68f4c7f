#pragma once
// The payment writes. Creating a payment settles its debt in the same transaction: the debt row is
// locked first, the payment is checked against the locked amounts (model/settlement.hpp), stored,
// and the debt's paid and remaining amounts are written; when the remaining amount reaches 0 the
// sale or purchase bearing the debt's code, of the debt's company, is marked paid off. Updating a
// payment changes the payment only (the debt is not recomputed) and marks the document again when
// its debt is paid off. A payment and its debt belong to one company, within the caller's scope.
#include <cstdint>

#include "auth/scope.hpp"
#include "db/database.hpp"
#include "model/payments.hpp"
#include "utils/result.hpp"

namespace kb::flows {

// Creates the payment (its id ignored; created_at and created_by as given) of the debt it names.
// Failures, with nothing written after the caller's rollback: kNominalBayarInvalid; kNotFound
// when the debt is not one of the payment's company within the scope; kSudahLunas, kMelebihiSisa,
// kMelebihiTotal; kInsertFailed, kUpdateFailed; the paid-off mark's failures (kNotFound when no
// sale or purchase of the company bears a JLI or BLI code). Gives the stored payment.
template <class K>
Result<model::PaymentTables<K>> CreatePayment(db::Executor& tx, const auth::Scope& scope,
                                              const model::PaymentTables<K>& payment);

// Updates the payment with that id within the scope. The debt it names afterwards must be one of
// its company (as it is afterwards) within the scope, else kNotFound; kNominalBayarInvalid for a
// negative amount. When that debt is paid off, the document bearing its code is marked again.
// Gives the payment with the written fields' new values.
template <class K>
Result<model::PaymentTables<K>> UpdatePayment(db::Executor& tx, const auth::Scope& scope, int64_t id,
                                              const model::InputPayment<K>& change);

}  // namespace kb::flows
