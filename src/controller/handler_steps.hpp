#pragma once
// The write-handler pattern shared by every create and update handler and every handler that
// writes more than one table: bind, read the path id, open a transaction, run the steps on it,
// roll back and answer on the first failure (or "Transaction failed" when a step throws), commit,
// answer. What a step threw, and a failed commit's error, are noted as the request's cause. The
// answer is built from what the transaction wrote and read before its commit: nothing is read
// after it, so a committed write is never answered as failed.
#include <optional>
#include <string_view>

#include "db/database.hpp"
#include "http/binding.hpp"
#include "http/context.hpp"
#include "model/server.hpp"
#include "responses/responses.hpp"
#include "utils/numbers.hpp"
#include "utils/result.hpp"

namespace kb::controller {

inline constexpr const char* kTransactionFailed = "Transaction failed";
inline constexpr const char* kInvalidId = "Invalid ID format";
inline constexpr const char* kInvalidFormat = "Invalid format";

// A path identifier as a decimal integer (optional sign, digits only, within 64 bits).
inline std::optional<int64_t> ParseId(std::string_view text) { return utils::ParseSignedDecimal(text); }

// Reads the path parameter; answers "Invalid ID format" and gives nothing when it is not a number.
inline std::optional<int64_t> PathId(http::Context& c, std::string_view name = "id") {
  auto id = ParseId(c.Param(name));
  if (!id) responses::ErrorMessage(c, kInvalidId);
  return id;
}

// Binds the body; answers the binding error (or the fixed replacement text) and gives false on failure.
template <class R>
bool BindOrAnswer(http::Context& c, R& record, std::string_view record_name, const char* replacement = nullptr) {
  Status st = http::Bind(c, record, record_name);
  if (st.ok()) return true;
  responses::ErrorMessage(c, replacement != nullptr ? replacement : st.error);
  return false;
}

struct TxOptions {
  // The answer when the commit fails: nullptr answers the commit's own error text.
  const char* commit_failure = nullptr;
};

// How a transaction ended. Unknown: the COMMIT was sent and its answer lost with the connection,
// so the rows may be stored (a file staged for them is best kept); the recovery middleware answers
// the request 503 with the outcome-unknown message.
enum class TxOutcome { Committed, Failed, Unknown };

// Runs steps(tx) -> Status inside one transaction, then answer() after a successful commit.
template <class Steps, class Answer>
TxOutcome InTransaction(http::Context& c, Steps&& steps, Answer&& answer, TxOptions options = {}) {
  auto tx = model::Model.BeginTransaction();
  Status st;
  // What a step threw is the request's cause: the client hears only "Transaction failed".
  auto thrown = [&](std::string_view cause) {
    NoteCause(cause);
    model::Model.RollbackTransaction(*tx);
    responses::ErrorMessage(c, kTransactionFailed);
    return TxOutcome::Failed;
  };
  try {
    st = steps(*tx);
  } catch (const db::NoDatabase&) {
    throw;
  } catch (const std::exception& e) {
    return thrown(e.what());
  } catch (...) {
    return thrown("unknown exception");
  }
  // A deferred write that failed (db::Tx::Defer) answers for itself: later steps only saw that
  // the transaction could not go on.
  if (!st.ok()) {
    model::Model.RollbackTransaction(*tx);
    if (const auto& failed = tx->Failed()) {
      NoteCause(failed->cause);
      responses::ErrorMessage(c, failed->text);
    } else {
      responses::ErrorMessage(c, st.error);
    }
    return TxOutcome::Failed;
  }
  std::string error = model::Model.CommitTransaction(*tx);
  if (const auto& failed = tx->Failed()) {
    NoteCause(failed->cause);
    responses::ErrorMessage(c, failed->text);
    return TxOutcome::Failed;
  }
  if (!error.empty()) {
    const bool unknown = tx->CommitOutcomeUnknown();
    if (!unknown) NoteCause("commit failed: " + error);  // the unknown outcome's cause is the recovery's
    responses::ErrorMessage(c, options.commit_failure != nullptr ? options.commit_failure : error);
    return unknown ? TxOutcome::Unknown : TxOutcome::Failed;
  }
  answer();
  return TxOutcome::Committed;
}

}  // namespace kb::controller
