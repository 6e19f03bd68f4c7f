// Settings of the caller's companies. There is no create route: new companies get their defaults.
#include "controller/crud.hpp"
#include "controller/settings/handlers.hpp"
#include "model/settings.hpp"

namespace kb::controller::settings {
namespace {
constexpr crud::Success kAnswer{crud::kFetched, true};
}  // namespace

void GetAllSettings(http::Context& c) {
  const auth::Caller* caller = crud::CallerOrAnswer(c, ListFailureForm::EmptyList);
  if (caller == nullptr) return;
  crud::ListRows(c, {"search", "comp_id", "outlet_id"}, {"settings"},
                 [&](db::Executor& ex, utils::Pagination& p, const std::string& criteria) {
                   return model::GetSettingsList(ex, p, criteria, *caller);
                 });
}

void GetSettingsById(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  crud::AnswerRow(c, model::GetSettingsById(model::Model.Main(), *id, *caller), kAnswer);
}

void UpdateSettingsById(http::Context& c) {
  model::InputSettings input;
  auto id = crud::IdAndBody(c, crud::Order::IdFirst, input, "InputSettings", kInvalidFormat);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  if (input.Comp_Id != 0 && !crud::CompanyOrAnswer(c, *caller, input.Comp_Id)) return;
  crud::WriteRow(c, [&](db::Tx& tx) { return model::UpdateSettingsByIdTx(tx, input, *id, *caller); }, kAnswer);
}

void DeleteSettingsById(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  crud::AnswerDone(c, model::DeleteSettingsById(model::Model.Main(), *id, *caller), {crud::kDeleted, true});
}

}  // namespace kb::controller::settings
