// Settings of the caller's companies. There is no create route: new companies get their defaults.
#include "controller/crud.hpp"
#include "controller/settings/handlers.hpp"
#include "model/settings.hpp"

namespace kb::controller::settings {
namespace {
constexpr crud::Success kAnswer{crud::kFetched, true};
}  // namespace

void GetAllSettings(http::Context& c) {
  crud::ScopedListRows(c, {"search", "comp_id", "outlet_id"}, {"settings"}, &model::GetSettingsList);
}

void GetSettingsById(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  crud::AnswerRow(c, model::GetSettingsById(model::Model.Main(), *id, auth::Scope::Of(*caller)), kAnswer);
}

void UpdateSettingsById(http::Context& c) {
  model::InputSettings input;
  auto id = crud::IdAndBody(c, crud::Order::IdFirst, input, "InputSettings", kInvalidFormat);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  if (input.Comp_Id != 0 && !crud::CompanyOrAnswer(c, *caller, input.Comp_Id)) return;
  crud::WriteRow(c, [&](db::Tx& tx) { return model::UpdateSettingsByIdTx(tx, input, *id, auth::Scope::Of(*caller)); }, kAnswer);
}

void DeleteSettingsById(http::Context& c) {
  auto id = PathId(c);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  crud::AnswerDone(c, model::DeleteSettingsById(model::Model.Main(), *id, auth::Scope::Of(*caller)), {crud::kDeleted, true});
}

}  // namespace kb::controller::settings
