// Settings of the caller's companies. There is no create route: new companies get their defaults.
#include "controller/crud.hpp"
#include "controller/settings/handlers.hpp"
#include "model/settings.hpp"

namespace kb::controller::settings {
namespace {
// Used by the read and the update; deletion passes its own value with kDeleted.
constexpr crud::Success kAnswer{crud::kFetched, true};
}  // namespace

void GetAllSettings(http::Context& c) {
  crud::ScopedListRows(c, kGetAllSettingsQuery, {"settings"}, &model::GetSettingsList);
}

void GetSettingsById(http::Context& c) {
  crud::ScopedById<crud::Answer::Row>(c, &model::GetSettingsById, kAnswer);
}

void UpdateSettingsById(http::Context& c) {
  model::InputSettings input;
  auto id = crud::IdAndBody(c, crud::Order::IdFirst, input, "InputSettings", kInvalidFormat);
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  // A Comp_Id of 0 skips the company check. Any other value must pass it before the write starts,
  // because the Scope handed to the update is built from the caller and not from the company named
  // in the body.
  if (input.Comp_Id != 0 && !crud::CompanyOrAnswer(c, *caller, input.Comp_Id)) return;
  crud::WriteRow(c, [&](db::Tx& tx) { return model::UpdateSettingsByIdTx(tx, input, *id, auth::Scope::Of(*caller)); }, kAnswer);
}

void DeleteSettingsById(http::Context& c) {
  // The model function is passed by address, so ScopedById decides when it runs.
  crud::ScopedById<crud::Answer::Done>(c, &model::DeleteSettingsById, {crud::kDeleted, true});
}

}  // namespace kb::controller::settings
