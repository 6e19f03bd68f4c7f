// The service-order routes: the list, one order with its lines, creation with lines, update of the
// order's own fields, and deletion with its lines. Orders are company-scoped.
#include <optional>
#include <string>
#include <vector>

#include "auth/caller.hpp"
#include "controller/crud.hpp"
#include "controller/handler_steps.hpp"
#include "controller/jasa/trx_handlers.hpp"
#include "flows/trx_jasa.hpp"
#include "model/server.hpp"
#include "model/trx_jasa.hpp"

namespace kb::controller::jasa {

namespace {

// The 400 answer for creation failures found in the body, the dates or the damages. Failures
// inside the transaction are answered by InTransaction instead.
void AnswerEmptyListFailure(http::Context& c, std::string_view message) {
  responses::ErrorResponses(c, 400, "Error", message, false, json::EmptyList{}, nullptr);
}

}  // namespace

void GetAllTrxJasa(http::Context& c) {
  crud::ScopedListRows(c, kTrxJasaListQuery, {"trx_jasa"},
                       &model::GetTrxJasaList);
}

// The order is read first, so its failure is answered before the lines are queried. Both reads
// take the same code and scope, and either failure ends the request without a partial answer.
void GetTrxJasaByCode(http::Context& c) {
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  const auth::Scope scope = auth::Scope::Of(*caller);
  const std::string code(c.Param("code"));
  model::TrxJasaWithLines answer;
  auto order = model::GetTrxJasaByCode(model::Model.Main(), code, scope);
  if (!order.ok()) return responses::ErrorMessage(c, order.error);
  auto lines = model::GetTrxJasaDetailByCode(model::Model.Main(), code, scope);
  if (!lines.ok()) return responses::ErrorMessage(c, lines.error);
  answer.trx_jasa = std::move(*order.value);
  answer.trx_jasa_detail = std::move(*lines.value);
  responses::SuccesResponses(c, 200, "Success", crud::kFetched, false, nullptr, answer);
}

void CreateTrxJasa(http::Context& c) {
  flows::InputTrxJasa in;
  auto body = http::ParsedBody(c);
  // The body is parsed once and bound twice, first to the order's fields and then to the damages.
  Status bound = body.ok() ? http::BindFields(**body.value, in, "InputTrxJasa") : Fail(body.error);
  flows::KerusakanBody damages;
  // A form body skips this second binding, so damages stays as constructed and is still encoded
  // below.
  if (bound.ok() && !(*body.value)->IsForm()) bound = http::BindFields(**body.value, damages, "InputTrxJasa");
  if (!bound.ok()) return AnswerEmptyListFailure(c, bound.error);
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;

  flows::NewTrxJasa order;
  model::TrxJasaTables& head = order.order;
  // Copies only fields that match in both name and type; a field of another type is passed over
  // silently.
  CopySameNamed(in, head);
  // Set after the copy, so a same-named body field cannot replace the caller's id or the server's
  // time.
  head.Created_By = caller->user_id;
  head.Created_At = utils::NowUtc();
  Status dates = flows::ReadOrderDates(in, head);
  if (!dates.ok()) return AnswerEmptyListFailure(c, dates.error);
  auto kerusakan = model::EncodeKerusakan(damages.Kerusakan);
  if (!kerusakan.ok()) return AnswerEmptyListFailure(c, "Failed to serialize kerusakan: " + kerusakan.error);
  head.Kerusakan = std::move(*kerusakan.value);
  order.lines.reserve(in.Jasas.size());
  // Each element of the body gives one line, in body order: three elements give three lines.
  for (const flows::JasasArray& element : in.Jasas) {
    CopySameNamed(element, order.lines.emplace_back());
  }

  const auth::Scope scope = auth::Scope::Of(*caller);
  // The order as its transaction reads it back, in the COMMIT's round trip (nothing is read after
  // the commit, so a committed order is never answered as failed).
  std::optional<model::Later<model::ResponseTrxJasa>> created;
  InTransaction(
      c,
      [&](db::Tx& tx) -> Status {
        // The order is moved away here, which is fine because InTransaction runs its steps once;
        // nothing may read it afterwards.
        auto made = flows::CreateTrxJasa(tx, scope, std::move(order));
        if (!made.ok()) return Fail(made.error);
        // Filled before the commit and read with Get() only in the answer, which runs after a
        // successful commit, so it is set by then.
        created.emplace(std::move(*made.value));
        return OkStatus();
      },
      [&] { responses::SuccesResponses(c, 200, "Success", crud::kFetched, false, nullptr, created->Get()); });
}

void UpdateTrxJasa(http::Context& c) {
  model::UpdateTrxJasa in;
  if (!BindOrAnswer(c, in, "UpdateTrxJasa")) return;
  const std::string code(c.Param("code"));
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  crud::WriteRow(
      c, [&](db::Tx& tx) { return flows::UpdateTrxJasa(tx, auth::Scope::Of(*caller), code, in); }, {});
}

void DeleteTrxJasaByCode(http::Context& c) {
  const std::string code(c.Param("code"));
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  // A failed status or an exception rolls the whole deletion back; only a successful commit
  // answers, with null as data.
  InTransaction(
      c, [&](db::Tx& tx) { return flows::DeleteTrxJasa(tx, auth::Scope::Of(*caller), code); },
      [&] { responses::SuccesResponses(c, 200, "Success", crud::kFetched, false, nullptr, nullptr); });
}

}  // namespace kb::controller::jasa
