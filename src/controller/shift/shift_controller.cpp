// Shifts: an installation-wide list read by every signed-in account and written by general
// role 1 only.
#include "controller/crud.hpp"
#include "controller/shift/handlers.hpp"
#include "http/request_doc.hpp"
#include "model/shift.hpp"

namespace kb::controller::shift {
namespace {

// Shared by the read, the creation and the update; deletion answers with kDeleted.
constexpr crud::Success kAnswer{crud::kFetched, true};

// A form-encoded body names the field "Nm" (the JSON body "nm").
struct InputShiftForm {
  std::string Nm;
  template <class Self, class V>
  static void Fields(Self& s, V&& v) {
    // This key must stay in step with the note in CreateShiftRequest, which tells API readers the
    // form spelling.
    v("Nm", s.Nm);
  }
};

// Binds the body into an InputShift; answers the binder's text, or `failure` when given.
bool BindShift(http::Context& c, model::InputShift& input, const char* failure) {
  http::Body body;
  Status st = body.Parse(c);
  if (st.ok()) {
    if (body.IsForm()) {
      // The form goes through its own struct because the key differs; both branches end with the
      // value in input.Nm, so callers need not know which encoding was sent.
      InputShiftForm form;
      st = http::BindFields(body, form, "InputShift");
      // Copied even if binding failed; the false result is what tells callers not to use input.
      input.Nm = form.Nm;
    } else {
      st = http::BindFields(body, input, "InputShift");
    }
  }
  if (st.ok()) return true;
  // st.error can come from parsing or from binding, and a given failure text hides both.
  responses::ErrorMessage(c, failure != nullptr ? failure : st.error);
  return false;
}

}  // namespace

void GetAllShift(http::Context& c) {
  crud::ListRows(c, kGetAllShiftQuery, {"shift", ListFailureForm::EmptyList, true},
                 [](db::Executor& ex, utils::Pagination& p, const std::string& criteria) {
                   return model::GetShiftList(ex, p, criteria);
                 });
}

void GetShiftById(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  crud::AnswerRow(c, model::GetShiftById(model::Model.Main(), *id), kAnswer);
}

void CreateShift(http::Context& c) {
  model::InputShift input;
  // With nullptr the client sees the binder's own text. BindShift has already answered when it
  // returns false, so the short circuit keeps the role check from running after it.
  if (!BindShift(c, input, nullptr) || !crud::AdminOrAnswer(c)) return;
  model::ShiftTables shift;
  shift.Nm = input.Nm;
  crud::WriteRow(c, [&](db::Tx& tx) { return model::CreateShiftTx(tx, shift); }, kAnswer);
}

void UpdateShiftById(http::Context& c) {
  // The id is checked before the body, so a request with both wrong gets the id's answer.
  auto id = PathId(c);
  if (!id) return;
  model::InputShift input;
  if (!BindShift(c, input, kInvalidFormat) || !crud::AdminOrAnswer(c)) return;
  crud::WriteRow(c, [&](db::Tx& tx) { return model::UpdateShiftByIdTx(tx, input, *id); }, kAnswer);
}

void DeleteShiftById(http::Context& c) {
  auto id = PathId(c);
  if (!id || !crud::AdminOrAnswer(c)) return;
  // Runs directly on Model.Main(), without the transaction that creation and update receive.
  crud::AnswerDone(c, model::DeleteShiftById(model::Model.Main(), *id), {crud::kDeleted, true});
}

http::RequestDoc CreateShiftRequest() {
  http::RequestDoc doc = http::BodyOf<model::InputShift>();
  doc.note = "A form names the field `Nm`.";
  // The same record name that BindShift passes to BindFields.
  doc.record = "InputShift";
  return doc;
}

// Starts from the creation document, so a change to the body or note there shows up here too. Only
// the failure text differs, matching the kInvalidFormat that UpdateShiftById gives to BindShift.
http::RequestDoc UpdateShiftRequest() {
  http::RequestDoc doc = CreateShiftRequest();
  doc.bind_failure = kInvalidFormat;
  return doc;
}

}  // namespace kb::controller::shift
