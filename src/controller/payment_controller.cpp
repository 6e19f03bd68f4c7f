// The payment routes of payables (py_hutang) and receivables (py_piutang): one implementation over
// the routes' differences (Routes below) and the payment kinds of model/payments.hpp. Payments are
// company-scoped; creating one settles its debt (flows/payments.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/caller.hpp"
#include "controller/crud.hpp"
#include "controller/handler_steps.hpp"
#include "controller/hutang/payments.hpp"
#include "controller/piutang/payments.hpp"
#include "flows/payments.hpp"
#include "controller/path_id.hpp"
#include "model/payments.hpp"
#include "model/server.hpp"
#include "model/table.hpp"
#include "responses/responses.hpp"
#include "utils/numbers.hpp"

namespace kb::controller {

namespace {

// Serves two payment kinds from one set of handler templates, each instantiated with a routes
// struct that supplies the payment kind, query keys and texts at compile time. A handler works
// through its checks (path id, body, caller, as far as it needs them) and returns at the first
// failure, which has been answered by then. The caller's scope then goes with the id or record
// into the model or flow. GetById and Delete work on the main database directly, while Create and
// Update do their work in the transaction crud::WriteRow hands them.
struct HutangRoutes {
  using Kind = model::HutangPayment;
  static constexpr const char* kWord = "py_hutang";
  static constexpr const auto& kListQuery = hutang::kGetAllPaymentHutangQuery;
  static constexpr const char* kRecord = "PaymentHutangTables";
  static constexpr const char* kInput = "InputPaymentHutang";
  static constexpr const char* kPaymentKey = "payment_hutang";
  static constexpr const char* kDebtKey = "trx_hutang";
  static constexpr const char* kUpdateBindFailure = kInvalidFormat;  // nullptr: the reader's own text
};

struct PiutangRoutes {
  using Kind = model::PiutangPayment;
  static constexpr const char* kWord = "py_piutang";
  // Held by reference, so the array keeps its own type and length (four keys here) and is not
  // copied.
  static constexpr const auto& kListQuery = piutang::kGetAllPaymentPiutangQuery;
  static constexpr const char* kRecord = "PaymentPiutangTables";
  static constexpr const char* kInput = "InputPaymentPiutang";
  static constexpr const char* kPaymentKey = "payment_piutang";
  static constexpr const char* kDebtKey = "trx_piutang";
  // Update then answers the binder's own error text, where the hutang route answers one fixed text
  // whatever the cause.
  static constexpr const char* kUpdateBindFailure = nullptr;
};

// The answer of one payment with its debt.
template <class R>
struct PaymentWithDebt {
  model::PaymentTables<typename R::Kind> payment;
  typename R::Kind::Debt debt;

  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    // The keys come from R, so the same struct answers as payment_hutang with trx_hutang, or as
    // payment_piutang with trx_piutang.
    v(R::kPaymentKey, s.payment);
    v(R::kDebtKey, s.debt);
  }
};

template <class R>
void List(http::Context& c) {
  crud::ScopedListRows(c, R::kListQuery, {R::kWord}, &model::GetPaymentList<typename R::Kind>);
}

template <class R>
void GetById(http::Context& c) {
  // An id of "abc" answers with "invalid syntax"; 99999999999999999999 is all digits but beyond 64
  // bits, so it answers with "value out of range".
  auto id = PathIdOrParserFailure(c);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  const auth::Scope scope = auth::Scope::Of(*caller);
  auto payment = model::GetPaymentById<typename R::Kind>(model::Model.Main(), *id, scope);
  if (!payment.ok()) return responses::ErrorMessage(c, payment.error);
  // Needs the payment first, since its Debt_Id is the key. The debt is read under the same scope,
  // and if that fails the whole request answers the error rather than a payment without its debt.
  auto debt = model::table::ReadById<typename R::Kind::Debt>(model::Model.Main(), R::Kind::kDebtRows,
                                                              payment.value->Debt_Id, scope);
  if (!debt.ok()) return responses::ErrorMessage(c, debt.error);
  PaymentWithDebt<R> answer{std::move(*payment.value), std::move(*debt.value)};
  responses::SuccesResponses(c, 200, "Success", crud::kFetched, true, nullptr, answer);
}

template <class R>
void Create(http::Context& c) {
  model::PaymentTables<typename R::Kind> in;
  Status bound = http::Bind(c, in, R::kRecord);
  if (!bound.ok()) return responses::ErrorMessage(c, bound.error);
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;

  // A posted creator or creation time is not taken (nor an id or stamp: the flow drops them).
  in.Created_At = utils::NowUtc();
  // Must stay after Bind, which may have filled this field from the body; set earlier, the posted
  // value could win.
  in.Created_By = caller->user_id;
  crud::WriteRow(
      c, [&](db::Tx& tx) { return flows::CreatePayment<typename R::Kind>(tx, auth::Scope::Of(*caller), in); },
      {"Data berhasil ditambahkan", true});
}

template <class R>
void Update(http::Context& c) {
  auto id = PathIdOrParserFailure(c);
  if (!id) return;
  model::InputPayment<typename R::Kind> change;
  Status bound = http::Bind(c, change, R::kInput);
  // The id was checked first, so a request with both a bad id and a bad body answers for the id.
  if (!bound.ok()) return responses::ErrorMessage(c, R::kUpdateBindFailure != nullptr ? R::kUpdateBindFailure : bound.error);
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  crud::WriteRow(
      c,
      [&](db::Tx& tx) {
        // The lambda holds caller, id and change by reference, so it must run before Update
        // returns.
        return flows::UpdatePayment<typename R::Kind>(tx, auth::Scope::Of(*caller), *id, change);
      },
      {"Data berhasil diupdate", true});
}

template <class R>
void Delete(http::Context& c) {
  auto id = PathIdOrParserFailure(c);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  auto removed = model::DeletePaymentById<typename R::Kind>(model::Model.Main(), *id, auth::Scope::Of(*caller));
  crud::AnswerDone(c, removed, {crud::kDeleted, true});
}

}  // namespace

namespace hutang {
// The templates sit in an unnamed namespace and cannot be linked from outside; these plain
// functions are the entry points the routes can name.
void GetAllPaymentHutang(http::Context& c) { List<HutangRoutes>(c); }
void GetPaymentHutangById(http::Context& c) { GetById<HutangRoutes>(c); }
void CreatePaymentHutang(http::Context& c) { Create<HutangRoutes>(c); }
void UpdatePaymentHutangById(http::Context& c) { Update<HutangRoutes>(c); }
void DeletePaymentHutangById(http::Context& c) { Delete<HutangRoutes>(c); }
}  // namespace hutang

namespace piutang {
void GetAllPaymentPiutang(http::Context& c) { List<PiutangRoutes>(c); }
void GetPaymentPiutangById(http::Context& c) { GetById<PiutangRoutes>(c); }
void CreatePaymentPiutang(http::Context& c) { Create<PiutangRoutes>(c); }
void UpdatePaymentPiutangById(http::Context& c) { Update<PiutangRoutes>(c); }
void DeletePaymentPiutangById(http::Context& c) { Delete<PiutangRoutes>(c); }
}  // namespace piutang

}  // namespace kb::controller
