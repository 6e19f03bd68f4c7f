#pragma once
// The payment writes. Creating a payment settles its debt in the same transaction: the debt row is
// locked first, with the sale or purchase headers bearing its code, then the payment is checked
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
#include "model/payments.hpp"
#include "model/table.hpp"
#include "utils/result.hpp"

namespace kb::flows {

// Creates the payment (its id ignored; created_at and created_by as given) of the debt it names.
// Failures, with nothing written after the caller's rollback: kNominalBayarInvalid; kNotFound
// when the debt is not one of the payment's company within the scope; kSudahLunas, kMelebihiSisa,
// kMelebihiTotal; kInsertFailed, kUpdateFailed; the paid-off mark's failures (kNotFound when no
// sale or purchase of the company bears a JLI or BLI code); a write that waits for the COMMIT
// fails the transaction with its own text (db::Tx::Failed). Gives the stored payment, whose id
// is there once the transaction has committed (Inserted::Stored).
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
