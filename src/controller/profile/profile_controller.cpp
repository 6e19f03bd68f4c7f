// Contact profiles of the caller's companies.
#include "controller/crud.hpp"
#include "controller/profile/handlers.hpp"
#include "model/profile.hpp"

namespace kb::controller::profile {
namespace {
// Lists, reads, creates, updates and deletes profile rows, with one success answer shared by all
// but the list. The model functions take the caller's scope, and the two writes also check the
// company named in the body before their transaction starts.
constexpr crud::Success kAnswer{crud::kFetched, false};
}  // namespace

void GetAllProfile(http::Context& c) {
  crud::ScopedListRows(c, kGetAllProfileQuery, {"profile"}, &model::GetProfileList);
}

void GetProfileById(http::Context& c) {
  crud::ScopedById<crud::Answer::Row>(c, &model::GetProfileById, kAnswer);
}

void CreateProfile(http::Context& c) {
  model::ProfileTables body;
  if (!BindOrAnswer(c, body, "ProfileTables")) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr || !crud::CompanyOrAnswer(c, *caller, body.Comp_Id)) return;
  // A fresh row takes just the fields copied below, so anything else the body may have filled,
  // such as Created_At, does not reach the insert.
  model::ProfileTables profile;
  profile.Comp_Id = body.Comp_Id;
  profile.Outlet_Id = body.Outlet_Id;
  profile.Is_Registered = body.Is_Registered;
  profile.User_Id = body.User_Id;
  profile.Nama = body.Nama;
  profile.Email = body.Email;
  profile.Alamat = body.Alamat;
  profile.No_Hp = body.No_Hp;
  profile.Created_At = utils::NowUtc();
  crud::WriteRow(c, [&](db::Tx& tx) { return model::CreateProfileTx(tx, profile, auth::Scope::Of(*caller)); }, kAnswer);
}

void UpdateProfileById(http::Context& c) {
  model::InputProfile input;
  // BodyFirst: when both the body and the id are bad, the body's failure is the one answered.
  auto id = crud::IdAndBody(c, crud::Order::BodyFirst, input, "InputProfile");
  if (!id) return;
  const auth::Caller* caller = crud::CallerOrAnswer(c);
  if (caller == nullptr) return;
  // 0 skips the company check, which would otherwise run on an id naming no company.
  if (input.Comp_Id != 0 && !crud::CompanyOrAnswer(c, *caller, input.Comp_Id)) return;
  crud::WriteRow(c, [&](db::Tx& tx) { return model::UpdateProfileByIdTx(tx, input, *id, auth::Scope::Of(*caller)); }, kAnswer);
}

void DeleteProfileById(http::Context& c) {
  crud::ScopedById<crud::Answer::Done>(c, &model::DeleteProfileById, kAnswer);
}

}  // namespace kb::controller::profile
